#!/usr/bin/env bash
# Proves that each case of the suite catches the fault it is there for: runs
# the suite against faulty stand-ins for yeb (stand_ins/, each a wrapper
# around the real yeb) and requires that the expected cases fail, each with
# its expected message in the report; each stand-in names in its header what
# it must fail, and with what text. Only those cases run against a faulty
# stand-in; with VOR_FAULT_FULL=1 every case runs and every other case must
# pass it. Harmless stand-ins must pass entirely. Every run gets a fresh, empty
# TMPDIR that must be empty again afterwards. Then the suite must pass against
# the real yeb, with no note about the reference block when the reference
# file is there; and run from folders with a missing, a differing and a
# padded reference file, the block case must pass with the fitting note.
#
# The runs are independent (each has its own TMPDIR, report and sandboxes),
# so up to VOR_FAULT_JOBS of them (default: twice the number of processors)
# go side by side: most of a run is spent waiting (its cases take turns at
# one lock, yeb's wait for a locked spool, the stand-ins' own spool reads
# waiting behind it, held and traced runs), which other runs fill: on two
# processors one run at a time each keeps them busy about a third of the
# time. Each run's lines are printed whole, in the order the
# runs were started, once it and those before it have ended.
#
#   run_fault_matrix.sh [--report] [--stand-ins DIR] SUITE REAL_YEB YEB_HOME [NAME...]
#
# NAME limits the run to those stand-ins (file name without .sh), and to
# `real_yeb` and `reference_notes`. Run from the project root: the suite
# reads its reference file from there. --stand-ins names another suite's
# stand-ins (default: stand_ins/ beside this script); the reference checks
# are made only for a suite that has the reference block case. The suite
# reports in its json format, one event a line, read with jq; YEB_HOME is the
# data-home fixture's program the stand-ins edit spools with.
# --report expects nothing: it runs the suite against each stand-in and
# lists the cases that failed, with the first line of each one's message, for
# stand-ins whose expectations are not written yet; it fails only when the
# suite cannot be run.
set -euo pipefail

stand_ins="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/stand_ins"
report_only=false
while [[ "${1:-}" == --report || "${1:-}" == --stand-ins ]]; do
  if [[ "$1" == --report ]]; then
    report_only=true
    shift
  else
    stand_ins="$(realpath -- "$2")"
    shift 2
  fi
done
suite="$(realpath -- "$1")"
real_yeb="$(realpath -- "$2")"
yeb_home="$(realpath -- "$3")"
shift 3
reference="tests/fixtures/version_changelog_block_reference.txt"
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
problems=0
max_jobs="${VOR_FAULT_JOBS:-$((2 * $(nproc)))}"
if [[ ! "${max_jobs}" =~ ^[1-9][0-9]*$ ]]; then
  echo "FAIL VOR_FAULT_JOBS must be a positive whole number, not '${max_jobs}'"
  exit 1
