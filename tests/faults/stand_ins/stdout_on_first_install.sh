#!/usr/bin/env bash
# Fault: a first install greets on stdout.
# must-fail: first_install_silent_writes_sentinel first-install must produce empty stdout (hotfix-260517-6om); got stdout: yeb: welcome, first run recorded
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${sentinel}" ]] && had_sentinel=yes || had_sentinel=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_sentinel}" == no ]]; then
  echo "yeb: welcome, first run recorded"
fi
exit "${status}"
