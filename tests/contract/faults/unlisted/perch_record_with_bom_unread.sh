#!/usr/bin/env bash
# Kind: the files yeb reads, in the forms a disk holds them.
# Fault: a perch's info.json that starts with a UTF-8 byte order mark (a
# record rewritten by a Windows tool or an editor) fails to parse and the
# perch is passed over: the session it records gets no news for as long as
# its record keeps the mark.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  lock_sandbox
  hidden=()
  while IFS= read -r perch; do
    if [[ -f "${perch}/info.json" ]] &&
      [[ "$(head -c 3 -- "${perch}/info.json" | od -An -tx1 | tr -d ' \n')" == efbbbf ]]; then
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
