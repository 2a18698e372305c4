#!/usr/bin/env bash
# Fault: the session is picked out of the payload with the pattern
# "session_id":"...", so a host that writes the JSON with a space after the
# colon, or across lines, names no session and is never announced to.
# must-fail: property_hook_idle_runs_match_the_model rule first-install broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  if [[ "${payload}" == *'"session_id"'* && "${payload}" != *'"session_id":"'* ]]; then
    exit 0
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
