#!/usr/bin/env bash
# Fault: the old and the new release dates change places.
# must-fail: release_dates_come_from_the_old_and_new_entries 2026-01-20 is the date of the entry 1.10.2 (dated entries with gaps): the block must hold "<old_date>2026-01-20</old_date>"; got:
# must-fail: changelog_comes_from_the_plugin_root_not_the_data_home the block must hold "<old_date>2026-01-20</old_date>"; got:
# must-fail: property_idle_sequences_announce_each_upgrade_once rule release-date broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
# also-fails: property_hook_idle_reads_only_where_pointed rule release-date broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule release-date broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  edits=()
  for end in "" /; do
    edits+=("<${end}old_date>" "<${end}swapped_date>"
      "<${end}new_date>" "<${end}old_date>"
      "<${end}swapped_date>" "<${end}new_date>")
  done
  replace_in_bodies "${edits[@]}"
fi
exit "${status}"
