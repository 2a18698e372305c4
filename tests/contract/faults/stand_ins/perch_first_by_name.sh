#!/usr/bin/env bash
# Fault: the message goes to the first perch in name order, not to the one
# whose info.json records the payload's session.
# must-fail: message_goes_only_to_the_perch_of_the_payload_session the version-change row must go to c-self, the one perch whose info.json records the payload's session test-session, though a-other and b-longer-session sort before it\n  left: 0\n right: 1
# must-fail: property_idle_sequences_announce_each_upgrade_once rule announced-once broken
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# also-fails: property_hook_idle_reads_only_where_pointed rule one-announcement broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -d "${home}/yebery" ]]; then
  # One mover at a time among runs fired at once.
  exec 9<"${home}/yebery"
  flock 9
  first=""
  for perch in "${home}"/yebery/*/; do
    first="${perch%/}"
    break
  done
  while IFS= read -r perch; do
    [[ "${perch}" == "${first}" ]] || mv -- "${perch}"/spool.db* "${first}/"
  done < <(perches_with_message)
fi
exit "${status}"
