// File: tests/fixture_cases.hpp
//
// The case tables of the tests of the suite's own modules: each
// <module>_test.cpp owns its sorted table, and suite_fixtures_test_main.cpp
// runs them together.

#pragma once

#include <array>
#include <span>

#include "harness/case.hpp"

namespace version_changelog {

std::span<const harness::CaseDescriptor> sandbox_cases();
std::span<const harness::CaseDescriptor> yeb_command_cases();

}  // namespace version_changelog
