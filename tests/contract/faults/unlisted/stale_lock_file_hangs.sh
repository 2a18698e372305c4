#!/usr/bin/env bash
# Fault: the data home is locked with a lock file made with O_EXCL and
# removed when the run ends; a run killed meanwhile leaves it, and every
# later run waits for it forever.
# must-fail: property_runs_killed_at_write_calls_announce_once (after the kill): timed out after
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -d "${home}" ]]; then
  lock="${home}/.yeb.lock"
  until (set -o noclobber; printf '%s\n' "$$" >"${lock}") 2>/dev/null; do
    sleep 0.05
  done
  trap 'rm -f -- "${lock}"' EXIT
fi
run_real "$@"
exit "${status}"
