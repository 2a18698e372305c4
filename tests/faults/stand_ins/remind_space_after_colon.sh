#!/usr/bin/env bash
# Fault: version-remind records the version with a space after the colon.
# must-fail: version_remind_rollback_round_trip sentinel rolled back to 1.10.9; got: {"version": "1.10.9"}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && $# -ge 2 && "${status}" == 0 ]]; then
  printf '{"version": "%s"}' "$2" > "${sentinel}"
fi
exit "${status}"
