// The tests of the suite's own modules, run by the project's harness.

#include "fixture_cases.hpp"
#include "harness/case.hpp"

int main(int argc, char** argv) {
  using namespace version_changelog;
  return harness::test_main_static(argc, argv,
                                   {sandbox_cases(), yeb_command_cases()});
}
