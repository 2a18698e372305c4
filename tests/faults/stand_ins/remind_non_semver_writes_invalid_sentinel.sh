#!/usr/bin/env bash
# Fault: version-remind leaves a sentinel that is not UTF-8 after rejecting
# a version; read back as text it looks absent, but it is there.
# must-fail: version_remind_non_semver_exits_1 sentinel must not be written on validation failure
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && $# -ge 2 && "${status}" != 0 ]]; then
  printf '{"version":"\xff\xfe"}' > "${sentinel}"
fi
exit "${status}"
