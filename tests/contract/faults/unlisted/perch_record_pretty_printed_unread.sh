#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: the session is taken from a perch's info.json with a pattern fitted
# to the compact form the host writes ("session_id":"X" with nothing between
# the pieces), so a record that another tool or an older host wrote with
# spaces or over several lines names no session and its perch is passed
# over: the news goes nowhere.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  lock_sandbox
  hidden=()
  while IFS= read -r perch; do
    if [[ -f "${perch}/info.json" ]] && ! grep -q '"session_id":"' -- "${perch}/info.json"; then
      mv -- "${perch}/info.json" "${perch}/.info.json.unread"
      hidden+=("${perch}")
    fi
  done < <(perch_folders)
  run_real_with_payload "${payload}" "$@"
  for perch in "${hidden[@]}"; do
    mv -- "${perch}/.info.json.unread" "${perch}/info.json"
  done
  exit "${status}"
fi
run_real "$@"
exit "${status}"
