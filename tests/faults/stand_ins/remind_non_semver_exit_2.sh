#!/usr/bin/env bash
# Fault: version-remind rejects a version that is not semver with exit code 2.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && "${status}" == 1 ]]; then exit 2; fi
exit "${status}"
