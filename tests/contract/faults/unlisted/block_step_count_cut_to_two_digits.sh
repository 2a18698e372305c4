#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the step count is printed into a buffer of three bytes, two digits
# and the NUL ("nobody skips a hundred releases"); from 100 steps on, the
# tag and the sentence show the first two digits only: 123 steps read 12.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=newest_block.bash
source "${BASH_SOURCE[0]%/*}/newest_block.bash"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
rows="$(total_rows)"
run_real "$@"
if [[ "$(total_rows)" != "${rows}" ]]; then
  steps="$(newest_block_tag step_count)"
  if [[ "${steps}" =~ ^[0-9]{3,}$ ]]; then
    set_step_count "${steps:0:2}"
  fi
fi
exit "${status}"
