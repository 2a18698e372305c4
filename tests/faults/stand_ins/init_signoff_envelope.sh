#!/usr/bin/env bash
# Fault: the block is wrapped in an init sign-off event tag, in mixed letter case.
# must-fail: yeb_message_lands_on_self_perch_spool version-change body must not match INIT_SIGNOFF envelope shape:
# must-fail: yeb_message_lands_on_self_perch_spool <Event Type="Init_Signoff"><vor-version-changelog>
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle ]]; then
  replace_in_bodies "<vor-version-changelog>" \
    '<Event Type="Init_Signoff"><vor-version-changelog>'
fi
exit "${status}"
