#!/usr/bin/env bash
# Fault: sessions are compared with strncmp over the payload session's
# length, so the message goes to the first perch whose session merely starts
# with it ("abc" finds the perch of "abc-2" if that one sorts first; an empty
# session finds any perch).
# must-fail: message_goes_only_to_the_perch_of_the_payload_session assertion `left == right` failed: the version-change row must go to c-
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  if [[ "${payload}" =~ \"session_id\"[[:space:]]*:[[:space:]]*\" ]]; then
    wanted="$(json_string_member session_id "${payload}")"
    while IFS= read -r perch; do
      session="$(perch_session "${perch}")"
      [[ -n "${session}" && "${session}" == "${wanted}"* ]] || continue
      if [[ "${session}" != "${wanted}" && "${session}" =~ ^[A-Za-z0-9._-]+$ ]]; then
        run_real_with_payload "$(payload_with_session "${session}")" "$@"
        exit "${status}"
      fi
      break
    done < <(perch_folders)
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
