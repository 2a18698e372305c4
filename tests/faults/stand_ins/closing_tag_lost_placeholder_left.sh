#!/usr/bin/env bash
# Fault: the closing tag is replaced by the placeholder {old}.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "</vor-version-changelog>" "{old}"
fi
exit "${status}"
