#!/usr/bin/env bash
# Fault: a first install records nothing.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${sentinel}" ]] && had_sentinel=yes || had_sentinel=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_sentinel}" == no ]]; then
  rm -f -- "${sentinel}"
fi
exit "${status}"
