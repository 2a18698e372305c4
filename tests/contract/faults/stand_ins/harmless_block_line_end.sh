#!/usr/bin/env bash
# Harmless: the block ends with a line end.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "</vor-version-changelog>" $'</vor-version-changelog>\n'
fi
exit "${status}"
