#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: version-remind tries the data home's lock once, without waiting,
# and when a hook-idle run holds it, it gives up quietly and exits 0, "the
# hook will record the version anyway". The version asked for is never
# recorded, and the command says it succeeded.
# must-fail: property_commands_held_at_a_point_settle_as_one_order rule one-order broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && -n "${home}" && -d "${home}" ]] && (($# == 2)) && is_semver "$2"; then
  if ! flock -n "${home}" true; then
    exit 0
  fi
fi
run_real "$@"
exit "${status}"
