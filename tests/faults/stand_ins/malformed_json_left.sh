#!/usr/bin/env bash
# Fault: a sentinel that is not JSON is left as it was.
# must-fail: malformed_sentinel_treated_as_first_install sentinel must be silently rewritten to current version; got: not-json-at-all-just-garbage
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${before}" == not-json-* ]]; then
  printf '%s' "${before}" > "${sentinel}"
fi
exit "${status}"
