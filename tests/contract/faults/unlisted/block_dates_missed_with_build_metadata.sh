#!/usr/bin/env bash
# Kind: the block in full.
# Fault: a version's date is looked up by the version's exact text, while
# the step count compares versions by precedence: a running version with
# build metadata (1.10.10+build.7, as CI stamps it), a record that carries
# some, or a heading that does ("## [1.10.10+20260516]") finds no entry to
# date, and the block says "date unknown" for a release the changelog
# dates.
# must-fail: property_inputs_of_every_form_and_size_match_the_model rule release-date broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=newest_block.bash
source "${BASH_SOURCE[0]%/*}/newest_block.bash"
# shellcheck source=heading_dates.bash
source "${BASH_SOURCE[0]%/*}/heading_dates.bash"
# No heading of the version's exact text: no date.
# shellcheck disable=SC2317 # called by redate_announcements
date_by_exact_text() {
  [[ -n "$(first_line_starting_with "## [$1]")" ]] || printf 'date unknown'
}
redate_announcements date_by_exact_text "$@"
