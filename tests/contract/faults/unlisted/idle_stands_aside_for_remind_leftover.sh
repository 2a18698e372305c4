#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: hook-idle looks for a version-remind's temporary record in the data
# home before it takes the lock, and when it finds one it stays silent and
# records nothing ("a reminder is being written; let the user's version
# win"). A version-remind killed midway (the terminal closed, ^C) leaves its
# temporary file behind, and from then on every idle run stands aside: no
# upgrade is announced again until the next version-remind clears it.
# must-fail: property_runs_killed_at_write_calls_announce_once rule sentinel-after broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == hook-idle ]] &&
  compgen -G "${home}/.last-seen-version.json.tmp-*" >/dev/null; then
  exit 0
fi
run_real "$@"
exit "${status}"
