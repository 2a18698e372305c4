#!/usr/bin/env bash
# Kind: the block in full.
# Fault: the step count is the number of headings between the two versions,
# not the number of releases: a version whose heading appears twice (a
# merge that kept both sides of a conflict, an entry continued under a
# second heading) counts twice, in the tag and in the sentence.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule step-count broken
source "${BASH_SOURCE[0]%/*}/common.sh"
# shellcheck source=newest_block.bash
source "${BASH_SOURCE[0]%/*}/newest_block.bash"
if [[ "${subcommand}" != hook-idle ]]; then
  run_real "$@"
  exit "${status}"
fi
rows="$(total_rows)"
run_real "$@"
if [[ "$(total_rows)" != "${rows}" && -f "${changelog}" ]]; then
  old="$(newest_block_tag old)"
  new="$(newest_block_tag new)"
  shown="$(newest_block_tag step_count)"
  extra=0
  # Only the versions with more than one heading change the count.
  while read -r times version; do
    if is_semver "${version}" && is_semver "${old}" && is_semver "${new}" &&
      [[ "$(semver_compare "${old}" "${version}")" == -1 &&
      "$(semver_compare "${version}" "${new}")" != 1 ]]; then
      extra=$((extra + times - 1))
    fi
  done < <(tr '\r' '\n' <"${changelog}" | sed -n 's/^## \[\([^]]*\)\].*/\1/p' |
    LC_ALL=C sort | uniq -cd)
  if [[ "${shown}" =~ ^[0-9]+$ ]] && ((extra > 0)); then
    set_step_count $((shown + extra))
  fi
fi
exit "${status}"
