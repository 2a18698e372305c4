#!/usr/bin/env bash
# Kind: sizes.
# Fault: a version is copied into a 256-byte buffer before it is checked, so
# a version longer than that (long pre-release or build identifiers, which
# the grammar allows and the record's 64 KiB limit admits) overflows it and
# yeb dies of SIGSEGV: version-remind records nothing, and hook-idle with
# such a running version (copied as it starts) never finishes its run.
# must-fail: property_hook_idle_runs_match_the_model rule exit-status broken: the run must exit 0; got ExitStatus(Signal(11))
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
long=false
if [[ "${subcommand}" == version-remind ]] && (($# >= 2)) && ((${#2} > 255)); then
  long=true
elif [[ "${subcommand}" == hook-idle ]] && ((${#running} > 255)); then
  long=true
fi
if ${long}; then
  die_by_signal SEGV
fi
run_real "$@"
exit "${status}"
