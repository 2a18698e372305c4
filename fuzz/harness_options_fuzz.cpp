// Fuzzes the harness's command line: any words and any values of the
// harness's variables give a run, the usage text or one error message,
// never a crash, and a run always has settings that hold together.
//
// Input layout, so that seeds can be written by hand: two bytes whose bits
// say which of the nine variables are set, one byte for the number of
// hardware threads, then NUL-separated words: first the values of the set
// variables in the order of HarnessEnvironment, then the command line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/environment.hpp"
#include "cli/options.hpp"
#include "fuzz_check.hpp"

namespace {

using harness::detail::CommandLine;
using harness::detail::HarnessEnvironment;
using harness::detail::ReportFormat;

std::vector<std::string> words_of(std::string rest) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('\0', start);
    if (end == std::string::npos) end = rest.size();
    words.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) return 0;
  const unsigned present =
      static_cast<unsigned>(data[0]) | static_cast<unsigned>(data[1]) << 8u;
  const unsigned hardware_threads = data[2] % 65u;
  std::vector<std::string> words =
      words_of(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));

  HarnessEnvironment env;
  std::optional<std::string>* const variables[] = {
      &env.test_threads, &env.nocapture,        &env.shuffle,
      &env.shuffle_seed, &env.backtrace,        &env.unstable,
      &env.time_unit,    &env.time_integration, &env.time_doctest};
  std::size_t used = 0;
  for (std::size_t i = 0; i < std::size(variables); ++i) {
    if ((present >> i & 1u) == 0) continue;
    *variables[i] = used < words.size() ? words[used++] : std::string();
  }
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(used));

  const CommandLine command =
      harness::detail::parse_command_line(words, env, hardware_threads);
  switch (command.action) {
    case CommandLine::Action::error:
      FUZZ_CHECK(!command.error.empty());
      FUZZ_CHECK(command.warnings.empty());
      break;
    case CommandLine::Action::help:
      FUZZ_CHECK(command.error.empty());
      break;
    case CommandLine::Action::run: {
      const auto& options = command.options;
      FUZZ_CHECK(command.error.empty());
      FUZZ_CHECK(options.test_threads >= 1);
      FUZZ_CHECK(options.run_tests || options.bench);
      // The experimental formats and options need the toolchain's variable.
      const bool experimental =
          options.format == ReportFormat::json ||
          options.format == ReportFormat::junit || options.fail_fast ||
          options.exclude_should_fail || options.time_limits.has_value() ||
          options.case_timeout.has_value() || options.shuffle;
      FUZZ_CHECK(!experimental || env.unstable.has_value());
      if (options.time_limits) {
        for (const auto& threshold :
             {options.time_limits->unit, options.time_limits->integration,
              options.time_limits->doctest}) {
          FUZZ_CHECK(threshold.warn <= threshold.critical);
        }
      }
      if (options.shuffle_seed) FUZZ_CHECK(options.shuffle);
      break;
    }
  }
  return 0;
}
