#!/usr/bin/env bash
# Fault: each run decides on the sentinel as it read it on starting, outside
# any lock, so runs fired together all announce the one upgrade.
# must-fail: concurrent_idle_runs_announce_one_transition_once idle runs fired at once on one data home must announce the upgrade 1.10.9 -> 1.10.10 exactly once between them\n  left: 8\n right: 1
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -f "${sentinel}" && -d "${home}/yebery" ]]; then
  seen="$(cat -- "${sentinel}")"
  # Long enough for every run fired at once to have read the old record.
  sleep 0.3
  # One at a time (yeb's own lock is on the data home, this one on yebery):
  # each puts back what it read and lets the real yeb decide on that.
  exec 9<"${home}/yebery"
  flock 9
  printf '%s' "${seen}" >"${sentinel}"
fi
run_real "$@"
exit "${status}"
