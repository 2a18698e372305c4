#!/usr/bin/env bash
# Fault: stop_hook_active in the payload is not looked at.
# must-fail: stop_hook_active_skips_emission assertion `left == right` failed: stop_hook_active must short-circuit before spool enqueue (Pitfall 4)\n  left: 1\n right: 0
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  payload="$(cat)"
  run_real "$@" < <(printf '%s' "${payload//,\"stop_hook_active\":true/}")
else
  run_real "$@"
fi
exit "${status}"
