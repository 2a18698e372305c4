/*
 * Checks how changelog text becomes release entries, and how those entries yield a step count and
 * a date. Two of the tests walk a table of rows, and the third builds one text that opens with a
 * byte order mark. Each parses its text with parse_changelog and hands the entries to count_steps
 * or entry_date, with versions built by a local helper. The tests share only constant fixtures, so
 * they can run in any order. A constant table at the end makes them available through
 * changelog_cases.
 */
#include "yeb/changelog.hpp"

#include <string>
#include <string_view>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {
namespace {

// Checks that the text parsed before taking its value, so a mistyped fixture is reported with its
// own text.
Version version(std::string_view text) {
  auto parsed = parse_version(text);
  harness::check(parsed.ok(), "fixture version: " + std::string(text));
  return std::move(parsed).value();
}

// The old version 1.10.5 stands third here. A count that stopped at its heading would find 2 steps
// instead of the 5 expected for 1.10.5 to 1.10.10.
constexpr std::string_view kUnordered =
    "## [1.10.7] - 2026-05-13\n"
    "## [1.10.10] - 2026-05-16\n"
    "## [1.10.5] - 2026-05-11\n"
    "## [1.10.9] - 2026-05-15\n"
    "## [1.10.6] - 2026-05-12\n"
    "## [1.10.8] - 2026-05-14\n";

// Only the 1.10.10 heading is a release heading here.
constexpr std::string_view kMalformed =
    "## [1.10.10] - 2026-05-16\n"
    "## [v1.10.9] - 2026-05-15\n"
    "##[1.10.8] - 2026-05-14\n"
    "## 1.10.7 - 2026-05-13\n"
    "### [1.10.6] - 2026-05-12\n"
    "## [1.10.6 - 2026-05-12\n"
    " ## [1.10.6] - 2026-05-12\n"
    "- ## [1.10.8] in a list\n"
    "## [Unreleased]\n";

}  // namespace

void changelog_step_count_covers_old_exclusive_to_new_inclusive() {
  struct Row {
    std::string_view name;
    std::string_view text;
    std::string_view old_version, new_version;
    int steps;
  };
  // In the row with the new entry missing, the sole entry equals the old version, so the count is
  // 0 and is raised to 1. In the pre-release row, 1.10.10-rc.1 sorts above 1.10.9 and below
  // 1.10.10, so both it and the release count, giving 2.
  const Row rows[] = {
      {"one step", kSixEntryChangelog, "1.10.9", "1.10.10", 1},
      {"five steps", kSixEntryChangelog, "1.10.5", "1.10.10", 5},
      {"old below every entry", kSixEntryChangelog, "1.9.0", "1.10.10", 6},
      {"new entry missing floors to 1",
       "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n- Entry for 1.10.9.\n",
       "1.10.9", "1.10.10", 1},
      {"no changelog floors to 1", "", "1.10.9", "1.10.10", 1},
      {"unordered headings", kUnordered, "1.10.5", "1.10.10", 5},
      {"malformed headings are not entries", kMalformed, "1.10.5", "1.10.10",
       1},
      {"CRLF line ends", "## [1.10.10] - 2026-05-16\r\n## [1.10.9]\r\n",
       "1.10.8", "1.10.10", 2},
      {"CR line ends",
       "# Changelog\r\r## [1.10.10] - 2026-05-16\r## [1.10.9]\r", "1.10.8",
       "1.10.10", 2},
      {"line ends mixed", "## [1.10.10]\r\n## [1.10.9]\r## [1.10.8]\n",
       "1.10.7", "1.10.10", 3},
      {"repeated heading counts once",
       "## [1.10.10] - 2026-05-16\n## [1.10.10] - 2026-05-16\n", "1.10.9",
       "1.10.10", 1},
      {"pre-release between counts",
       "## [1.10.10]\n## [1.10.10-rc.1]\n## [1.10.9]\n", "1.10.9", "1.10.10",
       2},
      {"entries above new are not counted", kSixEntryChangelog, "1.10.5",
       "1.10.7", 2},
  };
  for (const Row& row : rows) {
    const auto entries = parse_changelog(row.text);
    harness::check_eq(count_steps(entries, version(row.old_version),
                                  version(row.new_version)),
                      row.steps, row.name);
  }
}

void changelog_dates_are_taken_only_when_well_formed() {
  struct Row {
    std::string_view heading;
    // nullopt means the heading must still be an entry, but one without a date.
    std::optional<std::string_view> date;
  };
  const Row rows[] = {
      {"## [1.2.3] - 2026-05-16", "2026-05-16"},
      {"## [1.2.3] - 2026-05-16  ", "2026-05-16"},
      {"## [1.2.3]", std::nullopt},
      {"## [1.2.3] - soon", std::nullopt},
      {"## [1.2.3] - {new_date}", std::nullopt},
      {"## [1.2.3] - 2026-5-16", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto entries = parse_changelog(std::string(row.heading) + "\n");
    // entry_date returns nullopt both for a missing entry and for an entry without a date, so the
    // entry's presence is checked separately first.
    harness::check_eq(entries.size(), std::size_t{1},
                      "one entry: " + std::string(row.heading));
    const auto date = entry_date(entries, version("1.2.3"));
    harness::check_eq(date.has_value(), row.date.has_value(),
                      "date present: " + std::string(row.heading));
    if (date) harness::check_eq(*date, *row.date, std::string(row.heading));
  }
  harness::check(
      !entry_date(parse_changelog(kSixEntryChangelog), version("2.0.0")),
      "no date for a version without entry");
}

// Editors on some systems save a UTF-8 file with a byte order mark in front.
// The mark belongs to the file, not to its first line, so a newest entry
// whose heading opens the file must still count and keep its date.
void changelog_byte_order_mark_leaves_the_first_heading_an_entry() {
  const std::string text =
      "\xEF\xBB\xBF## [1.10.10] - 2026-05-16\n\n- Newest.\n\n"
      "## [1.10.9] - 2026-05-15\n";
  const auto entries = parse_changelog(text);
  harness::check_eq(entries.size(), std::size_t{2},
                    "entries of a changelog with a byte order mark");
  // 1.10.8 has no heading of its own, so both entries count. Losing the marked first line would
  // give 1.
  harness::check_eq(count_steps(entries, version("1.10.8"), version("1.10.10")),
                    2, "steps from 1.10.8 to 1.10.10");
  harness::check_eq(
      entry_date(entries, version("1.10.10")).value_or("(no date)"),
      std::string("2026-05-16"), "date of the newest entry");
  // Only a mark at the very start is one; elsewhere the line is not a
  // heading.
  harness::check_eq(
      parse_changelog("## [1.10.9]\n\xEF\xBB\xBF## [1.10.10]\n").size(),
      std::size_t{1}, "a mark inside the file starts no heading");
}

namespace {

// Keep new cases in name order, or the assertion below stops the build.
constexpr std::array kCases{
    harness::make_case<
        &changelog_byte_order_mark_leaves_the_first_heading_an_entry>(
        "changelog_byte_order_mark_leaves_the_first_heading_an_entry"),
    harness::make_case<&changelog_dates_are_taken_only_when_well_formed>(
        "changelog_dates_are_taken_only_when_well_formed"),
    harness::make_case<
        &changelog_step_count_covers_old_exclusive_to_new_inclusive>(
        "changelog_step_count_covers_old_exclusive_to_new_inclusive"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span points into a table with static storage, so it stays valid after the return.
std::span<const harness::CaseDescriptor> changelog_cases() { return kCases; }

}  // namespace yeb::test
