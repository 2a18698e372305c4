// Fuzzes the changelog reading and the version-change block built from it:
// any CHANGELOG.md gives entries whose versions are semantic versions and
// dates well-formed, a step count of at least 1, and a block that holds the
// versions and leaves no placeholder behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "yeb/changelog.hpp"
#include "yeb/version_change_block.hpp"

namespace {

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

bool is_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto entries = yeb::parse_changelog(text);
  for (const yeb::ChangelogEntry& entry : entries) {
    FUZZ_CHECK(yeb::is_version(entry.version.text));
    FUZZ_CHECK(contains(text, "## [" + entry.version.text + "]"));
    if (entry.date) FUZZ_CHECK(is_iso_date(*entry.date));
  }

  // The transition between the first and the last entry the file names, or
  // a fixed one when it names fewer than two.
  auto old_version = *yeb::parse_version("1.10.5");
  auto new_version = *yeb::parse_version("1.10.10");
  if (entries.size() >= 2) {
    old_version = entries.back().version;
    new_version = entries.front().version;
  }
  const int steps = yeb::count_steps(entries, old_version, new_version);
  FUZZ_CHECK(steps >= 1);
  FUZZ_CHECK(static_cast<std::size_t>(steps) <= entries.size() + 1);

  const yeb::VersionChange change =
      yeb::describe_version_change(old_version, new_version, text);
  FUZZ_CHECK(change.step_count == steps);
  const std::string block = yeb::render_version_changelog_block(change);
  FUZZ_CHECK(contains(block, "<old>" + old_version.text + "</old>"));
  FUZZ_CHECK(contains(block, "<new>" + new_version.text + "</new>"));
  FUZZ_CHECK(contains(
      block, "<step_count>" + std::to_string(steps) + "</step_count>"));
  // Versions and dates hold no braces, so none of the template's remains.
  FUZZ_CHECK(!contains(block, "{"));
  return 0;
}
