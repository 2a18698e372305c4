#!/usr/bin/env bash
# Fault: a rejected version-remind leaves junk bytes (not UTF-8) as the
# sentinel, which a reader of text takes for no sentinel at all.
# must-fail: rejected_version_remind_leaves_nothing_at_the_sentinel_path a rejected version-remind "not-a-version" must leave nothing at
# must-fail: rejected_version_remind_leaves_nothing_at_the_sentinel_path found a file of 2 bytes: ff fe
# must-fail: rejected_version_remind_keeps_the_old_record_byte_for_byte version-remind rejected "not-a-version": the sentinel must keep its record
# must-fail: rejected_version_remind_keeps_the_old_record_byte_for_byte byte for byte; it is a file of 2 bytes: ff fe
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == version-remind && "${status}" != 0 ]]; then
  printf '\xff\xfe' >"${sentinel}"
fi
exit "${status}"
