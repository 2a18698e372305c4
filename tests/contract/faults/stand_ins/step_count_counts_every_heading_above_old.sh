#!/usr/bin/env bash
# Fault: every heading above the old version counts as a step, the
# Unreleased section and entries newer than the new version included.
# must-fail: step_count_counts_the_changelog_entries_between_the_versions the changelog has 1 entry above 1.10.9 up to 1.10.10 (an Unreleased section and a newer entry above the new version): the block must hold "<step_count>1</step_count>"; got:
# must-fail: property_idle_sequences_announce_each_upgrade_once rule step-count broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule step-count broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${old}" && -f "${changelog}" ]]; then
  # sed stops at the first heading itself: a pipe into head would end sed
  # by SIGPIPE on a long changelog, and the stand-in with it.
  first="$(sed -n 's/^## \[\([^]]*\)\].*/\1/p;T;q' "${changelog}")"
  set_step_count "$(headings_between "${first}" "${old}" '^## ')"
fi
exit "${status}"
