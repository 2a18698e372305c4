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
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "harness/case.hpp"
#include "testkit/env_listing.hpp"
#include "testkit/failure_of.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scoped_variable.hpp"

namespace version_changelog::testing {

using testkit::failure_of;
using testkit::only_value;
using testkit::parse_env_output;
using testkit::ScopedVariable;
using testkit::variable;

//! The whole file; fails the test when it cannot be read.
inline std::string read_file(
    const std::filesystem::path& path,
    std::source_location where = std::source_location::current()) {
  std::optional<std::string> content = testkit::read_file(path);
  if (!content) harness::fail("cannot read " + path.string(), where);
  return *std::move(content);
}

}  // namespace version_changelog::testing
