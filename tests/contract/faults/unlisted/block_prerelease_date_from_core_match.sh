#!/usr/bin/env bash
# Kind: the block in full.
# Fault: a version's release date is looked up by its MAJOR.MINOR.PATCH
# alone, the first heading with the same three numbers winning, so a
# pre-release is given the date of its release's entry (or of another
# pre-release of it) when that entry comes first.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=newest_block.bash
source "$(dirname "${BASH_SOURCE[0]}")/newest_block.bash"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
# The date of the first heading whose version has the numbers of $1, or
# "date unknown".
date_by_core() {
  local line version date
  while IFS= read -r line; do
    version="${line#'## ['}"
    version="${version%%]*}"
    is_semver "${version}" || continue
    [[ "$(core_of "${version}")" == "$(core_of "$1")" ]] || continue
    date="$(printf '%s' "${line}" | sed -nE 's/^## \[[^]]*\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})[ \t]*\r?$/\1/p')"
    printf '%s' "${date:-date unknown}"
    return
  done < <(grep '^## \[' -- "${changelog}")
  printf 'date unknown'
}
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -f "${changelog}" ]]; then
  for pair in "old_date ${old}" "new_date ${running}"; do
    tag="${pair%% *}"
    version="${pair#* }"
    [[ "${version}" == *-* ]] || continue
    is_semver "${version}" || continue
    shown="$(newest_block_tag "${tag}")"
    wrong="$(date_by_core "${version}")"
    if [[ -n "${shown}" && "${wrong}" != "${shown}" ]]; then
      replace_in_bodies "<${tag}>${shown}</${tag}>" "<${tag}>${wrong}</${tag}>"
      replace_in_bodies "${version} (${shown})" "${version} (${wrong})"
    fi
  done
fi
exit "${status}"
