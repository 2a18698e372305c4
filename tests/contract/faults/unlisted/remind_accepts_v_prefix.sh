#!/usr/bin/env bash
# Fault: version-remind drops a leading "v" to validate its argument but
# records the argument as given, so "v1.10.9" is accepted and the record it
# leaves is one hook-idle cannot read.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule remind-refused broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 && "$2" == [vV]* ]] && is_semver "${2:1}"; then
  printf '{"version":"%s"}' "$2" >"${sentinel}"
  exit 0
fi
run_real "$@"
exit "${status}"
