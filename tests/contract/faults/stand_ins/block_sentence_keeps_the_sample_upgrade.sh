#!/usr/bin/env bash
# Fault: the sentence that tells the upgrade was written out once, for the
# sample upgrade, and says its versions, dates and step count whatever the
# upgrade; only the tags follow the run.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule block-prose broken: the sentence "The plugin was updated from 1.10.9 (2026-05-15) to 1.10.10 (2026-05-16), 1 release step(s)." of the block says the upgrade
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
  edit_bodies 's/^The plugin was updated from .*$/The plugin was updated from 1.10.9 (2026-05-15) to 1.10.10 (2026-05-16), 1 release step(s)./'
fi
exit "${status}"
