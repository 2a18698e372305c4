#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the sentence of the block counts its release steps itself, from the
# old version's heading to the new one's, both included, while the tag
# takes the right count; whenever the old version has an entry of its own
# the prose says one step more than <step_count>.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule block-prose broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=newest_block.bash
source "$(dirname "${BASH_SOURCE[0]}")/newest_block.bash"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -n "${old}" && -n "$(heading_line "${old}")" ]]; then
  steps="$(newest_block_tag step_count)"
  if [[ "${steps}" =~ ^[0-9]+$ ]]; then
    replace_in_bodies ", ${steps} release step(s)." ", $((steps + 1)) release step(s)."
  fi
fi
exit "${status}"
