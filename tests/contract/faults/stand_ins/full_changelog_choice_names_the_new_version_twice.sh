#!/usr/bin/env bash
# Fault: the full-changelog choice asks for the entries after the new
# version up to the new version, so it shows nothing of the upgrade.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule block-prose broken
# must-fail: property_idle_sequences_announce_each_upgrade_once rule block-prose broken
# also-fails: property_hook_idle_reads_only_where_pointed rule block-prose broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule block-prose broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  edit_bodies 's/(show every entry after )[^ ]+( up to and including )([^ ]+), as written/\1\3\2\3, as written/'
fi
exit "${status}"
