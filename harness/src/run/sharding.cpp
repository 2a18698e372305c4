/*
 * Reads the two shard variables into a checked setting, and cuts a selection down to one shard.
 * read_shard returns a shard, an error message, or neither when both variables are unset;
 * keep_shard relies on its check that the total is not zero, since it divides by it.
 */
#include "run/sharding.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace harness::detail {
namespace {

// The digit check refuses signs, spaces and trailing text such as "3x". A number too large for
// size_t passes it but fails in from_chars, and also gives nothing.
std::optional<std::size_t> whole_number(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  std::size_t number = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

ShardSetting failure(std::string message) {
  return ShardSetting{std::nullopt, std::move(message)};
}

}  // namespace

ShardSetting read_shard(const HarnessEnvironment& env) {
  if (!env.total_shards && !env.shard_index) return {};
  // Half a setting would silently run every case in every shard.
  if (!env.total_shards) {
    return failure("TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not");
  }
  if (!env.shard_index) {
    return failure("TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not");
  }
  const auto total = whole_number(*env.total_shards);
  if (!total || *total == 0) {
    return failure("TEST_TOTAL_SHARDS is `" + *env.total_shards +
                   "`, should be a positive integer.");
  }
  const auto index = whole_number(*env.shard_index);
  // Indexes start at zero: a total of 4 allows 0 to 3.
  if (!index || *index >= *total) {
    return failure("TEST_SHARD_INDEX is `" + *env.shard_index +
                   "`, should be a whole number below TEST_TOTAL_SHARDS (" +
                   std::to_string(*total) + ").");
  }
  return ShardSetting{Shard{*index, *total}, std::nullopt};
}

void keep_shard(Selection& selection, const Shard& shard) {
  std::vector<SelectedCase> kept;
  // Room for the largest shard: 10 cases in 4 shards reserve 3, and shard 0 keeps positions 0, 4
  // and 8.
  kept.reserve(selection.cases.size() / shard.total + 1);
  for (std::size_t i = 0; i < selection.cases.size(); ++i) {
    if (i % shard.total == shard.index) kept.push_back(selection.cases[i]);
  }
  // Must come before the assignment below, which replaces the list whose size it reads.
  selection.filtered_out += selection.cases.size() - kept.size();
  selection.cases = std::move(kept);
}

}  // namespace harness::detail
