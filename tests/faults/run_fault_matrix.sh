#!/usr/bin/env bash
# Proves that each case of the suite catches the fault it is there for: runs
# the suite against faulty stand-ins for yeb (stand_ins/, each a wrapper
# around the real yeb) and requires that exactly the expected cases fail,
# each with its expected message in the report, and that every other case
# passes. Harmless stand-ins must pass entirely. Every run gets a fresh, empty
# TMPDIR that must be empty again afterwards. Then the suite must pass against
# the real yeb, with no note about the reference block when the reference
# file is there; and run from folders with a missing, a differing and a
# padded reference file, the block case must pass with the fitting note.
#
#   run_fault_matrix.sh SUITE REAL_YEB SPOOL_EDIT [NAME...]
#
# NAME limits the run to those stand-ins (file name without .sh), and to
# `real_yeb` and `reference_notes`. Run from the project root: the suite
# reads its reference file from there.
set -euo pipefail

suite="$(realpath -- "$1")"
real_yeb="$(realpath -- "$2")"
spool_edit="$(realpath -- "$3")"
shift 3
stand_ins="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/stand_ins"
reference="tests/fixtures/version_changelog_block_reference.txt"
work="$(mktemp -d)"
trap 'rm -rf -- "${work}"' EXIT
problems=0

problem() {
  printf 'FAIL %s\n' "$*"
  problems=$((problems + 1))
}

# expect STAND_IN CASE FRAGMENT: running the suite against STAND_IN fails
# CASE, and FRAGMENT occurs in CASE's block of the report.
expect_faults=()
expect_cases=()
expect_fragments=()
expect() {
  expect_faults+=("$1")
  expect_cases+=("$2")
  expect_fragments+=("$3")
}

# An equality failure as the report shows it.
equality() {
  printf 'assertion `left == right` failed: %s\n  left: %s\n right: %s' "$@"
}

em=$'\u2014'
no_stdout='Stop hook must produce no stdout (hotfix-260517-6om); got: '

expect stdout_on_mismatch single_step_mismatch_emits_block \
  'Stop hook must produce no stdout (transport changed to spool, hotfix-260517-6om); got: yeb: the plugin was updated'
expect stdout_on_mismatch multi_step_mismatch_emits_block_with_step_count \
  "${no_stdout}yeb: the plugin was updated"
expect stdout_on_mismatch stop_hook_produces_no_stdout_on_mismatch \
  'Stop hook must produce empty stdout on mismatch (hotfix-260517-6om transport); got: yeb: the plugin was updated'
expect stdout_on_mismatch echo_commune_does_not_spawn_when_version_block_fires \
  "${no_stdout}yeb: the plugin was updated"
expect stdout_on_mismatch block_reason_matches_reference_invariants \
  "${no_stdout}yeb: the plugin was updated"
expect stdout_on_first_install first_install_silent_writes_sentinel \
  'first-install must produce empty stdout (hotfix-260517-6om); got stdout: yeb: welcome, first run recorded'
expect first_install_exit_1 first_install_silent_writes_sentinel \
  'exit non-zero: ExitStatus(ExitStatus(1)) stderr=yeb: no sentinel'
expect first_install_no_sentinel first_install_silent_writes_sentinel \
  'sentinel must be created; perch dir exists? stderr='
