// File: tests/contract/places_cases.hpp
//
// The property of where yeb reads from: every scenario points the
// variables somewhere (the sandbox, elsewhere, empty, unset) and lays,
// where none of them points, files that would change the outcome if yeb
// read them; one hook-idle run each, held against the model.
//
//   harness::test_main_static(argc, argv, {..., kPlacesCases});

#pragma once

#include <span>

#include "harness/case.hpp"

namespace version_changelog::contract {

//! The places property, sorted by name.
extern const std::span<const harness::CaseDescriptor> kPlacesCases;

}  // namespace version_changelog::contract
