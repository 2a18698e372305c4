#!/usr/bin/env bash
# Fault: five steps are counted as fifteen.
# must-fail: multi_step_mismatch_emits_block_with_step_count expected step_count=5; got:
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "<step_count>5</step_count>" "<step_count>15</step_count>"
fi
exit "${status}"
