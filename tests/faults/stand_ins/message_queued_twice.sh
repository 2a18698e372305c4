#!/usr/bin/env bash
# Fault: the version-change message is queued twice.
# must-fail: step_count_floors_to_one_when_changelog_missing_new_entry assertion `left == right` failed: exactly one version-change row expected\n  left: 2\n right: 1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    "${yeb_home}" spool duplicate "${perch}/spool.db"
  done < <(perches_with_message)
fi
exit "${status}"
