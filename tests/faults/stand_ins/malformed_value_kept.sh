#!/usr/bin/env bash
# Fault: the rewrite of a malformed sentinel keeps the bad value beside the new one.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${before}" == *'$(echo pwned)'* ]]; then
  printf '{"version":"%s","previous":"$(echo pwned)"}' \
    "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
exit "${status}"
