#!/usr/bin/env bash
# Fault: version-remind checks its argument with a loose pattern (digits,
# dots, then anything after a hyphen or plus), so 01.10.9, 1.10.9-rc..1 or
# 1.0.0-01 are accepted and recorded, though they are no semantic versions.
# must-fail: property_version_remind_runs_match_the_model rule exit-status broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
loose='^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$'
if [[ "${subcommand}" == version-remind && $# == 2 && "$2" =~ ${loose} ]] && ! is_semver "$2"; then
  printf '{"version":"%s"}' "$2" >"${sentinel}"
  exit 0
fi
run_real "$@"
exit "${status}"
