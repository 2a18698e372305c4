/*
 * Reads semantic versions strictly and orders them by precedence. parse_semver peels the text from
 * the right: build metadata after the first plus, then the pre-release after the first dash of
 * what is left, then the three core numbers. Numbers stay digit strings throughout, so no length
 * can overflow. compare_precedence relies on the parse having refused leading zeros, since it
 * looks at the length of numbers before their digits.
 */
#include "model/semver.hpp"

#include <algorithm>

namespace version_changelog::contract {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '-';
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_digit);
}

// A numeric field of the core or a numeric pre-release identifier: digits
// without a leading zero.
bool is_number(std::string_view text) {
  return all_digits(text) && (text.size() == 1 || text.front() != '0');
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// parse_semver depends on this to refuse missing identifiers.
std::vector<std::string> split_dots(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.emplace_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Numbers without leading zeros: the longer is the larger.
int compare_numbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) return compare_numbers(a, b);
  // A numeric identifier ranks below one with letters or dashes, so 1.0.0-1 is older than
  // 1.0.0-alpha.
  if (a_number != b_number) return a_number ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order == 0 ? 0 : 1);
}

}  // namespace

std::optional<Semver> parse_semver(std::string_view text) {
  Semver version;
  version.text = std::string(text);
  std::string_view rest = text;
  // The plus is cut first because build metadata may hold dashes: in "1.2.3+a-b", looking for the
  // dash first would take "b" for a pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    version.build = split_dots(rest.substr(plus + 1));
    for (const std::string& id : version.build) {
      if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) {
        return std::nullopt;
      }
    }
    rest = rest.substr(0, plus);
  }
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = split_dots(rest.substr(dash + 1));
    for (const std::string& id : version.pre_release) {
      if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) {
        return std::nullopt;
      }
      // Build metadata has no such check: "1.0.0-01" is refused, while "1.0.0+01" is a version.
      if (all_digits(id) && !is_number(id)) return std::nullopt;
    }
    rest = rest.substr(0, dash);
  }
  const std::vector<std::string> core = split_dots(rest);
  if (core.size() != 3) return std::nullopt;
  for (const std::string& field : core) {
    if (!is_number(field)) return std::nullopt;
  }
  version.major = core[0];
  version.minor = core[1];
  version.patch = core[2];
  return version;
}

int compare_precedence(const Semver& a, const Semver& b) {
  for (const auto field : {&Semver::major, &Semver::minor, &Semver::patch}) {
    const int order = compare_numbers(a.*field, b.*field);
    if (order != 0) return order;
  }
  // A version with a pre-release is below the same version without one.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? 1 : -1;
  }
  const std::size_t common =
      std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int order = compare_identifiers(a.pre_release[i], b.pre_release[i]);
    if (order != 0) return order;
  }
  // The shared identifiers are equal here, so the longer list is newer: rc.1 is above rc.
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

std::string without_build(const Semver& version) {
  return version.text.substr(0, version.text.find('+'));
}

}  // namespace version_changelog::contract
