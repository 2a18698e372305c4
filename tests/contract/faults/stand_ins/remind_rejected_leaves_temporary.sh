#!/usr/bin/env bash
# Fault: a rejected version-remind leaves its temporary file in the data
# home.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule nothing-left-behind broken
# must-fail: property_version_remind_runs_match_the_model rule nothing-else-changes broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && "${status}" != 0 ]]; then
  printf '{"vers' >"${home}/.last-seen-version.json.tmp"
fi
exit "${status}"
