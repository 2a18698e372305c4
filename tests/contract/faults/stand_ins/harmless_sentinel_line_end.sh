#!/usr/bin/env bash
# Harmless: a sentinel that yeb rewrote ends with a line end.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text; printf x)"
run_real "$@"
after="$(sentinel_text; printf x)"
if [[ -f "${sentinel}" && "${before}" != "${after}" ]]; then
  printf '\n' >>"${sentinel}"
fi
exit "${status}"
