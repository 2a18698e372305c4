// File: tests/contract/contract_cases.hpp
//
// The cases of yeb_contract: yeb's version-changelog contract where the
// sixteen cases' fixtures cannot tell a sound yeb from a faulty one. Each
// case judges whatever yeb the run is given (VOR_BIN_EXE_yeb), as a program
// only; each states what it assumes of any yeb beyond the fixed contract.
//
//   return harness::test_main_static(argc, argv, contract::kContractCases);

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! Every case, sorted by name.
extern const std::span<const harness::CaseDescriptor> kContractCases;

}  // namespace version_changelog::contract
