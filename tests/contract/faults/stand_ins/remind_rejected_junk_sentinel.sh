#!/usr/bin/env bash
# Fault: a rejected version-remind leaves junk bytes (not UTF-8) as the
# sentinel, which a reader of text takes for no sentinel at all.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule remind-refused broken
# must-fail: property_version_remind_runs_match_the_model rule remind-refused broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && "${status}" != 0 ]]; then
  printf '\xff\xfe' >"${sentinel}"
fi
exit "${status}"
