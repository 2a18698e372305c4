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
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
rows="$(total_rows)"
run_real "$@"
if [[ "$(total_rows)" != "${rows}" ]]; then
  for which in old new; do
    version="$(newest_block_tag "${which}")"
    [[ -n "${version}" ]] || continue
    line="$(first_line_starting_with "## [${version}]")"
    if [[ -z "${line}" ]]; then
      redate_block "${which}" "date unknown"
    fi
  done
fi
exit "${status}"
