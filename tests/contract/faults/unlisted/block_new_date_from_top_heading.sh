#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the new version's release date is taken from the changelog's first
# dated heading, on the belief that the newest entry is the one on top. With
# an entry above the running version (a changelog ahead of the release, a
# dated pre-release, an entry out of order) the block gives the wrong date
# in <new_date> and in its prose.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=newest_block.bash
source "$(dirname "${BASH_SOURCE[0]}")/newest_block.bash"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -f "${changelog}" ]]; then
  top="$(sed -nE '/^## \[[^]]*\] - [0-9]{4}-[0-9]{2}-[0-9]{2}[ \t]*\r?$/ { s/^## \[[^]]*\] - ([0-9-]{10}).*/\1/p; q }' -- "${changelog}")"
  shown="$(newest_block_tag new_date)"
  if [[ -n "${top}" && -n "${shown}" && "${top}" != "${shown}" ]]; then
    replace_in_bodies "<new_date>${shown}</new_date>" "<new_date>${top}</new_date>"
    replace_in_bodies "to ${running} (${shown})" "to ${running} (${top})"
  fi
fi
exit "${status}"
