// File: yeb/semver.hpp
//
// Semantic versions as semver.org 2.0.0 defines them: MAJOR.MINOR.PATCH with
// an optional pre-release (-alpha.1) and optional build metadata (+sha.5).
// Parsing is strict: no "v" prefix, no leading zeros in numeric identifiers,
// no empty identifiers, no surrounding white space. Ordering is the
// standard's precedence, which ignores build metadata.
//
//   auto v = parse_version("1.10.10-rc.1");
//   if (v.ok() && compare_precedence(*v, *parse_version("1.10.10")) < 0) ...

#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "yeb/status.hpp"

namespace yeb {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  //! Dot-separated pre-release identifiers; empty for a release.
  std::vector<std::string> pre_release;
  //! Dot-separated build identifiers; never part of the ordering.
  std::vector<std::string> build;
  //! The text the version was parsed from, kept to write it back unchanged.
  std::string text;
};

//! `text` as a semantic version, or an error naming what is wrong with it.
StatusOr<Version> parse_version(std::string_view text);

//! Whether `text` is a semantic version.
bool is_version(std::string_view text);

//! Precedence order of `a` and `b`; build metadata is ignored, so
//! 1.0.0+a and 1.0.0+b are equivalent.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

}  // namespace yeb
