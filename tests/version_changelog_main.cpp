// The suite's entry: the harness runs `CaseTable` with the command line. An
// interrupt first ends the running yeb and removes every scratch folder.

#include "case_table.hpp"
#include "harness/case.hpp"
#include "testkit/interrupt_cleanup.hpp"

int main(int argc, char** argv) {
  testkit::clean_up_on_interrupt();
  return harness::test_main_static(argc, argv, version_changelog::CaseTable);
}
