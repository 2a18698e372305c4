#!/usr/bin/env bash
# Fault: the echo-commune step runs after the announcement and marks the psyche companion (with a folder).
# must-fail: echo_commune_does_not_spawn_when_version_block_fires /yebery/test-live-psyche/.more-done — version-block emission should have early-returned BEFORE spawn_echo_commune_if_live (REVIEW-FIX #2 broken)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    if [[ -d "${perch}-psyche" ]]; then mkdir -- "${perch}-psyche/.more-done"; fi
  done < <(perches_with_message)
fi
exit "${status}"
