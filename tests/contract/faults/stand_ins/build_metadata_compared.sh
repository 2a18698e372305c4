#!/usr/bin/env bash
# Fault: build metadata takes part in the comparison: a record that differs
# from the running version only there is rewritten.
# must-fail: record_equal_by_precedence_is_left_byte_for_byte record 1.10.10+build.5 equals 1.10.10: build metadata of the record is ignored: the sentinel must keep its record "{\"version\":\"1.10.10+build.5\"}" byte for byte; it is a file of 21 bytes: "{\"version\":\"1.10.10\"}"
# must-fail: property_hook_idle_runs_match_the_model rule silent-guard broken
# must-fail: property_idle_sequences_announce_each_upgrade_once rule announced-once broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
if [[ "${subcommand}" == hook-idle && -n "${old}" && "${old}" != "${running}" &&
  "${old%%+*}" == "${running%%+*}" ]]; then
  write_running_record
  exit 0
fi
run_real "$@"
exit "${status}"
