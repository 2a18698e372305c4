/*
 * Filters the case table down to one run's cases, sorts them by name, and can then reorder them
 * from a seed. The selected cases point at their descriptors in the table, so the table must
 * outlive them. A shuffle permutes the order it is given, so a seed repeats its result only from
 * the same starting order.
 */
#include "run/selection.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace harness::detail {
namespace {

bool matches_any(std::string_view name, const std::vector<std::string>& filters,
                 bool exact) {
  return std::any_of(filters.begin(), filters.end(), [&](const auto& filter) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
  });
}

// SplitMix64: small, fast, and fully specified, so a seed printed by one run
// reproduces its order anywhere.
class SeededSequence {
 public:
  explicit SeededSequence(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

}  // namespace

Selection select_cases(std::span<const CaseDescriptor> table,
                       const RunOptions& options) {
  Selection selection;
  for (const CaseDescriptor& descriptor : table) {
    const std::string_view name = descriptor.name;
    // matches_any is false for an empty list, so a run without filters needs this check to keep
    // its cases; the skip list needs none.
    if (!options.filters.empty() &&
        !matches_any(name, options.filters, options.exact)) {
      continue;
    }
    if (matches_any(name, options.skip, options.exact)) continue;
    if (options.exclude_should_fail &&
        descriptor.expected_failure.mode != ExpectedFailure::Mode::none) {
      continue;
    }
    bool ignored = descriptor.ignored;
    switch (options.run_ignored) {
      case RunIgnored::no:
        break;
      case RunIgnored::yes:
        ignored = false;
        break;
      case RunIgnored::only:
        // Goes on to the next descriptor, so the case is counted as filtered out.
        if (!descriptor.ignored) continue;
        ignored = false;
        break;
    }
    selection.cases.push_back({&descriptor, ignored});
  }
  std::stable_sort(selection.cases.begin(), selection.cases.end(),
                   [](const SelectedCase& a, const SelectedCase& b) {
                     return a.descriptor->name < b.descriptor->name;
                   });
  // Covers each reason for dropping a case: 10 in the table and 7 kept give 3.
  selection.filtered_out = table.size() - selection.cases.size();
  return selection;
}

void shuffle_cases(std::vector<SelectedCase>& cases, std::uint64_t seed) {
  SeededSequence sequence(seed);
  // Fisher-Yates from the back: with three cases, the first draw picks among positions 0 to 2, the
  // second among 0 and 1.
  for (std::size_t i = cases.size(); i > 1; --i) {
    const auto j = static_cast<std::size_t>(sequence.next() % i);
    std::swap(cases[i - 1], cases[j]);
  }
}

}  // namespace harness::detail
