#!/usr/bin/env bash
# Fault: version-remind without its argument prints its usage on stdout only.
# must-fail: version_remind_missing_arg_exits_nonzero the argument parser must write its usage or error text to stderr
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# -lt 2 ]]; then
  run_real "$@" 2>&1
else
  run_real "$@"
fi
exit "${status}"
