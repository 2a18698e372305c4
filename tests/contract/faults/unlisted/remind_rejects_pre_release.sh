#!/usr/bin/env bash
# Fault: version-remind accepts only MAJOR.MINOR.PATCH, so a valid version
# with a pre-release or build metadata (1.11.0-rc.1, 1.10.9+build.5) is
# refused as not semver.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule remind-record broken
# must-fail: property_version_remind_runs_match_the_model rule exit-status broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 && ! "$2" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] &&
  is_semver "$2"; then
  printf 'error: version-remind: "%s" is not a semantic version (semver)\n' "$2" >&2
  exit 1
fi
run_real "$@"
exit "${status}"
