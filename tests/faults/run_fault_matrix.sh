#!/usr/bin/env bash
# Proves that each case of the suite catches the fault it is there for: runs
# the suite against faulty stand-ins for yeb (stand_ins/, each a wrapper
# around the real yeb) and requires that exactly the expected cases fail,
# each with its expected message in the report, and that every other case
# passes; each stand-in names in its header what it must fail, and with what
# text. Harmless stand-ins must pass entirely. Every run gets a fresh, empty
# TMPDIR that must be empty again afterwards. Then the suite must pass against
# the real yeb, with no note about the reference block when the reference
# file is there; and run from folders with a missing, a differing and a
# padded reference file, the block case must pass with the fitting note.
#
#   run_fault_matrix.sh [--report] [--stand-ins DIR] SUITE REAL_YEB SPOOL_EDIT [NAME...]
#
# NAME limits the run to those stand-ins (file name without .sh), and to
# `real_yeb` and `reference_notes`. Run from the project root: the suite
# reads its reference file from there. --stand-ins names another suite's
# stand-ins (default: stand_ins/ beside this script); the reference checks
# are made only for a suite that has the reference block case. --report
# expects nothing: it runs the suite against each stand-in and lists the
# cases that failed, with the first line of each one's message (or of what
# it printed), for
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
spool_edit="$(realpath -- "$3")"
shift 3
reference="tests/fixtures/version_changelog_block_reference.txt"
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
problems=0

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# What each stand-in must fail, read from its own header: one line
#   # must-fail: CASE FRAGMENT
# per expectation, FRAGMENT being text that CASE's block of the report holds
# ("\n" in it stands for a line feed). A stand-in without such lines must
# be harmless: its name starts with harmless_ and the suite passes it all.
expect_faults=()
expect_cases=()
expect_fragments=()
for path in "${stand_ins}"/*.sh; do
  fault="$(basename "${path}" .sh)"
  while IFS= read -r line; do
    line="${line#'# must-fail: '}"
    expect_faults+=("${fault}")
    expect_cases+=("${line%% *}")
    fragment="${line#* }"
    expect_fragments+=("${fragment//\\n/$'\n'}")
  done < <(grep '^# must-fail: ' -- "${path}" || true)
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
      VOR_FAULT_SPOOL_EDIT="${spool_edit}" \
      "${suite}" --test-threads 2 "$@" >"${report}" 2>"${report}.stderr"
  )
  rc=$?
  set -e
  local left
  left="$(find "${tmp}" -mindepth 1 -maxdepth 1 | head -n 5)"
  [[ -z "${left}" ]] || problem "${label}: left behind in TMPDIR: ${left}"
}

# The outcome that the report gives CASE: ok, FAILED, or nothing.
outcome() {
  sed -n "s/^test $1 \.\.\. \(ok\|FAILED\)\$/\1/p" "${report}" | head -n 1
}

# CASE's block of captured output in the report (its failure message).
case_block() {
  awk -v header="---- $1 stdout ----" '
    $0 == header { inside = 1; next }
    inside && (/^---- .* stdout ----$/ || $0 == "failures:") { exit }
    inside { print }' "${report}"
}

# check_outcomes LABEL EXPECTED_FAILING_CASE...
check_outcomes() {
  local label="$1" name want got
  shift
  for name in "${cases[@]}"; do
    want=ok
    [[ " $* " == *" ${name} "* ]] && want=FAILED
    got="$(outcome "${name}")"
    [[ "${got}" == "${want}" ]] || problem "${label}: ${name} is '${got}', expected ${want}"
  done
  local want_rc=0
  (($# == 0)) || want_rc=101
  [[ "${rc}" == "${want_rc}" ]] || problem "${label}: exit status ${rc}, expected ${want_rc}"
}

selected=("$@")
wanted() { ((${#selected[@]} == 0)) || [[ " ${selected[*]} " == *" $1 "* ]]; }

# --report: what the suite makes of each stand-in, one line a stand-in and
# one more per failing case, and nothing else.
if ${report_only}; then
  for path in "${stand_ins}"/*.sh; do
    fault="$(basename "${path}" .sh)"
    [[ "${fault}" != common ]] || continue
    wanted "${fault}" || continue
    run_suite "${path}" "${fault}"
    failed=()
    for name in "${cases[@]}"; do
      [[ "$(outcome "${name}")" == ok ]] || failed+=("${name}")
    done
    printf 'report %s: status %s, fails %s\n' "${fault}" "${rc}" "${failed[*]:-nothing}"
    for name in "${failed[@]}"; do
      printf '         %s: %s\n' "${name}" "$(case_block "${name}" |
        grep -v -e '^$' -e "^thread '" | head -n 1 | cut -c 1-300)"
    done
  done
  if ((problems > 0)); then
    echo "${problems} problem(s) beside the report"
  fi
  exit 0
fi

for path in "${stand_ins}"/*.sh; do
  fault="$(basename "${path}" .sh)"
  [[ "${fault}" != common ]] || continue
  wanted "${fault}" || continue
  [[ -x "${path}" ]] || problem "${fault}: stand-in is not executable"
  failing=()
  for i in "${!expect_faults[@]}"; do
    [[ "${expect_faults[i]}" == "${fault}" ]] || continue
    [[ " ${failing[*]} " == *" ${expect_cases[i]} "* ]] || failing+=("${expect_cases[i]}")
  done
  if [[ "${fault}" != harmless_* ]] && ((${#failing[@]} == 0)); then
    problem "${fault}: no expectation written for this stand-in"
    continue
  fi
  before=${problems}
  run_suite "${path}" "${fault}"
  check_outcomes "${fault}" "${failing[@]}"
  for i in "${!expect_faults[@]}"; do
    [[ "${expect_faults[i]}" == "${fault}" ]] || continue
    block="$(case_block "${expect_cases[i]}")"
    if [[ "${block}" != *"${expect_fragments[i]}"* ]]; then
      problem "${fault}: ${expect_cases[i]} lacks the message: ${expect_fragments[i]}"
    fi
  done
  if ((problems > before)); then
    echo "---- report for ${fault}:"
    cat -- "${report}" "${report}.stderr"
  else
    echo "ok   ${fault}: fails ${failing[*]:-nothing}"
  fi
done

# The real yeb, from the project root: everything passes, and the block
# matches the stored reference (or, without it, a note says it is missing).
if wanted real_yeb; then
  before=${problems}
  run_suite "${real_yeb}" real_yeb --show-output
  check_outcomes real_yeb
  if ! ${has_block_case}; then
    :
  elif [[ -f "${reference}" ]]; then
    if grep -q 'NOTE: reference file' "${report}"; then
      problem "real_yeb: a note about the reference file: $(grep 'NOTE' "${report}")"
    fi
  elif ! grep -qF "NOTE: reference file at ${reference} missing." "${report}" ||
    ! grep -qF 'print_canonical_block_reason_for_reference' "${report}"; then
    problem "real_yeb: the reference file is absent, but no note says so"
  else
    echo "note ${reference} is absent; the suite notes it, as it should"
  fi
  if ((problems > before)); then
    cat -- "${report}" "${report}.stderr"
  else
    echo "ok   real_yeb: passes everything"
  fi
fi

# The reference comparison only ever notes: run the block case from folders
# holding no reference, a folder in its place, a differing one, and one that
# differs only by white space at its ends.
if ${has_block_case} && wanted reference_notes && [[ -f "${reference}" ]]; then
  for variant in missing folder differing padded; do
    run_in="${work}/root-${variant}"
    mkdir -p -- "${run_in}/tests/fixtures"
    case "${variant}" in
      folder) mkdir -- "${run_in}/${reference}" ;;
      differing) printf 'an older rendering\n' >"${run_in}/${reference}" ;;
      padded) { printf '\n\n'; cat -- "${reference}"; printf '\n'; } >"${run_in}/${reference}" ;;
    esac
    run_suite "${real_yeb}" "reference-${variant}" --exact "${block_case}" --show-output
    run_in="${PWD}"
    [[ "${rc}" == 0 && "$(outcome "${block_case}")" == ok ]] ||
      problem "reference-${variant}: ${block_case} did not pass (status ${rc})"
    notes="$(grep -c 'NOTE: reference file' "${report}" || true)"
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
    elif [[ "${notes}" != 1 ]] || ! grep -qF "${want}" "${report}" ||
      ! grep -q 'print_canonical_block_reason_for_reference' "${report}"; then
      problem "reference-${variant}: expected one note: ${want}"
      cat -- "${report}"
    else
      echo "ok   reference-${variant}: ${want}"
    fi
  done
fi

if ((problems > 0)); then
  echo "${problems} problem(s)"
  exit 1
fi
