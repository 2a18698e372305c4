// File: tests/test_support.hpp
//
// What the tests of the suite's modules share: a variable changed for one
// test and put back after it, the failure a fixture must raise, and reading
// back what a fixture or a child left. Tests that touch the environment or
// start a child hold `env_lock`, as the cases do.
//
//   const ScopedVariable runner("VOR_TARGET_RUNNER", std::nullopt);
//   const auto failure = failure_of([&] { locate_yeb(); });

#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "harness/case.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scoped_variable.hpp"

namespace version_changelog::testing {

using testkit::ScopedVariable;
using testkit::variable;

//! The case failure that `action` raises; fails the test when it raises
//! none.
template <typename Action>
harness::CaseFailure failure_of(
    Action&& action,
    std::source_location where = std::source_location::current()) {
  try {
    std::forward<Action>(action)();
  } catch (const harness::CaseFailure& failure) {
    return failure;
  }
  harness::fail("expected a case failure, none was raised", where);
}

//! The whole file; fails the test when it cannot be read.
inline std::string read_file(
    const std::filesystem::path& path,
    std::source_location where = std::source_location::current()) {
  std::optional<std::string> content = testkit::read_file(path);
  if (!content) harness::fail("cannot read " + path.string(), where);
  return *std::move(content);
}

//! The NAME=VALUE lines of `env` output, each name with all its values.
inline std::multimap<std::string, std::string> parse_env_output(
    std::string_view output) {
  std::multimap<std::string, std::string> variables;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    if (const std::size_t equals = line.find('=');
        equals != std::string_view::npos) {
      variables.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return variables;
}

//! The one value `name` has in `variables`, "(unset)" when it has none and
//! "(set more than once)" when it has several.
inline std::string only_value(
    const std::multimap<std::string, std::string>& variables,
    const std::string& name) {
  const auto [first, last] = variables.equal_range(name);
  if (first == last) return "(unset)";
  if (std::next(first) != last) return "(set more than once)";
  return first->second;
}

}  // namespace version_changelog::testing
