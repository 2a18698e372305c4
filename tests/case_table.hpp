// File: tests/case_table.hpp
//
// `CaseTable`, the suite's sixteen cases in byte order of their names, each
// pointing at its name in tests/version_changelog.cpp. The suite's main runs
// it; the position and hygiene checks read it.
//
//   harness::test_main_static(argc, argv, version_changelog::CaseTable);

#pragma once

#include <array>
#include <cstddef>

#include "harness/case.hpp"

namespace version_changelog {

inline constexpr std::size_t kCaseCount = 16;

//! Constant and sorted; its definition holds the compile-time order check.
extern const std::array<harness::CaseDescriptor, kCaseCount> CaseTable;

}  // namespace version_changelog
