// The tests of the suite's own modules, run by the project's harness.

#include <algorithm>
#include <array>
#include <string_view>

#include "harness/case.hpp"

namespace version_changelog {

void captured_bytes_keep_every_byte_in_order();
void captured_bytes_move_hands_over_and_clear_drops();
void child_process_child_starts_with_default_signals();
void child_process_environment_changes_per_variable();
void child_process_runs_capture_status_and_both_outputs();
void child_process_start_failure_fails_with_the_run_text();
void sandbox_env_guard_refused_change_fails_and_restores();
void sandbox_env_guard_restores_each_variable();
void sandbox_env_lock_holds_off_a_second_taker_until_released();
void sandbox_env_lock_poisoned_only_by_its_holders_failure();
void sandbox_fixture_failures_name_the_step_at_the_caller();
void sandbox_make_live_and_psyche_perches_writes_both_records();
void sandbox_make_perch_writes_the_exact_record();
void sandbox_read_sentinel_absent_when_unusable();
void sandbox_scratch_folder_is_private_and_removed();
void sandbox_sentinel_writes_replace_and_reads_return_the_raw_text();
void sandbox_write_changelog_writes_the_six_entries();
void spool_readers_find_the_newest_version_change();
void yeb_command_hook_idle_sets_the_sandbox_environment();
void yeb_command_locate_program_beside_the_executable();
void yeb_command_locate_yeb_fails_on_a_path_that_is_no_file();
void yeb_command_output_text_and_blankness();
void yeb_command_runs_through_the_target_runner();

namespace {

template <auto Body>
constexpr harness::CaseDescriptor unit_case(std::string_view name,
                                            std::string_view file) {
  return {.name = name,
          .source = {.file = file},
          .kind = harness::CaseKind::unit,
          .procedure = &harness::adapt<Body>};
}

constexpr std::string_view kCapturedBytes = "tests/captured_bytes_test.cpp";
constexpr std::string_view kChildProcess = "tests/child_process_test.cpp";
constexpr std::string_view kSandbox = "tests/sandbox_test.cpp";
constexpr std::string_view kSpool = "tests/spool_test.cpp";
constexpr std::string_view kYebCommand = "tests/yeb_command_test.cpp";

constexpr std::array kCases = {
    unit_case<captured_bytes_keep_every_byte_in_order>(
        "captured_bytes_keep_every_byte_in_order", kCapturedBytes),
    unit_case<captured_bytes_move_hands_over_and_clear_drops>(
        "captured_bytes_move_hands_over_and_clear_drops", kCapturedBytes),
    unit_case<child_process_child_starts_with_default_signals>(
        "child_process_child_starts_with_default_signals", kChildProcess),
    unit_case<child_process_environment_changes_per_variable>(
        "child_process_environment_changes_per_variable", kChildProcess),
    unit_case<child_process_runs_capture_status_and_both_outputs>(
        "child_process_runs_capture_status_and_both_outputs", kChildProcess),
    unit_case<child_process_start_failure_fails_with_the_run_text>(
        "child_process_start_failure_fails_with_the_run_text", kChildProcess),
    unit_case<sandbox_env_guard_refused_change_fails_and_restores>(
        "sandbox_env_guard_refused_change_fails_and_restores", kSandbox),
    unit_case<sandbox_env_guard_restores_each_variable>(
        "sandbox_env_guard_restores_each_variable", kSandbox),
    unit_case<sandbox_env_lock_holds_off_a_second_taker_until_released>(
        "sandbox_env_lock_holds_off_a_second_taker_until_released", kSandbox),
    unit_case<sandbox_env_lock_poisoned_only_by_its_holders_failure>(
        "sandbox_env_lock_poisoned_only_by_its_holders_failure", kSandbox),
    unit_case<sandbox_fixture_failures_name_the_step_at_the_caller>(
        "sandbox_fixture_failures_name_the_step_at_the_caller", kSandbox),
    unit_case<sandbox_make_live_and_psyche_perches_writes_both_records>(
        "sandbox_make_live_and_psyche_perches_writes_both_records", kSandbox),
    unit_case<sandbox_make_perch_writes_the_exact_record>(
        "sandbox_make_perch_writes_the_exact_record", kSandbox),
    unit_case<sandbox_read_sentinel_absent_when_unusable>(
        "sandbox_read_sentinel_absent_when_unusable", kSandbox),
    unit_case<sandbox_scratch_folder_is_private_and_removed>(
        "sandbox_scratch_folder_is_private_and_removed", kSandbox),
    unit_case<sandbox_sentinel_writes_replace_and_reads_return_the_raw_text>(
        "sandbox_sentinel_writes_replace_and_reads_return_the_raw_text",
        kSandbox),
    unit_case<sandbox_write_changelog_writes_the_six_entries>(
        "sandbox_write_changelog_writes_the_six_entries", kSandbox),
    unit_case<spool_readers_find_the_newest_version_change>(
        "spool_readers_find_the_newest_version_change", kSpool),
    unit_case<yeb_command_hook_idle_sets_the_sandbox_environment>(
        "yeb_command_hook_idle_sets_the_sandbox_environment", kYebCommand),
    unit_case<yeb_command_locate_program_beside_the_executable>(
        "yeb_command_locate_program_beside_the_executable", kYebCommand),
    unit_case<yeb_command_locate_yeb_fails_on_a_path_that_is_no_file>(
        "yeb_command_locate_yeb_fails_on_a_path_that_is_no_file", kYebCommand),
    unit_case<yeb_command_output_text_and_blankness>(
        "yeb_command_output_text_and_blankness", kYebCommand),
    unit_case<yeb_command_runs_through_the_target_runner>(
        "yeb_command_runs_through_the_target_runner", kYebCommand),
};

// The harness lists and selects in table order; the table is kept sorted so
// the order is the names' order.
static_assert(std::ranges::is_sorted(kCases, {},
                                     &harness::CaseDescriptor::name));

}  // namespace

}  // namespace version_changelog

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, version_changelog::kCases);
}
