#!/usr/bin/env bash
# Kind: the block in full.
# Fault: when the old version has no entry of its own (a build that was
# never released, a record set by hand), its date is taken from the nearest
# entry below it, "the release it was built on"; the block then shows a
# date that belongs to another version where it must say the date is not
# known.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "$(total_rows)" != "${rows}" && -f "${changelog}" ]] && is_semver "${old}"; then
  best="" best_date="" own=false
  while IFS= read -r line; do
    version="${line#'## ['}"
    version="${version%%]*}"
    is_semver "${version}" || continue
    order="$(semver_compare "${version}" "${old}")"
    if [[ "${order}" == 0 ]]; then own=true; break; fi
    [[ "${order}" == -1 ]] || continue
    if [[ -z "${best}" || "$(semver_compare "${version}" "${best}")" == 1 ]]; then
      best="${version}"
      best_date="$(printf '%s' "${line}" | sed -nE 's/^## \[[^]]*\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})[ \t]*\r?$/\1/p')"
    fi
  done < <(grep '^## \[' -- "${changelog}")
  if ! ${own} && [[ -n "${best_date}" ]]; then
    replace_in_bodies "<old_date>date unknown</old_date>" "<old_date>${best_date}</old_date>"
    replace_in_bodies "from ${old} (date unknown)" "from ${old} (${best_date})"
  fi
fi
exit "${status}"
