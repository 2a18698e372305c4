#!/usr/bin/env bash
# Fault: a record newer than the running version is announced as if it were
# an upgrade.
# must-fail: record_newer_by_precedence_is_not_announced record 1.10.0 is newer than 1.9.0: numbers compare as numbers: a downgrade must not be announced\n  left: 1\n right: 0
# must-fail: property_idle_sequences_announce_each_upgrade_once rule downgrade broken
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule block-content broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
old_core="$(core_of "${old}")"
new_core="$(core_of "${running}")"
if [[ "${subcommand}" == hook-idle && -n "${old}" && "${old_core}" != "${new_core}" &&
  "$(printf '%s\n' "${old_core}" "${new_core}" | sort -V | tail -n 1)" == "${old_core}" ]]; then
  printf '{"version":"0.0.0"}' >"${sentinel}"
  run_real "$@"
  replace_in_bodies "0.0.0" "${old}"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
