#!/usr/bin/env bash
# Harmless: a plain file and a perch folder without spool under yebery.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  mkdir -p -- "${home}/yebery/stray-perch"
  : > "${home}/yebery/stray-file"
fi
exit "${status}"
