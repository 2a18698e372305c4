#!/usr/bin/env bash
# Proves that each case of a suite catches the faults it is there for: runs
# the suite against faulty stand-ins for yeb, each a wrapper around the real
# yeb that states in its own header which cases it must fail and with what
# text, one line each:
#
#   # must-fail: CASE TEXT     ("\n" in TEXT stands for a line feed)
#
# Exactly those cases must fail, each with every text stated for it in its
# block of the report; every other case must pass. A stand-in named
# harmless_* states none and must pass everything. Then the suite must pass
# against the real yeb. Every run gets a fresh, empty TMPDIR that must be
# empty again afterwards.
#
#   run_fault_matrix.sh SUITE REAL_YEB SPOOL_EDIT STAND_INS [NAME...]
#
# NAME limits the run to those stand-ins (file name without .sh) and to
# `real_yeb`.
set -euo pipefail

suite="$(realpath -- "$1")"
real_yeb="$(realpath -- "$2")"
spool_edit="$(realpath -- "$3")"
stand_ins="$(realpath -- "$4")"
shift 4
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
problems=0

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

mapfile -t cases < <("${suite}" --list | sed -n 's/^\(.*\): test$/\1/p')
if ((${#cases[@]} == 0)); then
  echo "FAIL the suite lists no cases"
  exit 1
fi

# run_suite YEB LABEL: runs the suite in a fresh TMPDIR; leaves the report
# in ${report}, its status in ${rc}.
run_suite() {
  local yeb="$1" label="$2"
  local tmp="${work}/tmp-${label}"
  mkdir -- "${tmp}"
  report="${work}/report-${label}"
  set +e
  TMPDIR="${tmp}" VOR_BIN_EXE_yeb="${yeb}" VOR_FAULT_REAL_YEB="${real_yeb}" \
    VOR_FAULT_SPOOL_EDIT="${spool_edit}" \
    "${suite}" --test-threads 2 >"${report}" 2>"${report}.stderr"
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

for path in "${stand_ins}"/*.sh; do
  fault="$(basename "${path}" .sh)"
  [[ "${fault}" != common ]] || continue
  wanted "${fault}" || continue
  [[ -x "${path}" ]] || problem "${fault}: stand-in is not executable"
  # The stated expectations: parallel lists of case and text.
  want_cases=()
  want_texts=()
  while IFS= read -r line; do
    line="${line#'# must-fail: '}"
    want_cases+=("${line%% *}")
    text="${line#* }"
    want_texts+=("${text//\\n/$'\n'}")
  done < <(grep '^# must-fail: ' -- "${path}" || true)
  failing=()
  for name in "${want_cases[@]}"; do
    [[ " ${cases[*]} " == *" ${name} "* ]] || problem "${fault}: states an unknown case: ${name}"
    [[ " ${failing[*]} " == *" ${name} "* ]] || failing+=("${name}")
  done
  if [[ "${fault}" == harmless_* && ${#failing[@]} -gt 0 ]]; then
    problem "${fault}: a harmless stand-in states cases it fails"
    continue
  fi
  if [[ "${fault}" != harmless_* && ${#failing[@]} -eq 0 ]]; then
    problem "${fault}: states no case that must catch it"
    continue
  fi
  before=${problems}
  run_suite "${path}" "${fault}"
  check_outcomes "${fault}" "${failing[@]}"
  for i in "${!want_cases[@]}"; do
    block="$(case_block "${want_cases[i]}")"
    if [[ "${block}" != *"${want_texts[i]}"* ]]; then
      problem "${fault}: ${want_cases[i]} lacks the text: ${want_texts[i]}"
    fi
  done
  if ((problems > before)); then
    echo "---- report for ${fault}:"
    cat -- "${report}" "${report}.stderr"
  else
    echo "ok   ${fault}: fails ${failing[*]:-nothing}"
  fi
done

if wanted real_yeb; then
  before=${problems}
  run_suite "${real_yeb}" real_yeb
  check_outcomes real_yeb
  if ((problems > before)); then
    cat -- "${report}" "${report}.stderr"
  else
    echo "ok   real_yeb: passes everything"
  fi
fi

if ((problems > 0)); then
  echo "${problems} problem(s)"
  exit 1
fi
