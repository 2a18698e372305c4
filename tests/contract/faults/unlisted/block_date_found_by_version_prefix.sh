#!/usr/bin/env bash
# Kind: the block in full.
# Fault: a version's date is taken from the first heading that starts with
# "## [" and the version, the closing bracket left out of the search: 1.10.1
# finds "## [1.10.10] - ..." above its own entry, 2.0.0 finds
# "## [2.0.0-rc.1]", and the block gives the version another release's date
# (or "date unknown" where that heading has none).
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=newest_block.bash
source "${BASH_SOURCE[0]%/*}/newest_block.bash"
# shellcheck source=heading_dates.bash
source "${BASH_SOURCE[0]%/*}/heading_dates.bash"
# The date of the first heading the search finds, where that heading is
# another version's.
# shellcheck disable=SC2317 # called by redate_announcements
date_by_prefix() {
  local line
  line="$(first_line_starting_with "## [$1")"
  if [[ -n "${line}" && "${line}" != "## [$1]"* ]]; then
    heading_date "${line}"
  fi
}
redate_announcements date_by_prefix "$@"
