// File: tests/contract/time_cases.hpp
//
// The properties of time: what an observer sees of the data home at any
// moment of a run, what a kill at a chosen system call of the write
// sequence leaves once a later run has settled it, and runs whose
// temporary storage lies apart from the data home (another file system,
// none, a missing or unwritable folder). Each draws its scenarios with
// time_scenario.hpp and holds them against the model.
//
//   harness::test_main_static(argc, argv, {..., kTimeCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! Every time property, sorted by name.
extern const std::span<const harness::CaseDescriptor> kTimeCases;

}  // namespace version_changelog::contract
