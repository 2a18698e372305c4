#!/usr/bin/env bash
# Fault: five steps are counted as fifteen.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "<step_count>5</step_count>" "<step_count>15</step_count>"
fi
exit "${status}"
