#!/usr/bin/env bash
# Fault: a first install greets on stdout.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${sentinel}" ]] && had_sentinel=yes || had_sentinel=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_sentinel}" == no ]]; then
  echo "yeb: welcome, first run recorded"
fi
exit "${status}"
