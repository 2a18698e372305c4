// One case that ends its process with status 0 before the report's summary,
// registered with CTest the way every harness executable is
// (harness_discover_cases), without a supervisor: the registration itself
// must fail it.

#include <unistd.h>

#include <array>
#include <harness/case.hpp>

namespace {

void exits_zero_before_its_summary() { ::_exit(0); }

constexpr std::array kCases{harness::make_case<&exits_zero_before_its_summary>(
    "exits_zero_before_its_summary")};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
