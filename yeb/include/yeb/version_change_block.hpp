// File: yeb/version_change_block.hpp
//
// The version-change block: the message queued for an agent after the
// plugin was upgraded, asking it to offer the user a look at what changed.
// It is rendered from one template whose placeholders {old}, {new},
// {step_count}, {old_date} and {new_date} are all replaced in a single pass;
// substituted values are never scanned again, so a value cannot smuggle a
// placeholder in.
//
//   const VersionChange change = describe_version_change(old, now, text);
//   const std::string body = render_version_changelog_block(change);

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "yeb/semver.hpp"

namespace yeb {

struct VersionChange {
  std::string old_version;
  std::string new_version;
  int step_count = 1;
  //! Release dates from the changelog, where it has them.
  std::optional<std::string> old_date;
  std::optional<std::string> new_date;
};

//! The change from `old_version` to `new_version` with the step count and
//! dates taken from `changelog_text` (empty when there is no changelog).
VersionChange describe_version_change(const Version& old_version,
                                      const Version& new_version,
                                      std::string_view changelog_text);

//! The block for `change`.
std::string render_version_changelog_block(const VersionChange& change);

}  // namespace yeb
