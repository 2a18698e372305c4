#!/usr/bin/env bash
# Fault: the echo-commune step runs after the announcement and marks the live perch.
# must-fail: echo_commune_does_not_spawn_when_version_block_fires /yebery/test-live/.more-done — early-return on Emitted is broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    : > "${perch}/.more-done"
  done < <(perches_with_message)
fi
exit "${status}"
