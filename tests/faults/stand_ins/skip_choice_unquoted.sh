#!/usr/bin/env bash
# Fault: the choice Skip loses its double quotes.
# must-fail: block_reason_matches_reference_invariants reason missing required substring: "\"Skip\""
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies '"Skip"' 'Skip'
fi
exit "${status}"
