#!/usr/bin/env bash
# Fault: version-remind writes its argument first and validates afterwards;
# on a rejected argument it removes the file it wrote, and with it the record
# that was there before.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 ]] && ! is_semver "$2"; then
  run_real "$@"
  rm -f -- "${sentinel}"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
