#!/usr/bin/env bash
# Fault: a version whose entry gives no date (or that has no entry) is shown
# as released on the day of the run.
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  edit_bodies "s/date unknown/$(date -u +%F)/g"
fi
exit "${status}"
