#!/usr/bin/env bash
# Fault: an equal sentinel is rewritten with other spacing.
# must-fail: sentinel_equal_no_emit assertion `left == right` failed: sentinel must be unchanged\n  left: "{\"version\":\"1.10.10\"}"\n right: "{\"version\": \"1.10.10\"}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
current="{\"version\":\"${VOR_OVERRIDE_PKG_VERSION:-}\"}"
if [[ "${subcommand}" == hook-idle && "${before}" == "${current}" ]]; then
  printf '{"version": "%s"}' "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
exit "${status}"
