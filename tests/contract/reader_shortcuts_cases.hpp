// File: tests/contract/reader_shortcuts_cases.hpp
//
// The property of inputs where a reader's shortcut changes the outcome:
// one hook-idle run per scenario of model/reader_shortcuts_gen.hpp, held
// against the model, which fixes that outcome exactly.
//
//   harness::test_main_static(argc, argv, {..., kReaderShortcutCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! The property, a table of one, sorted by name.
extern const std::span<const harness::CaseDescriptor> kReaderShortcutCases;

}  // namespace version_changelog::contract
