// yeb_test: yeb's unit and end-to-end tests on the project's harness.

#include "harness/case.hpp"
#include "test_cases.hpp"

int main(int argc, char** argv) {
  using namespace yeb::test;
  return harness::test_main_static(
      argc, argv,
      {atomic_file_cases(), changelog_cases(), command_line_cases(),
       home_lock_cases(), hook_idle_cases(), payload_cases(), perch_cases(),
       semver_cases(), sentinel_cases(), sentinel_leftovers_cases(),
       spool_cases(), terminal_text_cases(), version_change_block_cases(),
       version_remind_cases()});
}
