#!/usr/bin/env bash
# Harmless: runs are serialized by a lock on a file of their own in the data
# home, .yeb.lock, which stays there between runs, as lock files do.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -d "${home}" ]]; then
  exec 7>>"${home}/.yeb.lock"
  flock 7
fi
run_real "$@"
exit "${status}"
