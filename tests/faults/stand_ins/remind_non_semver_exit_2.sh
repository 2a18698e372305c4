#!/usr/bin/env bash
# Fault: version-remind rejects a version that is not semver with exit code 2.
# must-fail: version_remind_non_semver_exits_1 assertion `left == right` failed: non-semver arg must exit 1; stderr=
# must-fail: version_remind_non_semver_exits_1 \n  left: 2\n right: 1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && "${status}" == 1 ]]; then exit 2; fi
exit "${status}"
