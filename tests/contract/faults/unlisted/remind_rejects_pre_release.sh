#!/usr/bin/env bash
# Fault: version-remind accepts only MAJOR.MINOR.PATCH, so a valid version
# with a pre-release or build metadata (1.11.0-rc.1, 1.10.9+build.5) is
# refused as not semver.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 && ! "$2" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] &&
  is_semver "$2"; then
  printf 'error: version-remind: "%s" is not a semantic version (semver)\n' "$2" >&2
  exit 1
fi
run_real "$@"
exit "${status}"
