#!/usr/bin/env bash
# Fault: a first install exits with 1.
# must-fail: first_install_silent_writes_sentinel exit non-zero: ExitStatus(ExitStatus(1)) stderr=yeb: no sentinel
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${sentinel}" ]] && had_sentinel=yes || had_sentinel=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_sentinel}" == no ]]; then
  echo "yeb: no sentinel" >&2
  exit 1
fi
exit "${status}"
