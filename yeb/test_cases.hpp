// File: yeb/test_cases.hpp
//
// Every case of yeb's tests, defined in the <module>_test.cpp beside its
// module and listed in the case table of yeb_test_main.cpp.

#pragma once

namespace yeb::test {

void atomic_file_failure_leaves_target_and_folder_as_they_were();
void atomic_file_readers_never_see_a_torn_file();
void changelog_dates_are_taken_only_when_well_formed();
void changelog_step_count_covers_old_exclusive_to_new_inclusive();
void home_lock_admits_one_holder_at_a_time();
void hook_idle_announcement_ends_before_the_echo_commune_step();
void hook_idle_announces_a_downgrade_then_upgrade_again();
void hook_idle_concurrent_runs_on_one_spool_both_succeed();
void hook_idle_endless_input_is_cut_off();
void hook_idle_guards_leave_everything_untouched();
void hook_idle_sentinel_state_decides_between_silence_and_announcement();
void hook_idle_silent_run_starts_a_live_companion_only();
void hook_idle_trouble_is_one_stderr_line_and_exit_zero();
void hook_idle_without_override_runs_at_the_built_in_version();
void payload_parse_takes_session_and_stop_hook_flag();
void payload_read_stops_past_the_limit();
void perch_lookup_matches_session_id_in_info_json();
void print_canonical_block_reason_for_reference();
void semver_parse_accepts_valid_forms();
void semver_parse_rejects_invalid_forms();
void semver_precedence_orders_versions();
void sentinel_leftovers_of_a_killed_run_are_settled_by_the_receipt();
void sentinel_read_classifies_every_state();
void sentinel_write_replaces_the_whole_record_compactly();
void spool_concurrent_enqueues_all_succeed();
void spool_enqueue_creates_the_table_and_keeps_bodies_verbatim();
void spool_enqueue_reports_an_unusable_database();
void version_changelog_block_holds_required_pieces_and_no_placeholders();
void version_changelog_block_matches_reference_file();
void version_changelog_substituted_values_are_not_scanned_again();
void version_remind_creates_a_missing_data_home();
void version_remind_records_only_semantic_versions();
void version_remind_wins_over_a_killed_runs_staged_record();

}  // namespace yeb::test
