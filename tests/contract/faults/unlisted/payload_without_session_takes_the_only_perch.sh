#!/usr/bin/env bash
# Fault: a payload that names no session is taken to come from the only
# perch there is, so the upgrade is announced into a perch no session asked
# for.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule silent-guard broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  if [[ "${payload}" != *'"session_id"'* ]]; then
    mapfile -t perches < <(perch_folders)
    if ((${#perches[@]} == 1)); then
      session="$(perch_session "${perches[0]}")"
      if [[ "${session}" =~ ^[A-Za-z0-9._-]+$ ]]; then
        run_real_with_payload "$(payload_with_session "${session}")" "$@"
        exit "${status}"
      fi
    fi
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
