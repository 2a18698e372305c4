// File: harness/src/run/selection.hpp
//
// Which cases a run takes and in what order: the filters and skip filters
// (substring, or whole name under --exact), the ignored-case options, then
// name order, or a shuffled order that a seed fixes.
//
//   auto selection = detail::select_cases(table, options);

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/options.hpp"
#include "harness/case.hpp"

namespace harness::detail {

struct SelectedCase {
  const CaseDescriptor* descriptor;
  //! Whether the run reports the case as ignored instead of running it.
  bool ignored;
};

struct Selection {
  std::vector<SelectedCase> cases;
  std::size_t filtered_out = 0;
};

//! The selected cases in ascending byte order of their names.
Selection select_cases(std::span<const CaseDescriptor> table,
                       const RunOptions& options);

//! Reorders `cases` pseudo-randomly; the same seed and the same cases give
//! the same order on every platform.
void shuffle_cases(std::vector<SelectedCase>& cases, std::uint64_t seed);

}  // namespace harness::detail
