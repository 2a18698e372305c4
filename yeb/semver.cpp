/*
 * Parses semantic versions into numbers and identifier lists and orders them by precedence.
 * parse_version cuts the text from the back: build metadata at the first plus, the pre-release at
 * the first hyphen before it, and what remains must split into three numbers. compare_precedence
 * depends on the parser having refused leading zeros in numeric pre-release identifiers. Build
 * metadata is stored but takes no part in the order.
 */
#include "yeb/semver.hpp"

#include <algorithm>
#include <charconv>

namespace yeb {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '-';
}

// True for empty text too, so callers have to deal with that case themselves.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// Empty parts are kept, so that callers can refuse them: "a..b" gives "a", "" and "b", and empty
// text gives one empty part. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Without a further dot the count is npos - start, which substr cuts down to the end of the
    // text.
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

StatusOr<std::uint64_t> parse_core_number(std::string_view text,
                                          std::string_view what) {
  if (text.empty() || !all_digits(text)) {
    return Error{std::string(what) + " must be a non-negative number"};
  }
  // The size test lets a lone "0" through while "01" is refused.
  if (text.size() > 1 && text.front() == '0') {
    return Error{std::string(what) + " must not have leading zeros"};
  }
  std::uint64_t value = 0;
  const auto [end, code] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits get this far, so what can still fail is the range: 18446744073709551615 fits,
  // 18446744073709551616 does not.
  if (code != std::errc() || end != text.data() + text.size()) {
    return Error{std::string(what) + " is too large"};
  }
  return value;
}

StatusOr<std::vector<std::string>> parse_identifiers(std::string_view text,
                                                     std::string_view what,
                                                     bool numeric_rules) {
  std::vector<std::string> identifiers;
  for (const std::string_view part : split_dots(text)) {
    if (part.empty()) {
      return Error{std::string(what) + " has an empty identifier"};
    }
    if (!std::all_of(part.begin(), part.end(), is_identifier_char)) {
      return Error{std::string(what) +
                   " may hold only ASCII letters, digits and hyphens"};
    }
    // With numeric_rules "01" is refused, while "0" and "0a" pass; build metadata is parsed
    // without them, so "001" is fine there. compare_identifier needs this rule to compare numbers
    // by length.
    if (numeric_rules && part.size() > 1 && part.front() == '0' &&
        all_digits(part)) {
      return Error{std::string(what) +
                   " has a numeric identifier with a leading zero"};
    }
    identifiers.emplace_back(part);
  }
  return identifiers;
}

// Numeric identifiers compare as numbers; since they carry no leading zeros,
// a longer one is the larger, which avoids overflow on huge identifiers.
std::strong_ordering compare_identifier(std::string_view a,
                                        std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // "2" against "11" is decided by length, 1 < 2. At equal length the order of the digits as
    // text is also their order as numbers.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens, so alpha.1 comes before
  // alpha.beta.
  if (a_numeric) return std::strong_ordering::less;
  if (b_numeric) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

StatusOr<Version> parse_version(std::string_view text) {
  Version version;
  version.text = std::string(text);

  std::string_view rest = text;
  // The plus has to be cut off before the hyphen is looked for, because build metadata may hold
  // hyphens: in "1.2.3+a-b" there is no pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), "build metadata",
                                   /*numeric_rules=*/false);
    if (!build.ok()) return Error{build.error()};
    version.build = std::move(build).value();
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to identifiers. "-1.2.3" leaves an empty
  // core here and fails the count of three below.
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), "pre-release",
                                 /*numeric_rules=*/true);
    if (!pre.ok()) return Error{pre.error()};
    version.pre_release = std::move(pre).value();
    rest = rest.substr(0, dash);
  }

  const std::vector<std::string_view> core = split_dots(rest);
  if (core.size() != 3) {
    return Error{"expected MAJOR.MINOR.PATCH"};
  }
  static constexpr std::string_view kCoreNames[] = {"major", "minor", "patch"};
  // Same order as kCoreNames, since one index serves both.
  std::uint64_t* const fields[] = {&version.major, &version.minor,
                                   &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_core_number(core[i], kCoreNames[i]);
    if (!number.ok()) return Error{number.error()};
    *fields[i] = *number;
  }
  return version;
}

bool is_version(std::string_view text) { return parse_version(text).ok(); }

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks every pre-release of the same core version.
  if (a.pre_release.empty() && b.pre_release.empty()) {
    return std::strong_ordering::equal;
  }
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  const std::size_t shared =
      std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (const auto c = compare_identifier(a.pre_release[i], b.pre_release[i]);
        c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: alpha is lower than
  // alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace yeb
