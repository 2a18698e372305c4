// File: tests/contract/model/semver.hpp
//
// Semantic versions 2.0.0 as the contract model reads them: the strict
// grammar (no "v", no leading zeros, no empty identifiers), numbers of any
// length compared as numbers, precedence with build metadata ignored. The
// model's own reading, written from the grammar, never from yeb.
//
//   const auto v = parse_semver("1.11.0-rc.1+b.7");
//   compare_precedence(*v, *parse_semver("1.11.0")) < 0;  // rc below release

#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace version_changelog::contract {

struct Semver {
  //! MAJOR, MINOR, PATCH as written (digits, no leading zero).
  std::string major, minor, patch;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  //! The text it was read from.
  std::string text;
};

//! The version `text` spells, when the whole text is one.
std::optional<Semver> parse_semver(std::string_view text);

//! Precedence: below zero when `a` is older, zero when equal (build
//! metadata ignored), above zero when newer.
int compare_precedence(const Semver& a, const Semver& b);

//! The text without its build metadata ("1.2.3-rc.1+b" -> "1.2.3-rc.1").
std::string without_build(const Semver& version);

}  // namespace version_changelog::contract
