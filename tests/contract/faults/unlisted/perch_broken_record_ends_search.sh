#!/usr/bin/env bash
# Fault: a perch whose info.json is missing, half written or has no
# session_id ends the search with an error instead of being passed over, so
# one broken perch that sorts first keeps every other agent from its news.
# must-fail: property_hook_idle_runs_match_the_model rule first-install broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  wanted="$(json_string_member session_id "${payload}")"
  if [[ "${YEB_ECHO_COMMUNE:-}" != 1 && -n "${wanted}" ]] && ! payload_stop_hook_active; then
    while IFS= read -r perch; do
      record="$(tr -d '\n\r\t ' <"${perch}/info.json" 2>/dev/null)" || record=""
      if [[ ! "${record}" =~ ^\{.*\}$ || "${record}" != *'"session_id":"'* ]]; then
        echo "error: hook-idle: cannot read the record of ${perch}" >&2
        exit 0
      fi
      [[ "$(perch_session "${perch}")" != "${wanted}" ]] || break
    done < <(perch_folders)
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
