#!/usr/bin/env bash
# Fault: the message for a live agent lands in its psyche companion's spool.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    if [[ -d "${perch}-psyche" ]]; then
      mv -- "${perch}"/spool.db* "${perch}-psyche/"
    fi
  done < <(perches_with_message)
fi
exit "${status}"
