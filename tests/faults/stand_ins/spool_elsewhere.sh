#!/usr/bin/env bash
# Fault: the message is queued into the spool of another perch.
# must-fail: yeb_message_lands_on_self_perch_spool /yebery/test-yeb/spool.db (transport regression — hotfix-260517-6om)
# must-fail: single_step_mismatch_emits_block version-change message must be in spool
# must-fail: multi_step_mismatch_emits_block_with_step_count version-change message must be in spool
# must-fail: step_count_floors_to_one_when_changelog_missing_new_entry version-change message must be in spool
# must-fail: echo_commune_does_not_spawn_when_version_block_fires expected version-change message in spool (mismatch present + perch resolved + sentinel mismatched)
# must-fail: block_reason_matches_reference_invariants version-change body must be in spool
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  while IFS= read -r perch; do
    mkdir -p -- "${perch}-elsewhere"
    mv -- "${perch}"/spool.db* "${perch}-elsewhere/"
  done < <(perches_with_message)
fi
exit "${status}"
