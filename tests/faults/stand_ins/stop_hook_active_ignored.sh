#!/usr/bin/env bash
# Fault: stop_hook_active in the payload is not looked at.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  payload="$(cat)"
  run_real "$@" < <(printf '%s' "${payload//,\"stop_hook_active\":true/}")
else
  run_real "$@"
fi
exit "${status}"
