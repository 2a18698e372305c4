#!/usr/bin/env bash
# Fault: the step count is the number of headings from the new version's
# down to the old one's, so a changelog kept oldest first gives a negative
# distance, floored to one step.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
rows="$(total_rows)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -n "${old}" && "$(total_rows)" != "${rows}" ]]; then
  new_line="$(heading_line "${running}")"
  old_line="$(heading_line "${old}")"
  if [[ -n "${new_line}" && -n "${old_line}" ]] && ((old_line < new_line)); then
    set_step_count 1
  fi
fi
exit "${status}"
