// Unit tests of the harness's parts that a run of the demo cannot reach,
// run by the harness itself. Each file offers its cases; main joins them.

#include <harness/case.hpp>

#include "unit_cases.hpp"

int main(int argc, char** argv) {
  return harness::test_main_static(
      argc, argv,
      {text_cases(), xml_text_cases(), runner_cases(), options_cases(),
       case_channel_cases()});
}
