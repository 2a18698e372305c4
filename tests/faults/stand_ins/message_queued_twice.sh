#!/usr/bin/env bash
# Fault: the version-change message is queued twice.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    "${spool_edit}" duplicate "${perch}/spool.db"
  done < <(perches_with_message)
fi
exit "${status}"
