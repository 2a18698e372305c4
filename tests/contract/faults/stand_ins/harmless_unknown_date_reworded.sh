#!/usr/bin/env bash
# Harmless: an entry without a date is shown in other words.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "date unknown" "not dated"
fi
exit "${status}"
