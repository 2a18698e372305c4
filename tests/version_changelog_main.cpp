// The suite's entry: the harness runs `CaseTable` with the command line.

#include "case_table.hpp"
#include "harness/case.hpp"

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, version_changelog::CaseTable);
}
