#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the sentence of the block takes the new version's date for both
# versions (a template that reads "{old} ({new_date})"), while the tags
# carry the right dates: "updated from 1.10.9 (2026-05-16) to 1.10.10
# (2026-05-16)".
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule block-prose broken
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
  old="$(newest_block_tag old)"
  old_date="$(newest_block_tag old_date)"
  new_date="$(newest_block_tag new_date)"
  if [[ -n "${old}" && "${old_date}" != "${new_date}" ]]; then
    replace_in_bodies "from ${old} (${old_date}) to" "from ${old} (${new_date}) to"
  fi
fi
exit "${status}"
