#!/usr/bin/env bash
# Fault: version-remind without its argument succeeds.
# must-fail: version_remind_missing_arg_exits_nonzero must be refused by the argument parser with a non-zero exit; got: ExitStatus(ExitStatus(0))
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && $# -lt 2 ]]; then exit 0; fi
exit "${status}"
