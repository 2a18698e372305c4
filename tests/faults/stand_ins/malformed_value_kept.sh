#!/usr/bin/env bash
# shellcheck disable=SC2016 # $(echo pwned) is the bad value, not a command
# Fault: the rewrite of a malformed sentinel keeps the bad value beside the new one.
# must-fail: malformed_sentinel_treated_as_first_install rewritten sentinel must not retain garbage; got: {"version":"1.10.10","previous":"$(echo pwned)"}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${before}" == *'$(echo pwned)'* ]]; then
  printf '{"version":"%s","previous":"$(echo pwned)"}' \
    "${VOR_OVERRIDE_PKG_VERSION}" > "${sentinel}"
fi
exit "${status}"
