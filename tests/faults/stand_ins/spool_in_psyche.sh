#!/usr/bin/env bash
# Fault: the message for a live agent lands in its psyche companion's spool.
# must-fail: echo_commune_does_not_spawn_when_version_block_fires expected version-change message in spool (mismatch present + perch resolved + sentinel mismatched)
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
