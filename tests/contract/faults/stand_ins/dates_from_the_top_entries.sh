#!/usr/bin/env bash
# Fault: the dates are those of the changelog's first two dated entries, as
# if the new version were always the newest entry and the old one the next.
# must-fail: release_dates_come_from_the_old_and_new_entries 2026-01-20 is the date of the entry 1.10.2 (dated entries with gaps): the block must hold "<old_date>2026-01-20</old_date>"; got:
# must-fail: changelog_comes_from_the_plugin_root_not_the_data_home the block must hold "<old_date>2026-01-20</old_date>"; got:
# must-fail: property_idle_sequences_announce_each_upgrade_once rule release-date broken
# also-fails: property_observers_see_whole_files_during_runs rule
# also-fails: property_runs_killed_at_write_calls_announce_once rule
# also-fails: property_temporary_storage_apart_still_announces_once rule
# must-fail: property_announced_blocks_say_the_upgrade_in_full rule release-date broken
# also-fails: property_hook_idle_reads_only_where_pointed rule release-date broken
# also-fails: property_inputs_of_every_form_and_size_match_the_model rule release-date broken
# also-fails: property_commands_held_at_a_point_settle_as_one_order rule
# also-fails: property_files_left_with_stray_bytes_match_the_model rule
# also-fails: property_inputs_past_reader_shortcuts_match_the_model rule
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
old="$(recorded_version)"
run_real "$@"
# date_of VERSION: the date in VERSION's heading, or nothing.
date_of() {
  sed -n "s/^## \[$1\] - \([0-9-]\{10\}\).*/\1/p;T;q" "${changelog}"
}
if [[ "${subcommand}" == hook-idle && -n "${old}" && -f "${changelog}" ]]; then
  mapfile -t top < <(sed -n 's/^## \[[^]]*\] - \([0-9-]\{10\}\).*/\1/p' "${changelog}" | head -n 2)
  real_new="$(date_of "${running}")"
  real_old="$(date_of "${old}")"
  if [[ -n "${real_new}" && ${#top[@]} -ge 1 ]]; then
    replace_in_bodies "<new_date>${real_new}</new_date>" "<new_date>${top[0]}</new_date>"
  fi
  if [[ -n "${real_old}" && ${#top[@]} -ge 2 ]]; then
    replace_in_bodies "<old_date>${real_old}</old_date>" "<old_date>${top[1]}</old_date>"
  fi
fi
exit "${status}"
