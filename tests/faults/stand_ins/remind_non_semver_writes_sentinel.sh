#!/usr/bin/env bash
# Fault: version-remind records a version it has just rejected.
# must-fail: version_remind_non_semver_exits_1 sentinel must not be written on validation failure
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && $# -ge 2 && "${status}" != 0 ]]; then
  printf '{"version":"%s"}' "$2" > "${sentinel}"
fi
exit "${status}"
