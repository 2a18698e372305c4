// The tests of the test kit, run by the project's harness.

#include "harness/case.hpp"
#include "kit_cases.hpp"

int main(int argc, char** argv) {
  return harness::test_main_static(
      argc, argv,
      {testkit::captured_bytes_cases(), testkit::child_process_cases()});
}
