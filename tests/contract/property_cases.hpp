// File: tests/contract/property_cases.hpp
//
// The generated cases of yeb_contract: properties that draw scenarios over
// the whole domain of yeb's inputs, run yeb on each in a fresh sandbox and
// hold what it did against the contract's model.
//
//   harness::test_main_static(argc, argv, {kContractCases, kPropertyCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! Every property case, sorted by name.
extern const std::span<const harness::CaseDescriptor> kPropertyCases;

}  // namespace version_changelog::contract
