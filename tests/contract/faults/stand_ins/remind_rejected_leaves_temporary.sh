#!/usr/bin/env bash
# Fault: a rejected version-remind leaves its temporary file in the data
# home.
# must-fail: rejected_version_remind_leaves_nothing_at_the_sentinel_path a rejected version-remind "not-a-version" must add nothing to the data home; it now holds [.last-seen-version.json.tmp]
# must-fail: rejected_version_remind_keeps_the_old_record_byte_for_byte a rejected version-remind "not-a-version" must add nothing to the data home; it now holds [.last-seen-version.json.tmp, last-seen-version.json]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && "${status}" != 0 ]]; then
  printf '{"vers' >"${home}/.last-seen-version.json.tmp"
fi
exit "${status}"
