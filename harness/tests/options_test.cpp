// The option parser's defaults that depend on what the system reports, which
// a run of the demo cannot choose.

#include "cli/options.hpp"

#include <array>
#include <harness/case.hpp>
#include <string>
#include <vector>

#include "unit_cases.hpp"

namespace {

using harness::detail::CommandLine;
using harness::detail::HarnessEnvironment;

struct ThreadCountRow {
  unsigned hardware_threads;
  std::size_t workers;
};

// A system that reports no hardware threads still gets a worker.
void worker_count_follows_hardware_threads() {
  constexpr std::array kRows{ThreadCountRow{0, 1}, ThreadCountRow{1, 1},
                             ThreadCountRow{6, 6}};
  for (const ThreadCountRow& row : kRows) {
    const CommandLine command = harness::detail::parse_command_line(
        std::vector<std::string>{}, HarnessEnvironment{}, row.hardware_threads);
    harness::check(command.action == CommandLine::Action::run,
                   "an empty command line runs");
    harness::check_eq(command.options.test_threads, row.workers,
                      "workers for " + std::to_string(row.hardware_threads) +
                          " hardware threads");
  }
}

constexpr std::array kCases{
    harness::make_case<&worker_count_follows_hardware_threads>(
        "options_worker_count_follows_hardware_threads"),
};

}  // namespace

std::span<const harness::CaseDescriptor> options_cases() { return kCases; }
