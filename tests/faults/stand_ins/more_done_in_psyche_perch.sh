#!/usr/bin/env bash
# Fault: the echo-commune step runs after the announcement and marks the psyche companion (with a folder).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    if [[ -d "${perch}-psyche" ]]; then mkdir -- "${perch}-psyche/.more-done"; fi
  done < <(perches_with_message)
fi
exit "${status}"
