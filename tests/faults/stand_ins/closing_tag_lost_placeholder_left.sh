#!/usr/bin/env bash
# Fault: the closing tag is replaced by the placeholder {old}.
# must-fail: block_reason_matches_reference_invariants reason missing required substring: "</vor-version-changelog>"\nfull reason:\n
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "</vor-version-changelog>" "{old}"
fi
exit "${status}"
