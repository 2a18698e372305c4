#!/usr/bin/env bash
# Fault: a changed sentinel is written out again in place, through a
# formatter: the shell's redirection empties the file before the formatter
# has written a byte, so for that moment a reader finds an empty sentinel,
# and a kill there leaves it empty.
# must-fail: property_observers_see_whole_files_during_runs rule whole-sentinel broken
# must-fail: property_runs_killed_at_write_calls_announce_once rule whole-sentinel broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before=""
if [[ -f "${sentinel}" ]]; then IFS= read -r -d '' before <"${sentinel}" || true; fi
run_real "$@"
if [[ -f "${sentinel}" ]]; then
  after=""
  IFS= read -r -d '' after <"${sentinel}" || true
  if [[ "${after}" != "${before}" ]]; then
    printf '%s' "${after}" | jq -c . >"${sentinel}"
  fi
fi
exit "${status}"
