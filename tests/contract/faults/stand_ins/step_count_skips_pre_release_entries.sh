#!/usr/bin/env bash
# Fault: only headings of plain MAJOR.MINOR.PATCH versions count as steps,
# pre-releases are passed over.
# must-fail: step_count_counts_the_changelog_entries_between_the_versions the changelog has 3 entries above 1.10.10 up to 1.11.0 (pre-release entries): the block must hold "<step_count>3</step_count>"; got:
# must-fail: property_idle_sequences_announce_each_upgrade_once rule step-count broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule step-count broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${old}" && -f "${changelog}" ]]; then
  set_step_count "$(headings_between "${running}" "${old}" '^## \[[0-9]+\.[0-9]+\.[0-9]+\]')"
fi
exit "${status}"
