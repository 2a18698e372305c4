# Sourced by every stand-in for yeb. A stand-in runs the real yeb (its path in
# VOR_FAULT_REAL_YEB) with the arguments and standard input it was given, and
# then breaks one expectation, mostly by changing what yeb left behind in the
# sandbox (sentinel, perches, spool through the data-home fixture's program,
# named in VOR_FAULT_YEB_HOME).
# The variables set here are read by the stand-ins that source this file.
# shellcheck shell=bash disable=SC2034
set -euo pipefail

real_yeb="${VOR_FAULT_REAL_YEB:?the real yeb must be named in VOR_FAULT_REAL_YEB}"
yeb_home="${VOR_FAULT_YEB_HOME:?yeb_home must be named in VOR_FAULT_YEB_HOME}"
# Without a data home there is no sandbox to break: the real yeb answers.
if [[ -z "${VOR_HOME:-}" ]]; then exec "${real_yeb}" "$@"; fi
home="${VOR_HOME}"
sentinel="${home}/last-seen-version.json"
subcommand="${1:-}"
status=0

# Runs the real yeb; its exit status is kept in $status, not acted upon.
run_real() {
  set +e
  "${real_yeb}" "$@"
  status=$?
  set -e
}

# The sentinel's text, or nothing when there is none.
sentinel_text() {
  if [[ -f "${sentinel}" ]]; then cat -- "${sentinel}"; fi
}

# The perches whose spool holds a version-change row, one a line: the
# number of those rows, a tab, the perch folder. A spool that cannot be
# read (not a database, a folder) holds none. A spool that is no file with
# bytes in it (missing, a folder, empty) holds none either, so it is passed
# over without asking the fixture's program, which counts the rest in one
# start: the stand-ins' runs would otherwise start it for every perch, and
# more than once a run.
perch_message_counts() {
  local perch perches=() spools=() counts=() i
  for perch in "${home}"/yebery/*/; do
    [[ -d "${perch}" ]] || continue
    perch="${perch%/}"
    [[ -f "${perch}/spool.db" && -s "${perch}/spool.db" ]] || continue
    perches+=("${perch}")
    spools+=("${perch}/spool.db")
  done
  ((${#perches[@]} > 0)) || return 0
  mapfile -t counts < <("${yeb_home}" spool counts "${spools[@]}" 2>/dev/null || true)
  for i in "${!perches[@]}"; do
    [[ "${counts[i]:-0}" == 0 ]] || printf '%s\t%s\n' "${counts[i]}" "${perches[i]}"
  done
}

# The perch folders whose spool holds a version-change row, one a line.
perches_with_message() {
  local count perch
  while IFS=$'\t' read -r count perch; do
    printf '%s\n' "${perch}"
  done < <(perch_message_counts)
}

# replace_in_bodies FROM TO [FROM TO]...: edits the body of every
# version-change row in every perch, pair by pair, each on what the one
# before left.
replace_in_bodies() {
  local perch
  while IFS= read -r perch; do
    "${yeb_home}" spool replace "${perch}/spool.db" "$@"
  done < <(perches_with_message)
}
