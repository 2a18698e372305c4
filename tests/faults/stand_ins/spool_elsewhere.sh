#!/usr/bin/env bash
# Fault: the message is queued into the spool of another perch.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    mkdir -p -- "${perch}-elsewhere"
    mv -- "${perch}"/spool.db* "${perch}-elsewhere/"
  done < <(perches_with_message)
fi
exit "${status}"
