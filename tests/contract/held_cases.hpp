// File: tests/contract/held_cases.hpp
//
// The property of the two commands interleaved: one run held at a chosen
// call of its reads, lock and writes while the other command runs, then
// let go on; the whole outcome must be one that running them one after
// the other, in either order, allows.
//
//   harness::test_main_static(argc, argv, {..., kHeldCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! The property, as a table of one.
extern const std::span<const harness::CaseDescriptor> kHeldCases;

}  // namespace version_changelog::contract