expect equal_sentinel_rewritten sentinel_equal_no_emit \
  "$(equality 'sentinel must be unchanged' '"{\"version\":\"1.10.10\"}"' '"{\"version\": \"1.10.10\"}"')"
expect malformed_value_kept malformed_sentinel_treated_as_first_install \
  'rewritten sentinel must not retain garbage; got: {"version":"1.10.10","previous":"$(echo pwned)"}'
expect malformed_json_left malformed_sentinel_treated_as_first_install \
  'sentinel must be silently rewritten to current version; got: not-json-at-all-just-garbage'
expect step_count_unfloored step_count_floors_to_one_when_changelog_missing_new_entry \
  'step_count must floor to 1 (defect 1); got: '
expect step_count_floor_and_zero step_count_floors_to_one_when_changelog_missing_new_entry \
  'step_count must NEVER render 0 for a real transition; got: '
expect message_queued_twice step_count_floors_to_one_when_changelog_missing_new_entry \
  "$(equality 'exactly one version-change row expected' 2 1)"
expect step_count_fifteen multi_step_mismatch_emits_block_with_step_count \
  'expected step_count=5; got: '
expect placeholder_left block_reason_matches_reference_invariants \
  "reason contains unsubstituted placeholder \"{old_date}\" ${em} template substitution regressed"$'\nfull reason:\n'
expect closing_tag_lost_placeholder_left block_reason_matches_reference_invariants \
  'reason missing required substring: "</vor-version-changelog>"'$'\nfull reason:\n'
expect changelog_path_expanded block_reason_matches_reference_invariants \
  'reason missing required substring: "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>"'
expect skip_choice_unquoted block_reason_matches_reference_invariants \
  'reason missing required substring: "\"Skip\""'
expect init_signoff_envelope yeb_message_lands_on_self_perch_spool \
  'version-change body must not match INIT_SIGNOFF envelope shape: '
expect init_signoff_envelope yeb_message_lands_on_self_perch_spool \
  '<Event Type="Init_Signoff"><vor-version-changelog>'
expect spool_elsewhere yeb_message_lands_on_self_perch_spool \
  "/yebery/test-yeb/spool.db (transport regression ${em} hotfix-260517-6om)"
expect spool_elsewhere single_step_mismatch_emits_block \
  'version-change message must be in spool'
expect spool_elsewhere multi_step_mismatch_emits_block_with_step_count \
  'version-change message must be in spool'
expect spool_elsewhere step_count_floors_to_one_when_changelog_missing_new_entry \
  'version-change message must be in spool'
expect spool_elsewhere echo_commune_does_not_spawn_when_version_block_fires \
  'expected version-change message in spool (mismatch present + perch resolved + sentinel mismatched)'
expect spool_elsewhere block_reason_matches_reference_invariants \
  'version-change body must be in spool'
expect spool_in_psyche echo_commune_does_not_spawn_when_version_block_fires \
  'expected version-change message in spool (mismatch present + perch resolved + sentinel mismatched)'
expect more_done_in_live_perch echo_commune_does_not_spawn_when_version_block_fires \
  "/yebery/test-live/.more-done ${em} early-return on Emitted is broken"
expect more_done_in_psyche_perch echo_commune_does_not_spawn_when_version_block_fires \
  "/yebery/test-live-psyche/.more-done ${em} version-block emission should have early-returned BEFORE spawn_echo_commune_if_live (REVIEW-FIX #2 broken)"
expect echo_guard_after_sentinel yeb_echo_commune_guard_skips_emission \
  "$(equality "guard runs BEFORE mismatch check + sentinel write ${em} sentinel must be unchanged" '"{\"version\":\"1.10.9\"}"' '"{\"version\":\"1.10.10\"}"')"
expect echo_guard_ignored yeb_echo_commune_guard_skips_emission \
  "$(equality 'guard must skip spool enqueue' 1 0)"
expect stop_hook_active_ignored stop_hook_active_skips_emission \
  "$(equality 'stop_hook_active must short-circuit before spool enqueue (Pitfall 4)' 1 0)"
expect no_perch_ghost_spool no_perch_skips_emission \
  'no-perch case must not create any version-change spool row (found one at '
expect no_perch_ghost_spool no_perch_skips_emission \
  $'/yebery/ghost)\n  left: 1\n right: 0'
expect no_perch_sentinel_rewritten no_perch_skips_emission \
  "$(equality 'sentinel must be unchanged when perch absent' '"{\"version\":\"1.10.9\"}"' '"{\"version\":\"1.10.10\"}"')"
expect remind_space_after_colon version_remind_rollback_round_trip \
  'sentinel rolled back to 1.10.9; got: {"version": "1.10.9"}'
expect remind_missing_arg_usage_on_stdout version_remind_missing_arg_exits_nonzero \
  'the argument parser must write its usage or error text to stderr'
expect remind_missing_arg_exit_0 version_remind_missing_arg_exits_nonzero \
  'must be refused by the argument parser with a non-zero exit; got: ExitStatus(ExitStatus(0))'
expect remind_non_semver_exit_2 version_remind_non_semver_exits_1 \
  'assertion `left == right` failed: non-semver arg must exit 1; stderr='
expect remind_non_semver_exit_2 version_remind_non_semver_exits_1 \
  $'\n  left: 2\n right: 1'
expect remind_non_semver_unexplained version_remind_non_semver_exits_1 \
  'stderr must mention `semver`; got: error: bad version: not-a-version'
expect remind_non_semver_writes_sentinel version_remind_non_semver_exits_1 \
  'sentinel must not be written on validation failure'

# The names of the cases, in table order.
mapfile -t cases < <("${suite}" --list | sed -n 's/^\(.*\): test$/\1/p')
if ((${#cases[@]} == 0)); then
  echo "FAIL the suite lists no cases"
  exit 1
fi
for name in "${expect_cases[@]}"; do
  [[ " ${cases[*]} " == *" ${name} "* ]] || problem "unknown case in expectations: ${name}"
done
for name in "${expect_faults[@]}"; do
  [[ -f "${stand_ins}/${name}.sh" ]] || problem "no stand-in for expectation: ${name}"
done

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
  if [[ -f "${reference}" ]]; then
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
# holding no reference, a differing one, and one that differs only by white
# space at its ends.
block_case=block_reason_matches_reference_invariants
if wanted reference_notes && [[ -f "${reference}" ]]; then
  for variant in missing differing padded; do
    run_in="${work}/root-${variant}"
    mkdir -p -- "${run_in}/tests/fixtures"
    case "${variant}" in
      differing) printf 'an older rendering\n' >"${run_in}/${reference}" ;;
      padded) { printf '\n\n'; cat -- "${reference}"; printf '\n'; } >"${run_in}/${reference}" ;;
    esac
    run_suite "${real_yeb}" "reference-${variant}" --exact "${block_case}" --show-output
    run_in="${PWD}"
    [[ "${rc}" == 0 && "$(outcome "${block_case}")" == ok ]] ||
      problem "reference-${variant}: ${block_case} did not pass (status ${rc})"
    notes="$(grep -c 'NOTE: reference file' "${report}" || true)"
    case "${variant}" in
      missing) want="NOTE: reference file at ${reference} missing." ;;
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
