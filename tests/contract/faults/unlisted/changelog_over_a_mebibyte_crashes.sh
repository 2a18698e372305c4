#!/usr/bin/env bash
# Fault: the headings are found with one std::regex search over the whole
# changelog, whose recursion overflows the stack on a changelog of more
# than a mebibyte: yeb dies of SIGSEGV before it queues anything.
# must-fail: property_inputs_past_reader_shortcuts_match_the_model rule exit-status broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "${subcommand}" == hook-idle ]]; then
  read_payload
  old="$(recorded_version)"
  if [[ -f "${changelog}" ]] && (($(stat -c %s -- "${changelog}") > 1048576)) &&
    is_semver "${old}" && is_semver "${running}" &&
    [[ "$(semver_compare "${old}" "${running}")" == -1 ]] && reaches_sentinel; then
    die_by_signal SEGV
  fi
  run_real_with_payload "${payload}" "$@"
  exit "${status}"
fi
run_real "$@"
exit "${status}"