fi

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# What each stand-in must fail, read from its own header: one line
#   # must-fail: CASE FRAGMENT
# per expectation, FRAGMENT being text that CASE's block of the report holds
# ("\n" in it stands for a line feed). A stand-in without such lines must
# be harmless: its name starts with harmless_ and the suite passes it all.
#   # also-fails: CASE FRAGMENT
# names a case that catches the fault as well but adds nothing the default
# matrix needs (the fault is caught already, and the case is dear): only the
# full sweep, which runs every case anyway, holds it like a must-fail line.
# A property of time may break another rule from run to run (where a kill
# or an observer lands), so its lines name only "rule".
#   # may-fail: CASE
# names a case whose catch hangs on timing (runs at once, a race): the full
# sweep lets it fail or pass.
expect_faults=()
expect_cases=()
expect_fragments=()
expect_pattern='^# must-fail: '
[[ "${VOR_FAULT_FULL:-0}" != 1 ]] || expect_pattern='^# (must-fail|also-fails): '
declare -A may_fail=()
for path in "${stand_ins}"/*.sh; do
  fault="$(basename "${path}" .sh)"
  while IFS= read -r line; do
    may_fail["${fault} ${line#'# may-fail: '}"]=1
  done < <(grep '^# may-fail: ' -- "${path}" || true)
  while IFS= read -r line; do
    line="${line#'# must-fail: '}"
    line="${line#'# also-fails: '}"
    expect_faults+=("${fault}")
    expect_cases+=("${line%% *}")
    fragment="${line#* }"
    expect_fragments+=("${fragment//\\n/$'\n'}")
  done < <(grep -E "${expect_pattern}" -- "${path}" || true)
done

# The names of the cases, in table order.
mapfile -t cases < <("${suite}" --list | sed -n 's/^\(.*\): test$/\1/p')
if ((${#cases[@]} == 0)); then
  echo "FAIL the suite lists no cases"
  exit 1
fi
for name in "${expect_cases[@]}"; do
  [[ " ${cases[*]} " == *" ${name} "* ]] || problem "unknown case in expectations: ${name}"
done
block_case=block_reason_matches_reference_invariants
has_block_case=false
[[ " ${cases[*]} " != *" ${block_case} "* ]] || has_block_case=true

# run_suite STAND_IN_PATH LABEL [SUITE ARGS...]: runs the suite in a fresh
# TMPDIR, from the folder ${run_in}; leaves the report in ${report}, its
# status in ${rc}.
run_in="${PWD}"
run_suite() {
  local yeb="$1" label="$2"
  shift 2
  local tmp="${work}/tmp-${label}"
  mkdir -- "${tmp}"
  report="${work}/report-${label}"
  set +e
  (
    cd -- "${run_in}"
    TMPDIR="${tmp}" VOR_BIN_EXE_yeb="${yeb}" VOR_FAULT_REAL_YEB="${real_yeb}" \
      VOR_FAULT_YEB_HOME="${yeb_home}" VOR_UNSTABLE=1 \
      "${suite}" -Z unstable-options --format json --test-threads 2 "$@" \
      >"${report}" 2>"${report}.stderr"
  )
  rc=$?
  set -e
  local left
  left="$(find "${tmp}" -mindepth 1 -maxdepth 1 | head -n 5)"
  [[ -z "${left}" ]] || problem "${label}: left behind in TMPDIR: ${left}"
}

# The report's events about cases, one JSON object a line; a line that is
# no JSON (something a case let through to the console) is passed over.
case_events() {
  jq -cR 'fromjson? | select(.type == "test")' "${report}"
}

# The outcome that the report gives CASE: ok, FAILED, or nothing.
outcome() {
  case_events | jq -r --arg name "$1" '
    select(.name == $name and (.event == "ok" or .event == "failed"))
    | if .event == "ok" then "ok" else "FAILED" end' | sed -n 1p
}

# CASE's captured output in the report, its failure message included.
case_block() {
  case_events | jq -r --arg name "$1" '
    select(.name == $name and .event == "failed") | .stdout // empty'
}

# The captured output of every case the report shows it for.
report_output() {
  case_events | jq -r '.stdout // empty'
}

# check_outcomes LABEL EXPECTED_FAILING_CASE...: every case of ${checked}
# (when empty: every case) has the outcome expected of it.
checked=()
check_outcomes() {
  local label="$1" name want got names=("${cases[@]}")
  shift
  ((${#checked[@]} == 0)) || names=("${checked[@]}")
  for name in "${names[@]}"; do
    want=ok
    [[ " $* " == *" ${name} "* ]] && want=FAILED
    got="$(outcome "${name}")"
    [[ "${got}" != FAILED || -z "${may_fail["${label} ${name}"]:-}" ]] || continue
    [[ "${got}" == "${want}" ]] || problem "${label}: ${name} is '${got}', expected ${want}"
  done
  local want_rc=0
  (($# == 0)) || want_rc=101
  [[ "${rc}" == "${want_rc}" ]] || problem "${label}: exit status ${rc}, expected ${want_rc}"
}

# The checks of one stand-in (or of the real yeb, the reference notes) as a
# job: "in_background NAME COMMAND ARGS..." runs COMMAND in a subshell with
# its own problem count, its output and that count kept under NAME (the
# count last, by a rename, so that a job whose count is there has ended); at
# most ${max_jobs} run at once. The output of the jobs is printed in the
# order they were started, each as soon as it and those before it have
# ended, and their problems are added up; collect_jobs waits for the rest. A
# job that ended without leaving its count (a command that failed under
# set -e) is a problem itself.
started=()
shown=0
in_background() {
  local name="$1"
  shift
  while (($(jobs -pr | wc -l) >= max_jobs)); do
    wait -n || true
    show_ended
  done
  started+=("${name}")
  (
    # The job's own count, handed back through its file.
    # shellcheck disable=SC2030
    problems=0
    "$@"
    printf '%s\n' "${problems}" >"${work}/problems-${name}.part"
    mv -- "${work}/problems-${name}.part" "${work}/problems-${name}"
  ) >"${work}/output-${name}" 2>&1 &
}
# show_ended [all]: prints the jobs that have ended, in order, up to the
# first one still running (with "all", after every job has ended: to the
# last, a job without its count being a problem).
show_ended() {
  local name count
  while ((shown < ${#started[@]})); do
    name="${started[shown]}"
    [[ -f "${work}/problems-${name}" || "${1:-}" == all ]] || return 0
    cat -- "${work}/output-${name}"
    if [[ -f "${work}/problems-${name}" ]]; then
      count="$(<"${work}/problems-${name}")"
      # shellcheck disable=SC2031
      problems=$((problems + count))
    else
      problem "${name}: its checks ended early"
    fi
    shown=$((shown + 1))
  done
}
collect_jobs() {
  wait || true
  show_ended all
}

selected=("$@")
wanted() { ((${#selected[@]} == 0)) || [[ " ${selected[*]} " == *" $1 "* ]]; }

# --report: what the suite makes of each stand-in, one line a stand-in and
# one more per failing case, and nothing else.
report_stand_in() {
  local fault="$1" path="$2" name failed=()
  run_suite "${path}" "${fault}"
  for name in "${cases[@]}"; do
    [[ "$(outcome "${name}")" == ok ]] || failed+=("${name}")
  done
  printf 'report %s: status %s, fails %s\n' "${fault}" "${rc}" "${failed[*]:-nothing}"
  for name in "${failed[@]}"; do
    printf '         %s: %s\n' "${name}" "$(case_block "${name}" |
      grep -v -e '^$' -e "^thread '" | head -n 1 | cut -c 1-300)"
  done
}
if ${report_only}; then
  for path in "${stand_ins}"/*.sh; do
    fault="$(basename "${path}" .sh)"
    [[ "${fault}" != common ]] || continue
    wanted "${fault}" || continue
    in_background "${fault}" report_stand_in "${fault}" "${path}"
  done
  collect_jobs
  if ((problems > 0)); then
    echo "${problems} problem(s) beside the report"
  fi
  exit 0
fi

# check_stand_in FAULT PATH: the suite against one stand-in fails exactly
# the cases its header names, each with its text.
check_stand_in() {
  local fault="$1" path="$2" i block
  [[ -x "${path}" ]] || problem "${fault}: stand-in is not executable"
  local failing=()
  for i in "${!expect_faults[@]}"; do
    [[ "${expect_faults[i]}" == "${fault}" ]] || continue
    [[ " ${failing[*]} " == *" ${expect_cases[i]} "* ]] || failing+=("${expect_cases[i]}")
  done
  if [[ "${fault}" != harmless_* ]] && ((${#failing[@]} == 0)); then
    problem "${fault}: no expectation written for this stand-in"
    return
  fi
  # A faulty stand-in is caught by the cases that must catch it: those run,
  # each must fail with its text. The cases that pass it prove nothing more
  # and run only in a full sweep (VOR_FAULT_FULL=1), which also holds that
  # no other case fails it. Harmless stand-ins always run every case.
  local checked=()
  if [[ "${VOR_FAULT_FULL:-0}" != 1 ]] && ((${#failing[@]} > 0)); then
    checked=("${failing[@]}")
    run_suite "${path}" "${fault}" --exact "${failing[@]}"
  else
    run_suite "${path}" "${fault}"
  fi
  check_outcomes "${fault}" "${failing[@]}"
  for i in "${!expect_faults[@]}"; do
    [[ "${expect_faults[i]}" == "${fault}" ]] || continue
    block="$(case_block "${expect_cases[i]}")"
    if [[ "${block}" != *"${expect_fragments[i]}"* ]]; then
      problem "${fault}: ${expect_cases[i]} lacks the message: ${expect_fragments[i]}"
    fi
  done
  if ((problems > 0)); then
    echo "---- report for ${fault}:"
    cat -- "${report}" "${report}.stderr"
  else
    echo "ok   ${fault}: fails ${failing[*]:-nothing}"
  fi
}

# The real yeb, from the project root: everything passes, and the block
# matches the stored reference (or, without it, a note says it is missing).
check_real_yeb() {
  local output
  run_suite "${real_yeb}" real_yeb --show-output
  check_outcomes real_yeb
  output="$(report_output)"
  if ! ${has_block_case}; then
    :
  elif [[ -f "${reference}" ]]; then
    if grep -q 'NOTE: reference file' <<<"${output}"; then
      problem "real_yeb: a note about the reference file: $(grep 'NOTE' <<<"${output}")"
    fi
  elif ! grep -qF "NOTE: reference file at ${reference} missing." <<<"${output}" ||
    ! grep -qF 'print_canonical_block_reason_for_reference' <<<"${output}"; then
    problem "real_yeb: the reference file is absent, but no note says so"
  else
    echo "note ${reference} is absent; the suite notes it, as it should"
  fi
  if ((problems > 0)); then
    cat -- "${report}" "${report}.stderr"
  else
    echo "ok   real_yeb: passes everything"
  fi
}

# The reference comparison only ever notes: run the block case from a folder
# holding no reference (VARIANT missing), a folder in its place (folder), a
# differing one (differing), or one that differs only by white space at its
# ends (padded).
check_reference_variant() {
  local variant="$1" output notes want
  run_in="${work}/root-${variant}"
  mkdir -p -- "${run_in}/tests/fixtures"
  case "${variant}" in
    folder) mkdir -- "${run_in}/${reference}" ;;
    differing) printf 'an older rendering\n' >"${run_in}/${reference}" ;;
    padded) { printf '\n\n'; cat -- "${reference}"; printf '\n'; } >"${run_in}/${reference}" ;;
  esac
  run_suite "${real_yeb}" "reference-${variant}" --exact "${block_case}" --show-output
  [[ "${rc}" == 0 && "$(outcome "${block_case}")" == ok ]] ||
    problem "reference-${variant}: ${block_case} did not pass (status ${rc})"
  output="$(report_output)"
  notes="$(grep -c 'NOTE: reference file' <<<"${output}" || true)"
  case "${variant}" in
    missing | folder) want="NOTE: reference file at ${reference} missing." ;;
    differing) want="NOTE: reference file at ${reference} differs from live output." ;;
    padded) want="" ;;
  esac
  if [[ -z "${want}" ]]; then
    if [[ "${notes}" == 0 ]]; then
      echo "ok   reference-${variant}: no note"
    else
      problem "reference-${variant}: unexpected note"
    fi
  elif [[ "${notes}" != 1 ]] || ! grep -qF "${want}" <<<"${output}" ||
    ! grep -q 'print_canonical_block_reason_for_reference' <<<"${output}"; then
    problem "reference-${variant}: expected one note: ${want}"
    cat -- "${report}"
  else
    echo "ok   reference-${variant}: ${want}"
  fi
}

# The longest runs start first, so that the matrix does not end waiting on
# a long one started late: the stand-ins a property must fail (a property
# runs whole scenarios, and unless RC_PARAMS says noshrink=1 a failing one
# is shrunk, each try running a scenario again, and a stand-in that waits in
# its runs waits in every try), then the real yeb and the harmless
# stand-ins (every case runs), then the rest.
shrunk=()
whole=()
rest=()
for path in "${stand_ins}"/*.sh; do
  fault="$(basename "${path}" .sh)"
  [[ "${fault}" != common ]] || continue
  wanted "${fault}" || continue
  if [[ "${fault}" == harmless_* ]]; then
    whole+=("${path}")
    continue
  fi
  for i in "${!expect_faults[@]}"; do
    if [[ "${expect_faults[i]}" == "${fault}" && "${expect_cases[i]}" == property_* ]]; then
      shrunk+=("${path}")
      continue 2
    fi
  done
  rest+=("${path}")
done
for path in "${shrunk[@]}"; do
  in_background "$(basename "${path}" .sh)" check_stand_in "$(basename "${path}" .sh)" "${path}"
done
if wanted real_yeb; then
  in_background real_yeb check_real_yeb
fi
for path in "${whole[@]}" "${rest[@]}"; do
  in_background "$(basename "${path}" .sh)" check_stand_in "$(basename "${path}" .sh)" "${path}"
done
if ${has_block_case} && wanted reference_notes && [[ -f "${reference}" ]]; then
  for variant in missing folder differing padded; do
    in_background "reference-${variant}" check_reference_variant "${variant}"
  done
fi
collect_jobs

if ((problems > 0)); then
  echo "${problems} problem(s)"
  exit 1
fi
