#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: version-remind writes its record without first settling what a
# killed hook-idle run left, as if settling were hook-idle's business. A
# staged record whose message was queued is then installed by the next
# hook-idle over the version reminded in between: the user's roll-back is
# silently undone.
# must-fail: property_runs_killed_at_write_calls_announce_once rule reminded-version broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && -n "${home}" && -d "${home}" ]]; then
  aside="$(mktemp -d)"
  trap 'rm -rf -- "${aside}"' EXIT
  (
    flock 8
    for staged in "${home}"/.last-seen-version.json.staged-*; do
      [[ ! -f "${staged}" ]] || mv -- "${staged}" "${aside}/"
    done
  ) 8<"${home}"
  run_real "$@"
  for staged in "${aside}"/.last-seen-version.json.staged-*; do
    [[ ! -f "${staged}" ]] || mv -- "${staged}" "${home}/"
  done
  exit "${status}"
fi
run_real "$@"
exit "${status}"
