#!/usr/bin/env bash
# Fault: hook-idle makes a missing data home for the runs to come, with
# mkdir -p and the user's umask: the folder is not the user's private one,
# and under a permissive umask later runs refuse it and the news is lost.
# must-fail: property_first_runs_on_a_machine_leave_a_usable_home rule made-folder-mode broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && ! -e "${home}" ]]; then
  mkdir -p -- "${home}"
fi
run_real "$@"
exit "${status}"
