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

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "harness/case.hpp"

namespace version_changelog::testing {

//! The variable's value, or nothing when it is not set.
inline std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

//! Sets `name` to `value` (or removes it) until released, then puts back
//! what was there before.
class [[nodiscard]] ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value,
                 std::source_location where = std::source_location::current())
      : name_(std::move(name)), saved_(variable(name_.c_str())) {
    if (!apply(value)) harness::fail("cannot change " + name_, where);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { apply(saved_); }

 private:
  bool apply(const std::optional<std::string>& value) const noexcept {
    return value ? ::setenv(name_.c_str(), value->c_str(), 1) == 0
                 : ::unsetenv(name_.c_str()) == 0;
  }

  std::string name_;
  std::optional<std::string> saved_;
};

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
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  if (!file) harness::fail("cannot read " + path.string(), where);
  return std::move(content).str();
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
