#!/usr/bin/env bash
# Fault: without a perch the sentinel is still rewritten.
# must-fail: no_perch_skips_emission assertion `left == right` failed: sentinel must be unchanged when perch absent\n  left: "{\"version\":\"1.10.9\"}"\n right: "{\"version\":\"1.10.10\"}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${home}/yebery" ]] && had_yebery=yes || had_yebery=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_yebery}" == no ]]; then
  printf '{"version":"%s"}' "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
exit "${status}"
