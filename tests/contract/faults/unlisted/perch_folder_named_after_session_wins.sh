#!/usr/bin/env bash
# Kind: where yeb reads from.
# Fault: as a shortcut before reading the records, a perch folder whose name
# equals the payload's session is taken as that session's perch, whatever
# its info.json records; the message lands in that folder's spool although
# another perch records the session.
# must-fail: property_hook_idle_reads_only_where_pointed rule one-announcement broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  wanted="$(json_string_member session_id "${payload}")"
  if [[ -n "${wanted}" && "${wanted}" != */* && -d "${home}/yebery/${wanted}" ]]; then
    named="$(perch_session "${home}/yebery/${wanted}")"
    if [[ -n "${named}" && "${named}" != "${wanted}" ]]; then
      run_real_with_payload "$(payload_with_session "${named}")" "$@"
      exit "${status}"
    fi
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
