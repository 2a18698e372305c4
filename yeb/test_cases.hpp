// File: yeb/test_cases.hpp
//
// The case tables of yeb's tests: each <module>_test.cpp beside its module
// owns its sorted table, and yeb_test_main.cpp runs them together.
//
//   harness::test_main_static(argc, argv, {yeb::test::semver_cases()});

#pragma once

#include <array>
#include <span>

#include "harness/case.hpp"

namespace yeb::test {

std::span<const harness::CaseDescriptor> atomic_file_cases();
std::span<const harness::CaseDescriptor> changelog_cases();
std::span<const harness::CaseDescriptor> command_line_cases();
std::span<const harness::CaseDescriptor> home_lock_cases();
std::span<const harness::CaseDescriptor> hook_idle_cases();
std::span<const harness::CaseDescriptor> payload_cases();
std::span<const harness::CaseDescriptor> perch_cases();
std::span<const harness::CaseDescriptor> semver_cases();
std::span<const harness::CaseDescriptor> sentinel_cases();
std::span<const harness::CaseDescriptor> sentinel_leftovers_cases();
std::span<const harness::CaseDescriptor> spool_cases();
std::span<const harness::CaseDescriptor> terminal_text_cases();
std::span<const harness::CaseDescriptor> version_change_block_cases();
std::span<const harness::CaseDescriptor> version_remind_cases();

}  // namespace yeb::test
