// File: tests/contract/forms_and_sizes_cases.hpp
//
// The property of the files yeb reads in every form and at every size:
// one hook-idle run per scenario of model/forms_and_sizes_gen.hpp, each
// input drawn where reading it wrongly changes the outcome, held against
// the model, which fixes that outcome exactly.
//
//   harness::test_main_static(argc, argv, {..., kFormsAndSizesCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! The property, a table of one, sorted by name.
extern const std::span<const harness::CaseDescriptor> kFormsAndSizesCases;

}  // namespace version_changelog::contract
