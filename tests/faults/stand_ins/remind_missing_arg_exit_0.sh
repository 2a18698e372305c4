#!/usr/bin/env bash
# Fault: version-remind without its argument succeeds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && $# -lt 2 ]]; then exit 0; fi
exit "${status}"
