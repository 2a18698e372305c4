// yeb_test: yeb's unit and end-to-end tests on the project's harness.

#include <algorithm>
#include <array>
#include <span>

#include "harness/case.hpp"
#include "yeb/test_cases.hpp"

namespace {

using harness::CaseDescriptor;

template <auto Body>
constexpr CaseDescriptor make_case(std::string_view name,
                                   bool ignored = false) {
  return CaseDescriptor{
      .name = name, .ignored = ignored, .procedure = &harness::adapt<Body>};
}

// Kept sorted by name, which the static_assert below holds.
constexpr std::array CaseTable{
    make_case<
        &yeb::test::atomic_file_failure_leaves_target_and_folder_as_they_were>(
        "atomic_file_failure_leaves_target_and_folder_as_they_were"),
    make_case<&yeb::test::atomic_file_readers_never_see_a_torn_file>(
        "atomic_file_readers_never_see_a_torn_file"),
    make_case<&yeb::test::changelog_dates_are_taken_only_when_well_formed>(
        "changelog_dates_are_taken_only_when_well_formed"),
    make_case<
        &yeb::test::changelog_step_count_covers_old_exclusive_to_new_inclusive>(
        "changelog_step_count_covers_old_exclusive_to_new_inclusive"),
    make_case<&yeb::test::home_lock_admits_one_holder_at_a_time>(
        "home_lock_admits_one_holder_at_a_time"),
    make_case<
        &yeb::test::hook_idle_announcement_ends_before_the_echo_commune_step>(
        "hook_idle_announcement_ends_before_the_echo_commune_step"),
    make_case<&yeb::test::hook_idle_announces_a_downgrade_then_upgrade_again>(
        "hook_idle_announces_a_downgrade_then_upgrade_again"),
    make_case<&yeb::test::hook_idle_concurrent_runs_on_one_spool_both_succeed>(
        "hook_idle_concurrent_runs_on_one_spool_both_succeed"),
    make_case<&yeb::test::hook_idle_endless_input_is_cut_off>(
        "hook_idle_endless_input_is_cut_off"),
    make_case<&yeb::test::hook_idle_guards_leave_everything_untouched>(
        "hook_idle_guards_leave_everything_untouched"),
    make_case<
        &yeb::test::
            hook_idle_sentinel_state_decides_between_silence_and_announcement>(
        "hook_idle_sentinel_state_decides_between_silence_and_announcement"),
    make_case<&yeb::test::hook_idle_silent_run_starts_a_live_companion_only>(
        "hook_idle_silent_run_starts_a_live_companion_only"),
    make_case<&yeb::test::hook_idle_trouble_is_one_stderr_line_and_exit_zero>(
        "hook_idle_trouble_is_one_stderr_line_and_exit_zero"),
    make_case<
        &yeb::test::hook_idle_without_override_runs_at_the_built_in_version>(
        "hook_idle_without_override_runs_at_the_built_in_version"),
    make_case<&yeb::test::payload_parse_takes_session_and_stop_hook_flag>(
        "payload_parse_takes_session_and_stop_hook_flag"),
    make_case<&yeb::test::payload_read_stops_past_the_limit>(
        "payload_read_stops_past_the_limit"),
    make_case<&yeb::test::perch_lookup_matches_session_id_in_info_json>(
        "perch_lookup_matches_session_id_in_info_json"),
    make_case<&yeb::test::print_canonical_block_reason_for_reference>(
        "print_canonical_block_reason_for_reference", /*ignored=*/true),
    make_case<&yeb::test::semver_parse_accepts_valid_forms>(
        "semver_parse_accepts_valid_forms"),
    make_case<&yeb::test::semver_parse_rejects_invalid_forms>(
        "semver_parse_rejects_invalid_forms"),
    make_case<&yeb::test::semver_precedence_orders_versions>(
        "semver_precedence_orders_versions"),
    make_case<
        &yeb::test::
            sentinel_leftovers_of_a_killed_run_are_settled_by_the_receipt>(
        "sentinel_leftovers_of_a_killed_run_are_settled_by_the_receipt"),
    make_case<&yeb::test::sentinel_read_classifies_every_state>(
        "sentinel_read_classifies_every_state"),
    make_case<&yeb::test::sentinel_write_replaces_the_whole_record_compactly>(
        "sentinel_write_replaces_the_whole_record_compactly"),
    make_case<&yeb::test::spool_concurrent_enqueues_all_succeed>(
        "spool_concurrent_enqueues_all_succeed"),
    make_case<
        &yeb::test::spool_enqueue_creates_the_table_and_keeps_bodies_verbatim>(
        "spool_enqueue_creates_the_table_and_keeps_bodies_verbatim"),
    make_case<&yeb::test::spool_enqueue_reports_an_unusable_database>(
        "spool_enqueue_reports_an_unusable_database"),
    make_case<
        &yeb::test::
            version_changelog_block_holds_required_pieces_and_no_placeholders>(
        "version_changelog_block_holds_required_pieces_and_no_placeholders"),
    make_case<&yeb::test::version_changelog_block_matches_reference_file>(
        "version_changelog_block_matches_reference_file"),
    make_case<
        &yeb::test::version_changelog_substituted_values_are_not_scanned_again>(
        "version_changelog_substituted_values_are_not_scanned_again"),
    make_case<&yeb::test::version_remind_creates_a_missing_data_home>(
        "version_remind_creates_a_missing_data_home"),
    make_case<&yeb::test::version_remind_records_only_semantic_versions>(
        "version_remind_records_only_semantic_versions"),
    make_case<&yeb::test::version_remind_wins_over_a_killed_runs_staged_record>(
        "version_remind_wins_over_a_killed_runs_staged_record"),
};

constexpr bool sorted_by_name(std::span<const CaseDescriptor> cases) {
  return std::is_sorted(cases.begin(), cases.end(),
                        [](const CaseDescriptor& a, const CaseDescriptor& b) {
                          return a.name < b.name;
                        });
}
static_assert(sorted_by_name(CaseTable), "keep CaseTable sorted by name");

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, CaseTable);
}
