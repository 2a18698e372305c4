#!/usr/bin/env bash
# Fault: without a perch the message goes to a perch of yeb's own making.
# must-fail: no_perch_skips_emission no-perch case must not create any version-change spool row (found one at
# must-fail: no_perch_skips_emission /yebery/ghost)\n  left: 1\n right: 0
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -e "${home}/yebery" ]] && had_yebery=yes || had_yebery=no
run_real "$@"
if [[ "${subcommand}" == hook-idle && "${had_yebery}" == no ]]; then
  mkdir -p -- "${home}/yebery/ghost"
  "${yeb_home}" spool create "${home}/yebery/ghost/spool.db" \
    "<vor-version-changelog>queued without a perch</vor-version-changelog>"
fi
exit "${status}"
