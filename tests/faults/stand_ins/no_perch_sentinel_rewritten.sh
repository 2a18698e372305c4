#!/usr/bin/env bash
# Fault: without a perch the sentinel is still rewritten.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${home}/yebery" ]] && had_yebery=yes || had_yebery=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_yebery}" == no ]]; then
  printf '{"version":"%s"}' "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
exit "${status}"
