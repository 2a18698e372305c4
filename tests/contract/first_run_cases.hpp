// File: tests/contract/first_run_cases.hpp
//
// The property of a machine's first runs: the data home (and up to two of
// its parents) not yet made, the user's umask anything from 000 to 077,
// and either command the first to run; then the host lays its perch and
// hook-idle runs twice at a newer version. Whoever made the home, every
// later run must be able to use it.
//
//   harness::test_main_static(argc, argv, {..., kFirstRunCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! The first-run property, sorted by name.
extern const std::span<const harness::CaseDescriptor> kFirstRunCases;

}  // namespace version_changelog::contract
