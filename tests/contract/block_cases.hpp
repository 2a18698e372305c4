// File: tests/contract/block_cases.hpp
//
// The block in full: announced upgrades over changelogs of every shape a
// long-lived project keeps, each block held to the model in every tag, both
// release dates and the sentences that repeat them.
//
//   harness::test_main_static(argc, argv, {..., kBlockCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! Every case of the block in full, sorted by name.
extern const std::span<const harness::CaseDescriptor> kBlockCases;

}  // namespace version_changelog::contract
