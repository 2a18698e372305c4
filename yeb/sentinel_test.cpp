/*
 * Checks the sentinel, the small JSON record of a version kept in the data home, through real
 * files in scratch folders. One case lays down prepared content and compares the state that
 * read_sentinel reports for it with the expected one. The other runs write_sentinel repeatedly
 * over existing content and compares the file byte for byte. Both reach the harness through one
 * table sorted by name.
 */
#include "yeb/sentinel.hpp"

#include <string>
#include <string_view>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {
namespace {

std::string_view state_name(SentinelState state) {
  switch (state) {
    case SentinelState::missing:
      return "missing";
    case SentinelState::unreadable:
      return "unreadable";
    case SentinelState::malformed:
      return "malformed";
    case SentinelState::equal:
      return "equal";
    case SentinelState::older:
      return "older";
    case SentinelState::newer:
      return "newer";
  }
  return "?";
}

}  // namespace

void sentinel_read_classifies_every_state() {
  // Sentinel content; nullopt for no file, kFolder for a folder in its place.
  static constexpr std::string_view kFolder = "<folder>";
  struct Row {
    std::optional<std::string_view> content;
    SentinelState state;
  };
  // States are relative to the running 1.10.10. Numbers compare as numbers, so 1.9.99 is older (9
  // < 10 decides before 99 is looked at); a pre-release sorts below its release, and build
  // metadata does not count. The NUL rows pass their length, 20 + 3 = 23 and 21 + 1 = 22, because
  // a view built from a bare literal would end at the first NUL.
  const Row rows[] = {
      {std::nullopt, SentinelState::missing},
      {kFolder, SentinelState::unreadable},
      {"", SentinelState::malformed},
      {"not-json-at-all-just-garbage", SentinelState::malformed},
      {"{\"version\":\"$(echo pwned)\"}", SentinelState::malformed},
      {R"({"version":1})", SentinelState::malformed},
      {R"({"other":"1.10.10"})", SentinelState::malformed},
      {R"(["1.10.10"])", SentinelState::malformed},
      {R"({"version":"v1.10.10"})", SentinelState::malformed},
      // A record followed by more bytes is no JSON text: one written over
      // a longer one without truncating, two appended, NUL padding.
      {R"({"version":"1.10.9"}-rc.1"})", SentinelState::malformed},
      {R"({"version":"1.10.9"}{"version":"1.10.9"})", SentinelState::malformed},
      {std::string_view("{\"version\":\"1.10.9\"}\0\0\0", 23),
       SentinelState::malformed},
      {std::string_view("{\"version\":\"1.10.10\"}\0", 22),
       SentinelState::malformed},
      {R"({"version":"1.10.10"})", SentinelState::equal},
      {"{\"version\": \"1.10.10\"}\n", SentinelState::equal},
      {R"({"version":"1.10.10+build.9"})", SentinelState::equal},
      {R"({"version":"1.10.9"})", SentinelState::older},
      {R"({"version":"1.10.10-rc.1"})", SentinelState::older},
      {R"({"version":"1.9.99"})", SentinelState::older},
      {R"({"version":"1.11.0"})", SentinelState::newer},
      {R"({"version":"2.0.0-alpha"})", SentinelState::newer},
  };
  const auto running = parse_version("1.10.10");
  for (const Row& row : rows) {
    // A fresh folder for each row, so no file or folder of an earlier row is found or gets in the
    // way.
    const ScratchFolder home;
    const std::string what(row.content.value_or("<no file>"));
    // An empty optional equals no text, so the nullopt row takes neither branch and nothing is
    // created; "" does hold a value and writes an empty file.
    if (row.content == kFolder) {
      std::filesystem::create_directory(sentinel_path(home.path()));
    } else if (row.content) {
      write_text(sentinel_path(home.path()), *row.content);
    }
    const SentinelReading seen = read_sentinel(home.path(), *running);
    harness::check_eq(state_name(seen.state), state_name(row.state), what);
    const bool compared = row.state == SentinelState::equal ||
                          row.state == SentinelState::older ||
                          row.state == SentinelState::newer;
    harness::check_eq(seen.recorded.has_value(), compared,
                      what + ": recorded version");
  }
}

void sentinel_write_replaces_the_whole_record_compactly() {
  const ScratchFolder home;
  struct Row {
    std::string_view version, expected;
  };
  static constexpr Row kRows[] = {
      {"1.10.10", R"({"version":"1.10.10"})"},
      {"1.10.9", R"({"version":"1.10.9"})"},
      {"1.2.3-rc.1+b.5", R"({"version":"1.2.3-rc.1+b.5"})"},
  };
  // 38 bytes against at most 28 for a record, so a tail left behind would show.
  write_text(sentinel_path(home.path()),
             "a much longer text than any record ...");
  // The rows share one folder: 1.10.9 goes over a record one byte longer, where a write without
  // truncating would end in "}}".
  for (const Row& row : kRows) {
    const Status written = write_sentinel(home.path(), row.version);
    harness::check(written.ok(), written.error());
    harness::check_eq(read_text(sentinel_path(home.path())).value_or("<none>"),
                      row.expected, "sentinel bytes");
  }
  // A temporary file left beside the sentinel would raise the count to 2.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(home.path())) {
    ++entries;
  }
  harness::check_eq(entries, std::size_t{1}, "only the sentinel is left");
}

namespace {

constexpr std::array kCases{
    harness::make_case<&sentinel_read_classifies_every_state>(
        "sentinel_read_classifies_every_state"),
    harness::make_case<&sentinel_write_replaces_the_whole_record_compactly>(
        "sentinel_write_replaces_the_whole_record_compactly"),
};
// A case added out of name order stops the build.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> sentinel_cases() { return kCases; }

}  // namespace yeb::test
