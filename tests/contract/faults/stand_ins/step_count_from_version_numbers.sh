#!/usr/bin/env bash
# Fault: the step count is the distance between the version numbers, not the
# number of changelog entries between them.
# must-fail: step_count_counts_the_changelog_entries_between_the_versions the changelog has 2 entries above 1.10.2 up to 1.10.10 (numbering with gaps): the block must hold "<step_count>2</step_count>"; got:\n<vor-version-changelog>
# must-fail: changelog_comes_from_the_plugin_root_not_the_data_home the block must hold "<step_count>2</step_count>"; got:
# must-fail: property_hook_idle_runs_match_the_model rule exit-status broken
# must-fail: property_idle_sequences_announce_each_upgrade_once rule step-count broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
# also-fails: property_hook_idle_reads_only_where_pointed rule step-count broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${old}" ]]; then
  IFS=. read -r old_major old_minor old_patch <<<"$(core_of "${old}")"
  IFS=. read -r new_major new_minor new_patch <<<"$(core_of "${running}")"
  if ((new_major != old_major)); then
    steps=$((new_major - old_major))
  elif ((new_minor != old_minor)); then
    steps=$((new_minor - old_minor))
  else
    steps=$((new_patch - old_patch))
  fi
  set_step_count "${steps}"
fi
exit "${status}"
