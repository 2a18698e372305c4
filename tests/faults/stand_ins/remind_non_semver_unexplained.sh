#!/usr/bin/env bash
# Fault: version-remind rejects a version without naming semver.
# must-fail: version_remind_non_semver_exits_1 stderr must mention `semver`; got: error: bad version: not-a-version
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# -ge 2 ]]; then
  run_real "$@" 2>/dev/null
  if [[ "${status}" != 0 ]]; then echo "error: bad version: $2" >&2; fi
else
  run_real "$@"
fi
exit "${status}"
