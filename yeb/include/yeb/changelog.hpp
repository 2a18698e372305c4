// File: yeb/changelog.hpp
//
// The plugin's CHANGELOG.md as far as yeb reads it: its release headings
// "## [X.Y.Z] - YYYY-MM-DD". Other lines, and headings whose version is not
// a semantic version, are not entries. From the entries come the number of
// releases an upgrade spans and the release dates shown in the block.
//
//   const auto entries = parse_changelog(text);
//   const int steps = count_steps(entries, old_version, new_version);

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yeb/semver.hpp"

namespace yeb {

struct ChangelogEntry {
  Version version;
  //! The heading's date when it is a YYYY-MM-DD date.
  std::optional<std::string> date{};
};

//! The release headings of `text`, in file order.
std::vector<ChangelogEntry> parse_changelog(std::string_view text);

//! The number of distinct entry versions v with old < v <= new, and at least
//! 1: an upgrade is always at least one step, also when the changelog lacks
//! the new entry or is missing.
int count_steps(const std::vector<ChangelogEntry>& entries,
                const Version& old_version, const Version& new_version);

//! The date of the first entry with the precedence of `version`.
std::optional<std::string> entry_date(
    const std::vector<ChangelogEntry>& entries, const Version& version);

}  // namespace yeb
