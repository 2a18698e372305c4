/*
 * Checks version parsing and precedence with tables. Valid texts are compared field by field with
 * the expected numbers and identifier counts, invalid ones must be refused with a reason, and an
 * ascending chain is compared pair by pair in both directions. The parsed helper turns the texts
 * of the valid and precedence tables into versions, so a parse failure there is reported with the
 * parser's reason.
 */
#include "yeb/semver.hpp"

#include <string>
#include <string_view>

#include "harness/case.hpp"
#include "test_cases.hpp"

namespace yeb::test {
namespace {

// Only for texts that must parse, since the value is taken out of the result after the check.
Version parsed(std::string_view text) {
  auto result = parse_version(text);
  harness::check(result.ok(),
                 "expected a version: " + std::string(text) +
                     (result.ok() ? "" : " (" + result.error() + ")"));
  return std::move(result).value();
}

}  // namespace

void semver_parse_accepts_valid_forms() {
  struct Row {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::size_t pre_release, build;
  };
  // In "1.2.3-alpha-beta.0.x-y" the first hyphen ends the core and the others stay inside
  // identifiers, giving alpha-beta, 0 and x-y, hence 3. The last row is the largest value a 64-bit
  // field can hold.
  static constexpr Row kRows[] = {
      {"0.0.0", 0, 0, 0, 0, 0},
      {"1.10.10", 1, 10, 10, 0, 0},
      {"1.2.3-rc.1", 1, 2, 3, 2, 0},
      {"1.2.3-alpha-beta.0.x-y", 1, 2, 3, 3, 0},
      {"1.2.3+build.001", 1, 2, 3, 0, 2},
      {"1.2.3-rc.1+sha.5114f85", 1, 2, 3, 2, 2},
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, 0, 0},
  };
  for (const Row& row : kRows) {
    const Version v = parsed(row.text);
    const std::string what(row.text);
    harness::check_eq(v.major, row.major, what + ": major");
    harness::check_eq(v.minor, row.minor, what + ": minor");
    harness::check_eq(v.patch, row.patch, what + ": patch");
    harness::check_eq(v.pre_release.size(), row.pre_release,
                      what + ": pre-release");
    harness::check_eq(v.build.size(), row.build, what + ": build");
    // The text is kept as given, build metadata included.
    harness::check_eq(v.text, row.text, what + ": text kept");
  }
}

void semver_parse_rejects_invalid_forms() {
  // Several rows fail in less obvious ways: "1.2.3\n" because the patch part "3\n" is not all
  // digits, "-1.2.3" because its core is empty, "1.2.3-rc.1+" because of an empty build
  // identifier, and 18446744073709551616 because it is one past the 64-bit range.
  static constexpr std::string_view kRows[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "v1.2.3",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2.3-",
      "1.2.3-01",
      "1.2.3-rc..1",
      "1.2.3-rc.",
      "1.2.3+",
      "1.2.3+a..b",
      "1.2.3-rc_1",
      " 1.2.3",
      "1.2.3\n",
      "1.2.x",
      "-1.2.3",
      "1..3",
      "$(echo pwned)",
      "not-a-version",
      "18446744073709551616.0.0",
      "1.2.3-rc.1+",
      "1.2.3-é",
  };
  for (const std::string_view text : kRows) {
    const auto result = parse_version(text);
    harness::check(!result.ok(),
                   "accepted as a version: \"" + std::string(text) + "\"");
    // A refusal with an empty reason fails as well.
    harness::check(!result.error().empty(),
                   "no reason given for: " + std::string(text));
  }
}

void semver_precedence_orders_versions() {
  // Each row is strictly lower than the next one (semver.org's own chain,
  // then numeric rather than textual comparison).
  static constexpr std::string_view kAscending[] = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.9.0",
      "1.10.0",      "1.10.9",        "1.10.10-rc.1",
      "1.10.10",     "1.11.0",        "2.0.0",
  };
  // The 15 versions give 14 neighbouring pairs. Both directions are compared, so an order that
  // answers "less" either way round would be caught.
  for (std::size_t i = 0; i + 1 < std::size(kAscending); ++i) {
    const Version lower = parsed(kAscending[i]);
    const Version higher = parsed(kAscending[i + 1]);
    const std::string pair =
        std::string(kAscending[i]) + " < " + std::string(kAscending[i + 1]);
    harness::check(compare_precedence(lower, higher) < 0, "expected " + pair);
    harness::check(compare_precedence(higher, lower) > 0,
                   "expected reverse of " + pair);
  }

  struct Equal {
    std::string_view a, b;
  };
  // The second row has build metadata on one side only, which must not count as a difference
  // either.
  static constexpr Equal kEqual[] = {
      {"1.0.0+a", "1.0.0+b"},
      {"1.0.0-rc.1+x", "1.0.0-rc.1"},
      {"1.10.10", "1.10.10"},
  };
  for (const Equal& row : kEqual) {
    const Version a = parsed(row.a);
    const Version b = parsed(row.b);
    harness::check(compare_precedence(a, b) == 0,
                   "build metadata must not order: " + std::string(row.a) +
                       " vs " + std::string(row.b));
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<&semver_parse_accepts_valid_forms>(
        "semver_parse_accepts_valid_forms"),
    harness::make_case<&semver_parse_rejects_invalid_forms>(
        "semver_parse_rejects_invalid_forms"),
    harness::make_case<&semver_precedence_orders_versions>(
        "semver_precedence_orders_versions"),
};
// Keeps the table in name order at compile time.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span points into kCases, which has static storage, so it stays valid after the return.
std::span<const harness::CaseDescriptor> semver_cases() { return kCases; }

}  // namespace yeb::test
