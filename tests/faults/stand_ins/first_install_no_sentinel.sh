#!/usr/bin/env bash
# Fault: a first install records nothing.
# must-fail: first_install_silent_writes_sentinel sentinel must be created; perch dir exists? stderr=
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${sentinel}" ]] && had_sentinel=yes || had_sentinel=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_sentinel}" == no ]]; then
  rm -f -- "${sentinel}"
fi
exit "${status}"
