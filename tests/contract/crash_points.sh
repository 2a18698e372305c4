#!/usr/bin/env bash
# An announcing hook-idle run killed at each of its system calls in turn,
# then one undisturbed run on the same data home, must leave the upgrade
# announced exactly once: one version-change row, a spool that passes
# SQLite's integrity check, the new version in the sentinel and no
# temporary file in the data home.
#
# The points come from one traced, undisturbed run: for the i-th call, named
# S and the k-th call of S, strace kills the run when it enters the k-th S
# (strace counts injections per system call, so "all:when=i" would not stop
# at the i-th call). Killed on entry, the call never runs: every point
# between two calls is reached once. The calls of the dynamic loader and of
# start-up, before the data home is locked, are sampled; every call from
# then on is covered.
#
#   crash_points.sh YEB
#
# Exit status 0 when every point passes, 1 when one does not, 77 (skipped)
# when strace or the sqlite3 shell is missing.
set -euo pipefail

if ! command -v strace >/dev/null || ! command -v sqlite3 >/dev/null; then
  echo "crash_points: strace and sqlite3 are needed; skipped"
  exit 77
fi

yeb="$(realpath -- "$1")"
# A killed run is no power cut: what it leaves is the same on any file
# system, so a memory-backed one spares the points their flushes' wait.
work="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
# Start-up calls before the lock: one in this many is a crash point.
sample_every=16

# A data home with perch test-yeb for session test-session, a two-entry
# changelog, and the sentinel recording 1.10.9: an upgrade to 1.10.10 to
# announce. Prints its path.
make_home() {
  local home
  home="$(mktemp -d -p "${work}")"
  mkdir -p -- "${home}/yebery/test-yeb"
  : >"${home}/yebery/test-yeb/ready"
  printf '%s' '{"yeb_id":"test-yeb","mode":"listen","session_id":"test-session"}' \
    >"${home}/yebery/test-yeb/info.json"
  printf '# Changelog\n\n## [1.10.10] - 2026-05-16\n- change\n\n## [1.10.9] - 2026-05-15\n- change\n' \
    >"${home}/CHANGELOG.md"
  printf '%s' '{"version":"1.10.9"}' >"${home}/last-seen-version.json"
  printf '%s\n' "${home}"
}

# hook_idle HOME [COMMAND WORDS IN FRONT OF yeb...]
# The subshell keeps its own "Killed" notice out of the log.
hook_idle() {
  local home="$1"
  shift
  (env -u YEB_ECHO_COMMUNE VOR_HOME="${home}" CLAUDE_PLUGIN_ROOT="${home}" \
    HOME="${home}" USERPROFILE="${home}" VOR_OVERRIDE_PKG_VERSION=1.10.10 \
    VOR_TRAMPOLINE_GUARD=1 timeout --kill-after=5 60 "$@" "${yeb}" hook-idle \
    <"${work}/payload" >/dev/null 2>>"${home}.err" || true) 2>/dev/null
}

# The problems with HOME after the undisturbed run, one per line; nothing
# when it is as it must be.
judge() {
  local home="$1" spool="$1/yebery/test-yeb/spool.db" found sentinel left
  found="$(sqlite3 -readonly "${spool}" 'PRAGMA integrity_check' \
    "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'" 2>&1 |
    tr '\n' ' ')" || true
  [[ "${found}" == 'ok 1 ' ]] ||
    echo "integrity check and version-change rows: ${found}, expected ok and 1"
  sentinel="$(cat -- "${home}/last-seen-version.json" 2>/dev/null || echo '(none)')"
  [[ "${sentinel}" == *'"version":"1.10.10"'* ]] || echo "sentinel: ${sentinel}"
  left="$(find "${home}" -mindepth 1 -maxdepth 1 \
    ! -name CHANGELOG.md ! -name last-seen-version.json ! -name yebery -printf '%f ')"
  [[ -z "${left}" ]] || echo "left in the data home: ${left}"
  left="$(find "${home}/yebery/test-yeb" -mindepth 1 -maxdepth 1 \
    ! -name ready ! -name info.json ! -name spool.db -printf '%f ')"
  [[ -z "${left}" ]] || echo "left in the perch: ${left}"
}

started="${SECONDS}"
printf '%s' '{"session_id":"test-session","stop_hook_active":false}' >"${work}/payload"

# The undisturbed run, traced: its calls in order, and the position of the
# first call on the data home itself, where the locked part begins.
home="$(make_home)"
hook_idle "${home}" strace -f -qq -o "${work}/trace"
problems="$(judge "${home}")"
if [[ -n "${problems}" ]]; then
  printf 'FAIL undisturbed run: %s\n' "${problems}"
  exit 1
fi
mapfile -t calls < <(sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "${work}/trace")
locked_from="$(grep -nE "^[0-9]+ +(open|openat)\(AT_FDCWD, \"${home}\"," "${work}/trace" |
  head -1 | cut -d: -f1)"
if ((${#calls[@]} == 0)) || [[ -z "${locked_from}" ]]; then
  echo "FAIL the traced run shows no system calls or never opens the data home"
  exit 1
fi
# Lines of the trace and calls correspond one to one; resumed or signal lines
# would break that, and -qq with one process keeps them out.
locked_from="$(sed -n "1,${locked_from}p" "${work}/trace" |
  grep -cE '^[0-9]+ +[a-z0-9_]+\(')"

declare -A seen=()
points=0 failures=0
for i in "${!calls[@]}"; do
  name="${calls[i]}"
  seen[${name}]=$((${seen[${name}]:-0} + 1))
  ((i + 1 >= locked_from || i % sample_every == 0)) || continue
  home="$(make_home)"
  hook_idle "${home}" strace -f -qq -o /dev/null \
    -e "inject=${name}:signal=SIGKILL:when=${seen[${name}]}"
  hook_idle "${home}"
  points=$((points + 1))
  problems="$(judge "${home}")"
  if [[ -n "${problems}" ]]; then
    failures=$((failures + 1))
    printf 'FAIL killed at call %d (%s #%d): %s\n' "$((i + 1))" "${name}" \
      "${seen[${name}]}" "$(tr '\n' ';' <<<"${problems}")"
  fi
  rm -rf -- "${home}" "${home}.err"
done

printf 'crash points: %d of %d calls (all from call %d on), %d failed, %ds\n' \
  "${points}" "${#calls[@]}" "${locked_from}" "${failures}" "$((SECONDS - started))"
((failures == 0))
