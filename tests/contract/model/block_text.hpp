// File: tests/contract/model/block_text.hpp
//
// What a queued version-change block says beyond its fixed pieces, held to
// the upgrade the model expects: every <step_count> and <changelog_path>
// tag, every date the block shows for either end, and the two sentences of
// the reference block that repeat the versions, the dates and the count
// ("The plugin was updated from OLD (OLD_DATE) to NEW (NEW_DATE), N
// release step(s)." and "show every entry after OLD up to and including
// NEW"), wherever a block uses them. A block in words of its own is held
// only where its tags speak: the wording beyond the fixed pieces is yeb's.
//
//   if (auto fault = block_text_fault(body, outcome.block)) ...

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/contract_model.hpp"

namespace version_changelog::contract {

//! A rule the block's text breaks, and how.
struct BlockTextFault {
  std::string rule;
  std::string detail;
};

//! What every <tag>...</tag> in `body` holds, in order.
std::vector<std::string_view> block_tag_contents(std::string_view body,
                                                 std::string_view tag);

//! The first fault of `body` against `block`, or nothing. Assumes what the
//! judge checks before it: the tags <old>, <new> and the first
//! <step_count> hold what `block` allows.
std::optional<BlockTextFault> block_text_fault(std::string_view body,
                                               const BlockSpec& block);

}  // namespace version_changelog::contract
