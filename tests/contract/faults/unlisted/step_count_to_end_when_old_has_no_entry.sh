#!/usr/bin/env bash
# Fault: the step count is the distance between the headings of the two
# versions; when the old version has no heading (an internal build, a
# trimmed changelog) it counts every entry from the new one to the end.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule step-count broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${old}" && "$(total_rows)" != "${rows}" ]]; then
  new_line="$(heading_line "${running}")"
  if [[ -n "${new_line}" && -z "$(heading_line "${old}")" ]]; then
    set_step_count "$(tail -n "+${new_line}" -- "${changelog}" | grep -c '^## \[')"
  fi
fi
exit "${status}"
