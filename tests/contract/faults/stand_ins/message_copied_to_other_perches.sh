#!/usr/bin/env bash
# Fault: every perch receives the message, not only the session's.
# must-fail: message_goes_only_to_the_perch_of_the_payload_session perch a-other records the session other-session, not the payload's, and must receive nothing; it now holds: info.json, ready, spool.db
# must-fail: concurrent_idle_runs_announce_one_transition_once idle runs fired at once on one data home must announce the upgrade 1.10.9 -> 1.10.10 exactly once between them\n  left: 8\n right: 1
# must-fail: property_idle_sequences_announce_each_upgrade_once rule announced-once broken
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
# also-fails: property_hook_idle_reads_only_where_pointed rule one-announcement broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule one-announcement broken
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
# also-fails: property_hook_idle_keeps_to_pointers_in_every_state rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -d "${home}/yebery" ]]; then
  # One copier at a time, so that runs fired at once never copy a spool
  # while another is writing it.
  exec 9<"${home}/yebery"
  flock 9
  while IFS= read -r source; do
    for perch in "${home}"/yebery/*/; do
      [[ -e "${perch}spool.db" ]] || cp -- "${source}/spool.db" "${perch}"
    done
  done < <(perches_with_message)
fi
exit "${status}"
