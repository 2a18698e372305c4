/*
 * Runs find_perch against small folder trees built on disk. Each row lays out its tree in a
 * scratch folder, the same session id is looked up in all of them, and the id and folder of the
 * perch found are compared with the row.
 */
#include "yeb/perch.hpp"

#include <string>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"

namespace yeb::test {

void perch_lookup_matches_session_id_in_info_json() {
  // Each row lays out a yebery folder and names the perch expected for the
  // session "test-session-live" (empty: none).
  struct Row {
    std::string_view name;
    // Lambdas without captures convert to this plain pointer, so each row carries its own set-up.
    void (*lay_out)(const std::filesystem::path& home);
    std::string_view expected;
  };
  const Row rows[] = {
      {"no yebery folder", [](const std::filesystem::path&) {}, ""},
      {"live perch beside its psyche companion",
       [](const std::filesystem::path& home) {
         make_perch(home, "test-live", "live", "test-session-live");
         make_perch(home, "test-live-psyche", "psyche", "test-session-psyche");
       },
       "test-live"},
      {"only other sessions",
       [](const std::filesystem::path& home) {
         // The two ids here are a shorter and a longer neighbour of the one looked up, so a match
         // on a mere prefix would show.
         make_perch(home, "a", "listen", "test-session");
         make_perch(home, "b", "psyche", "test-session-live-not");
       },
       ""},
      {"broken records passed over",
       [](const std::filesystem::path& home) {
         // These names sort before "zzz", so the search meets bad JSON, an array and a folder
         // without info.json before it reaches the good perch.
         write_text(home / "yebery" / "aaa" / "info.json", "{not json");
         write_text(home / "yebery" / "bbb" / "info.json", "[]");
         std::filesystem::create_directories(home / "yebery" / "ccc");
         write_text(home / "yebery" / "plain-file", "x");
         make_perch(home, "zzz", "live", "test-session-live");
       },
       "zzz"},
      {"session id that is a number",
       [](const std::filesystem::path& home) {
         write_text(home / "yebery" / "n" / "info.json", R"({"session_id":7})");
       },
       ""},
      {"linked folder passed over",
       [](const std::filesystem::path& home) {
         // The record behind the link would match, so the expected empty result depends on the
         // link being skipped.
         make_perch(home / "elsewhere", "outside", "live", "test-session-live");
         std::filesystem::create_directories(home / "yebery");
         std::filesystem::create_directory_symlink(
             home / "elsewhere" / "yebery" / "outside",
             home / "yebery" / "link");
       },
       ""},
  };
  for (const Row& row : rows) {
    const ScratchFolder home;
    row.lay_out(home.path());
    const auto found = find_perch(home.path(), "test-session-live");
    // The message is built even when the check passes, so error() is asked for only on failure.
    harness::check(found.ok(), std::string(row.name) + ": " +
                                   (found.ok() ? "" : found.error()));
    const std::string id = found->perch ? found->perch->id : "";
    harness::check_eq(id, row.expected, row.name);
    // No row holds an untrusted folder with the wanted session. Broken records and links are
    // dropped silently and must not be counted here.
    harness::check_eq(found->passed_over.size(), std::size_t{0},
                      std::string(row.name) + ": passed over");
    if (found->perch) {
      harness::check_eq(found->perch->folder.string(),
                        (home.path() / "yebery" / id).string(),
                        std::string(row.name) + ": folder");
    }
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<&perch_lookup_matches_session_id_in_info_json>(
        "perch_lookup_matches_session_id_in_info_json"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> perch_cases() { return kCases; }

}  // namespace yeb::test
