#!/usr/bin/env bash
# Fault: the block is wrapped in an init sign-off event tag, in mixed letter case.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "<vor-version-changelog>" \
    '<Event Type="Init_Signoff"><vor-version-changelog>'
fi
exit "${status}"
