#!/usr/bin/env bash
# Fault: version-remind makes a missing data home with one mkdir, not its
# parents: on a machine where the folder above the home is not yet made
# either, the reminder fails and nothing is recorded.
# must-fail: property_first_runs_on_a_machine_leave_a_usable_home rule remind-recorded broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && ! -e "${home}" ]]; then
  if ! mkdir -m 700 -- "${home}" 2>/dev/null; then
    printf 'yeb: cannot make the data home %s\n' "${home}" >&2
    exit 1
  fi
fi
run_real "$@"
exit "${status}"
