// File: testkit/tests/kit_cases.hpp
//
// The case tables of the kit's own tests: each <module>_test.cpp owns its
// sorted table, and testkit_test_main.cpp runs them together.

#pragma once

#include <span>

#include "harness/case.hpp"

namespace testkit {

std::span<const harness::CaseDescriptor> captured_bytes_cases();
std::span<const harness::CaseDescriptor> child_process_cases();

}  // namespace testkit
