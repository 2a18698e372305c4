// File: harness/src/run/sharding.hpp
//
// The test-sharding protocol that Bazel speaks through the environment:
// TEST_TOTAL_SHARDS splits the selected cases into that many shards and
// TEST_SHARD_INDEX names the one this process runs. The case at position i
// of the selection, in table order, belongs to shard i mod total, so every
// case runs in exactly one shard whatever the others select; the rest count
// as filtered out.
//
//   auto shard = detail::read_shard(env);
//   if (shard.shard) detail::keep_shard(selection, *shard.shard);

#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/environment.hpp"
#include "run/selection.hpp"

namespace harness::detail {

struct Shard {
  std::size_t index = 0;
  std::size_t total = 1;
};

struct ShardSetting {
  //! Absent when neither variable is set.
  std::optional<Shard> shard;
  //! With a bad value: the message after "error: ".
  std::optional<std::string> error;
};

ShardSetting read_shard(const HarnessEnvironment& env);

//! Keeps the cases of `shard`, in their order, and counts the others as
//! filtered out. Call before any shuffle: the assignment follows the table.
void keep_shard(Selection& selection, const Shard& shard);

}  // namespace harness::detail
