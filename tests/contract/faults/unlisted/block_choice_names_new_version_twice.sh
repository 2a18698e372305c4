#!/usr/bin/env bash
# Kind: the block in full.
# Fault: a slip in the block's template: the full-changelog choice asks for
# every entry "after {new} up to and including {new}", a range with nothing
# in it, so the agent shows the user no entry at all. Every tag is right,
# which is all a check of the tags sees.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule block-prose broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -n "${old}" ]]; then
  replace_in_bodies "show every entry after ${old} up to" "show every entry after ${running} up to"
fi
exit "${status}"
