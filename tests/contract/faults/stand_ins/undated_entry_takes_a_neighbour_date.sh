#!/usr/bin/env bash
# Fault: an entry without a date shows the first date the changelog has.
# must-fail: release_dates_come_from_the_old_and_new_entries the entry 1.10.10 has no date, yet the block gives it the date of another entry (a new entry without a date): "<new_date>2026-05-15</new_date>"; got:
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
# also-fails: property_hook_idle_reads_only_where_pointed rule release-date broken
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
run_real "$@"
if [[ "${subcommand}" == hook-idle && -f "${changelog}" ]]; then
  first="$(sed -n 's/^## \[[^]]*\] - \([0-9-]\{10\}\).*/\1/p;T;q' "${changelog}")"
  if [[ -n "${first}" ]]; then
    replace_in_bodies "<new_date>date unknown</new_date>" "<new_date>${first}</new_date>"
    replace_in_bodies "<old_date>date unknown</old_date>" "<old_date>${first}</old_date>"
  fi
fi
exit "${status}"
