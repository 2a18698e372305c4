#!/usr/bin/env bash
# Kind: the block in full.
# Fault: a version's date is taken from the first heading that starts with
# "## [" and the version, the closing bracket left out of the search: 1.10.1
# finds "## [1.10.10] - ..." above its own entry, 2.0.0 finds
# "## [2.0.0-rc.1]", and the block gives the version another release's date
# (or "date unknown" where that heading has none).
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
    line="$(first_line_starting_with "## [${version}")"
    if [[ -n "${line}" && "${line}" != "## [${version}]"* ]]; then
      redate_block "${which}" "$(heading_date "${line}")"
    fi
  done
fi
exit "${status}"
