#!/usr/bin/env bash
# Fault: the template placeholder {old_date} is left in the block.
# must-fail: block_reason_matches_reference_invariants reason contains unsubstituted placeholder "{old_date}" — template substitution regressed\nfull reason:\n
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "</vor-version-changelog>" "{old_date}</vor-version-changelog>"
fi
exit "${status}"
