#!/usr/bin/env bash
# Kind: sizes.
# Fault: the perch folders are collected into a fixed table of 64 entries
# and the listing stops when it is full, so on a machine with more agents a
# session whose perch sorts after the 64th is never found: its news is not
# announced.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -d "${home}/yebery" ]]; then
  read_payload
  lock_sandbox
  mapfile -t perches < <(perch_folders)
  hidden=()
  for ((i = 64; i < ${#perches[@]}; i++)); do
    if [[ -f "${perches[i]}/info.json" ]]; then
      mv -- "${perches[i]}/info.json" "${perches[i]}/.info.json.unlisted"
      hidden+=("${perches[i]}")
    fi
  done
  run_real_with_payload "${payload}" "$@"
  for perch in "${hidden[@]}"; do
    mv -- "${perch}/.info.json.unlisted" "${perch}/info.json"
  done
  exit "${status}"
fi
run_real "$@"
exit "${status}"
