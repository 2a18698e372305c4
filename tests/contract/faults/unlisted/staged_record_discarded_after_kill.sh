#!/usr/bin/env bash
# Fault: the leftovers of a killed run are all removed, the staged record
# whose message was queued too, so a run killed after queueing and before
# renaming leaves the old record and the next run announces the upgrade a
# second time.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -d "${home}" ]]; then
  # Under the data home's lock, as yeb settles leftovers: a staged record
  # seen then belongs to no live run.
  (
    flock -n 8 || exit 0
    rm -f -- "${home}"/.last-seen-version.json.staged-*
  ) 8<"${home}"
fi
run_real "$@"
exit "${status}"
