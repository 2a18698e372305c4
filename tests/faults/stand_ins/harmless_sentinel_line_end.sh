#!/usr/bin/env bash
# Harmless: a line end after a sentinel record that yeb wrote.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text)"
run_real "$@"
if [[ "${status}" == 0 && -f "${sentinel}" && "$(sentinel_text)" != "${before}" ]]; then
  printf '\n' >> "${sentinel}"
fi
exit "${status}"
