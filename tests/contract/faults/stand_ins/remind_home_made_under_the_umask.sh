#!/usr/bin/env bash
# Fault: version-remind makes a missing data home with mkdir -p, whose modes
# follow the user's umask, before yeb's own code runs: under a permissive
# umask the home is open to other users, and every later run refuses it.
# must-fail: property_first_runs_on_a_machine_leave_a_usable_home rule made-folder-mode broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && ! -e "${home}" ]]; then
  mkdir -p -- "${home}"
fi
run_real "$@"
exit "${status}"
