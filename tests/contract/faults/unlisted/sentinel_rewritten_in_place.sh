#!/usr/bin/env bash
# Kind: time.
# Fault: the sentinel is rewritten in place (opened with O_TRUNC, then
# written) rather than written beside it and renamed, since a file of a few
# bytes "cannot be half written". Until the write lands, anyone reading it
# finds an empty file, which is no record; a run killed in between leaves it
# empty, so a version set by version-remind is lost and the next hook-idle
# takes the file for a first install.
# must-fail: property_observers_see_whole_files_during_runs rule whole-sentinel broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(sentinel_text; printf x)"
run_real "$@"
if [[ -n "${home}" && -d "${home}" && -f "${sentinel}" ]]; then
  after="$(sentinel_text; printf x)"
  if [[ "${after}" != "${before}" ]]; then
    (
      flock 8
      : >"${sentinel}"
      sleep 0.3
      printf '%s' "${after%x}" >>"${sentinel}"
    ) 8<"${home}"
  fi
fi
exit "${status}"
