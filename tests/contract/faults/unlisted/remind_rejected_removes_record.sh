#!/usr/bin/env bash
# Fault: version-remind writes its argument first and validates afterwards;
# on a rejected argument it removes the file it wrote, and with it the record
# that was there before.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule remind-refused broken
# must-fail: property_version_remind_runs_match_the_model rule remind-refused broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 ]] && ! is_semver "$2"; then
  run_real "$@"
  rm -f -- "${sentinel}"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
