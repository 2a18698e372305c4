/*
 * Checks the rendered version block in three ways: against a stored reference file, for required
 * pieces over several version pairs, and for values that themselves look like placeholders. The
 * first two go through describe_version_change, so they cover changelog parsing as well, while the
 * last builds a VersionChange by hand to reach values that no real version could have. An ignored
 * case prints the block from which the reference file is regenerated.
 */
#include "yeb/version_change_block.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "harness/case.hpp"
#include "harness/output.hpp"
#include "harness/text.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {
namespace {

// The path is relative, so the reference test depends on the working directory of the test run.
constexpr std::string_view kReferencePath =
    "tests/fixtures/version_changelog_block_reference.txt";

// Parsing is checked before value() is taken, so a typo in a fixture version fails with its text
// in the message.
Version version(std::string_view text) {
  auto parsed = parse_version(text);
  harness::check(parsed.ok(), "fixture version: " + std::string(text));
  return std::move(parsed).value();
}

// Both the printing case and the comparison use this one block, so a regenerated reference
// describes the same versions that the test renders.
std::string canonical_block() {
  return render_version_changelog_block(describe_version_change(
      version("1.10.9"), version("1.10.10"), kSixEntryChangelog));
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

std::string lowered(std::string_view text) {
  std::string result(text);
  // Only ASCII letters are changed, independent of the locale; other bytes stay as they are.
  std::transform(result.begin(), result.end(), result.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return result;
}

}  // namespace

void print_canonical_block_reason_for_reference() {
  harness::out() << canonical_block() << '\n';
}

void version_change_block_matches_reference_file() {
  const auto reference = read_text(std::filesystem::path(kReferencePath));
  harness::check(reference.has_value(),
                 "cannot read " + std::string(kReferencePath) +
                     " (run from the project root); regenerate it with "
                     "yeb_test --ignored --exact "
                     "print_canonical_block_reason_for_reference --no-capture");
  const std::string block = canonical_block();
  // Both sides are trimmed because the printing case ends its output with a line break that the
  // block itself does not have.
  harness::check_eq(
      harness::trim_white_space(*reference), harness::trim_white_space(block),
      "the reference file and the renderer drifted apart; "
      "regenerate it from print_canonical_block_reason_for_reference");
}

void version_change_block_holds_required_pieces_and_no_placeholders() {
  struct Row {
    std::string_view name;
    std::string_view old_version, new_version, changelog;
    std::string_view step_piece, old_date_piece, new_date_piece;
  };
  // From 1.10.5 to 1.10.10 the five releases 1.10.6 to 1.10.10 count, as the old version is
  // excluded. Without a changelog the count is still 1. The last row uses its old-date column for
  // the <old> element, to show that pre-release and build parts survive in full.
  const Row rows[] = {
      {"one step", "1.10.9", "1.10.10", kSixEntryChangelog,
       "<step_count>1</step_count>", "<old_date>2026-05-15</old_date>",
       "<new_date>2026-05-16</new_date>"},
      {"five steps", "1.10.5", "1.10.10", kSixEntryChangelog,
       "<step_count>5</step_count>", "<old_date>2026-05-11</old_date>",
       "<new_date>2026-05-16</new_date>"},
      {"no changelog", "1.10.9", "1.10.10", "", "<step_count>1</step_count>",
       "<old_date>date unknown</old_date>",
       "<new_date>date unknown</new_date>"},
      {"pre-release and build metadata", "1.10.10-rc.1+b.7", "1.10.10",
       kSixEntryChangelog, "<step_count>1</step_count>",
       "<old>1.10.10-rc.1+b.7</old>", "<new_date>2026-05-16</new_date>"},
  };
  static constexpr std::string_view kPlaceholders[] = {
      "{old}", "{new}", "{step_count}", "{old_date}", "{new_date}"};
  for (const Row& row : rows) {
    const std::string block =
        render_version_changelog_block(describe_version_change(
            version(row.old_version), version(row.new_version), row.changelog));
    const std::string required[] = {
        "<vor-version-changelog>",
        "</vor-version-changelog>",
        "<old>" + std::string(row.old_version) + "</old>",
        "<new>" + std::string(row.new_version) + "</new>",
        std::string(row.step_piece),
        "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>",
        "\"Yes, full changelog\"",
        "\"Yes, highlights only\"",
        "\"Skip\"",
        "read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md",
        "### BTS",
        "behind-the-scenes",
        std::string(row.old_date_piece),
        std::string(row.new_date_piece),
    };
    // The whole block goes into the failure message, since a missing piece alone would not show
    // what was rendered in its place.
    for (const std::string& piece : required) {
      harness::check(contains(block, piece),
                     std::string(row.name) + ": missing " +
                         harness::quoted(piece) + "\nfull block:\n" + block);
    }
    // The required pieces cannot reveal a placeholder left elsewhere in the prose, so each one is
    // searched for in the entire block.
    for (const std::string_view placeholder : kPlaceholders) {
      harness::check(!contains(block, placeholder),
                     std::string(row.name) + ": placeholder left " +
                         harness::quoted(placeholder) + "\nfull block:\n" +
                         block);
    }
    // The block is lowered first so that the search ignores case; the pattern must therefore stay
    // in lower case.
    harness::check(
        !contains(lowered(block), "<event type=\"init_signoff\""),
        std::string(row.name) + ": shaped like an init sign-off event");
    harness::check(!contains(block, "<step_count>0</step_count>"),
                   std::string(row.name) + ": a step count of 0");
  }
}

void version_change_block_substituted_values_are_not_scanned_again() {
  // Each text value is the placeholder of another field. If inserted text were scanned again, the
  // old version "{new}" would turn into "{step_count}" and then into 3.
  const VersionChange change{.old_version = "{new}",
                             .new_version = "{step_count}",
                             .step_count = 3,
                             .old_date = "{new_date}",
                             .new_date = "{old}"};
  const std::string block = render_version_changelog_block(change);
  harness::check(contains(block, "<old>{new}</old>"),
                 "old value rescanned:\n" + block);
  harness::check(contains(block, "<new>{step_count}</new>"),
                 "new value rescanned:\n" + block);
  harness::check(contains(block, "<old_date>{new_date}</old_date>"),
                 "old date rescanned:\n" + block);
  harness::check(contains(block, "<new_date>{old}</new_date>"),
                 "new date rescanned:\n" + block);
  // An ordinary value must still be filled in, otherwise a renderer that replaced nothing could
  // pass for one that does not rescan.
  harness::check(contains(block, "<step_count>3</step_count>"),
                 "step count not substituted:\n" + block);
}

namespace {

// The printing case is ignored by default because it checks nothing and only writes output.
// Entries must be in name order, which puts "print_" before "version_".
constexpr std::array kCases{
    harness::make_case<&print_canonical_block_reason_for_reference>(
        "print_canonical_block_reason_for_reference")
        .ignore(),
    harness::make_case<
        &version_change_block_holds_required_pieces_and_no_placeholders>(
        "version_change_block_holds_required_pieces_and_no_placeholders"),
    harness::make_case<&version_change_block_matches_reference_file>(
        "version_change_block_matches_reference_file"),
    harness::make_case<
        &version_change_block_substituted_values_are_not_scanned_again>(
        "version_change_block_substituted_values_are_not_scanned_again"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The table has static storage, so the returned span stays valid after the call.
std::span<const harness::CaseDescriptor> version_change_block_cases() {
  return kCases;
}

}  // namespace yeb::test
