#!/usr/bin/env bash
# Harmless: the rejection names SemVer in capitals.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# -ge 2 ]]; then
  run_real "$@" 2>/dev/null
  if [[ "${status}" != 0 ]]; then
    echo "error: $2 is not a SemVer version (expected MAJOR.MINOR.PATCH)" >&2
  fi
else
  run_real "$@"
fi
exit "${status}"
