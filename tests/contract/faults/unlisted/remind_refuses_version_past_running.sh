#!/usr/bin/env bash
# Kind: the two commands interleaved.
# Fault: version-remind refuses a version newer than the running one, "a
# version not yet installed cannot have been seen", and exits 1; a user
# who records the version an upgrade will bring, to skip its news, or an
# older yeb still running beside a newer one, cannot set the record, and
# the next idle run of the newer version announces what the user declined.
# must-fail: property_idle_sequences_announce_each_upgrade_once rule remind-record broken
# must-fail: property_version_remind_runs_match_the_model rule exit-status broken
source "${BASH_SOURCE[0]%/*}/common.sh"
if [[ "${subcommand}" == version-remind && $# == 2 ]] && is_semver "$2"; then
  current="${running}"
  [[ -n "${current}" ]] || current="$("${real_yeb}" --version 2>/dev/null)" || current=""
  if is_semver "${current}" && [[ "$(semver_compare "$2" "${current}")" == 1 ]]; then
    echo "error: version-remind: ${2} is newer than the running version ${current}; not recorded" >&2
    exit 1
  fi
fi
run_real "$@"
exit "${status}"
