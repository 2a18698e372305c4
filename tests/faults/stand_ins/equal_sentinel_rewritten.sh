#!/usr/bin/env bash
# Fault: an equal sentinel is rewritten with other spacing.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
current="{\"version\":\"${VOR_OVERRIDE_PKG_VERSION:-}\"}"
if [[ "${subcommand}" == hook-idle && "${before}" == "${current}" ]]; then
  printf '{"version": "%s"}' "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
exit "${status}"
