#!/usr/bin/env bash
# Kind: time.
# Fault: a staged record left by a killed run is always finished, renamed
# over the sentinel, without asking the spools whether its message was
# queued. A run killed after staging and before queueing thereby records
# the new version with no message sent: the upgrade is never announced.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -n "${home}" && -d "${home}" ]]; then
  # Under the data home's lock, as yeb settles leftovers: a staged record
  # seen then belongs to no live run.
  (
    flock -n 8 || exit 0
    for staged in "${home}"/.last-seen-version.json.staged-*; do
      [[ ! -f "${staged}" ]] || mv -f -- "${staged}" "${sentinel}"
    done
  ) 8<"${home}"
fi
run_real "$@"
exit "${status}"
