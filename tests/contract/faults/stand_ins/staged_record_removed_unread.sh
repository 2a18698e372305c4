#!/usr/bin/env bash
# Fault: records staged beside the sentinel are removed as stale (under the
# data home's lock, so never one of a run in progress) before the run looks
# at them. A run killed after it queued its message and before it put its
# staged record in place leaves one; the next run removes it, finds the old
# record and announces the upgrade again.
# must-fail: property_runs_killed_at_write_calls_announce_once rule announced-once broken: over the killed run and the later one the upgrade must be queued exactly once; 2 version-change row(s) were
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
leftovers=()
for leftover in "${home}"/.last-seen-version.json.staged-*; do
  if [[ -e "${leftover}" ]]; then leftovers+=("${leftover}"); fi
done
if ((${#leftovers[@]} > 0)); then
  flock -w 10 "${home}" rm -f -- "${leftovers[@]}"
fi
run_real "$@"
exit "${status}"
