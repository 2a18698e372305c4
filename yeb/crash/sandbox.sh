# shellcheck shell=bash disable=SC2154
# Sourced by the scripts beside it: a data home like the suite's, laid out
# by the data-home fixture's program, and yeb run on it with the suite's
# environment. Needs ${yeb}, ${yeb_home} (that program) and ${work} set.
#
#   home="$(make_home)"; run_yeb "${home}" out hook-idle <payload

# A data home with perch test-yeb for session test-session, a two-entry
# changelog, and the sentinel recording 1.10.9: an upgrade to 1.10.10 to
# announce. Prints its path.
make_home() {
  local home
  home="$(mktemp -d -p "${work}")"
  "${yeb_home}" lay "${home}" 1.10.9
  printf '%s\n' "${home}"
}

# The payload of an idle run of session test-session.
payload() { printf '%s' '{"session_id":"test-session","stop_hook_active":false}'; }

# run_yeb HOME OUT_PREFIX [COMMAND WORDS IN FRONT OF yeb...] -- YEB ARGS...
# Runs yeb at 1.10.10 on HOME, standard input from the caller, within a time
# limit far above what a run needs, so a hang shows as status 124 or 137.
# Leaves OUT_PREFIX.status, .out and .err. yeb writes into pipes, never into
# files, so a file size limit set on it reaches its own files only; the
# subshell's notice of a killed run goes nowhere.
run_yeb() {
  local home="$1" prefix="$2" status
  shift 2
  local front=()
  while [[ "$1" != -- ]]; do
    front+=("$1")
    shift
  done
  shift
  {
    (
      env -u YEB_ECHO_COMMUNE VOR_HOME="${home}" CLAUDE_PLUGIN_ROOT="${home}" \
        HOME="${home}" USERPROFILE="${home}" VOR_OVERRIDE_PKG_VERSION=1.10.10 \
        VOR_TRAMPOLINE_GUARD=1 timeout --kill-after=5 60 "${front[@]}" "${yeb}" "$@" \
        1>&3 2>&4 3>&- 4>&- && status=0 || status="$?"
      echo "${status}" >"${prefix}.status"
    ) 2>/dev/null 4>&1 | cat >"${prefix}.err"
  } 3>&1 | cat >"${prefix}.out"
}

# Names in HOME other than the fixtures and what yeb keeps there, on one
# line; empty when there are none.
leftovers() {
  local home="$1"
  find "${home}" -mindepth 1 -maxdepth 1 ! -name CHANGELOG.md \
    ! -name last-seen-version.json ! -name yebery -printf '%f '
  find "${home}/yebery/test-yeb" -mindepth 1 -maxdepth 1 ! -name ready \
    ! -name info.json ! -name spool.db -printf 'yebery/test-yeb/%f '
}

# The version-change rows of the perch's spool; 0 when there is no spool.
version_change_rows() {
  "${yeb_home}" spool count "$1/yebery/test-yeb/spool.db" 2>&1 ||
    echo "(unreadable spool)"
}
