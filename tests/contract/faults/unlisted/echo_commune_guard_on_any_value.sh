#!/usr/bin/env bash
# Fault: the echo-commune guard asks whether YEB_ECHO_COMMUNE is set, not
# whether it is "1", so a host that exports YEB_ECHO_COMMUNE=0 (or empty)
# silences every announcement.
# must-fail: property_hook_idle_runs_match_the_model rule first-install broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle && -n "${YEB_ECHO_COMMUNE+set}" ]]; then
  exit 0
fi
run_real "$@"
exit "${status}"
