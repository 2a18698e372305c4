#include "model/reader_shortcuts_gen.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "model/draw_choices.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::string_view kSession = "test-session";
// Sorts after every other perch, past the table a reader may fill first.
constexpr std::string_view kPerch = "zz-test-yeb";

std::string perch_info(std::string_view id, std::string_view session) {
  return fmt::format(R"({{"yeb_id":"{}","mode":"listen","session_id":"{}"}})",
                     id, session);
}

std::string draw_core() {
  return fmt::format("{}.{}.{}", draw_int(0, 3), draw_int(0, 12),
                     draw_int(0, 12));
}

ChangelogEntry entry(std::string version, std::string date,
                     std::string line = "- A change.") {
  return {HeadingForm::bracket_dated,
          std::move(version),
          std::move(date),
          {std::move(line)}};
}

// New, old and one entry below the old, each dated.
Changelog plain_changelog(const std::string& newer, const std::string& older,
                          const std::string& oldest) {
  Changelog changelog;
  changelog.entries = {entry(newer, "2026-05-28"), entry(older, "2026-04-11"),
                       entry(oldest, "2025-12-31")};
  return changelog;
}

// An upgrade between pre-releases of one core that a comparison which
// stops at the shorter list, or ranks a number above a word, gets wrong.
std::pair<std::string, std::string> draw_pre_release_pair(
    std::vector<std::string>& labels) {
  const std::string base =
      pick<std::string>({{1, "alpha"}, {1, "rc.1"}, {1, "beta.2"}, {1, "0"}});
  const std::string tail = pick<std::string>(
      {{1, "1"}, {1, "0"}, {1, "beta"}, {1, "1.1"}, {1, "x-2"}});
  switch (pick<int>({{1, 0}, {1, 1}})) {
    case 0:
      labels.push_back("pre-release: the old one a prefix of the new one");
      return {base, base + "." + tail};
    default:
      labels.push_back("pre-release: a number below a word");
      return {
          base + "." + std::to_string(draw_int(0, 99)),
          base + "." + pick<std::string>({{1, "beta"}, {1, "a"}, {1, "0a"}})};
  }
}

void draw_pre_release_upgrade(Scenario& s, std::vector<std::string>& labels) {
  const std::string core = draw_core();
  const auto [old_pre, new_pre] = draw_pre_release_pair(labels);
  const std::string older = core + "-" + old_pre;
  const std::string newer = core + "-" + new_pre;
  s.env.running = newer;
  s.sentinel = {"record, compact", compact_record(older)};
  // A numeric "0" sorts below every other pre-release of the core.
  s.changelog = plain_changelog(newer, older, core + "-0");
  if (older == core + "-0") s.changelog.entries.pop_back();
}

void draw_bare_version_sentinel(Scenario& s, std::vector<std::string>& labels) {
  const std::string core = draw_core();
  const std::string newer =
      fmt::format("{}.{}.{}", draw_int(4, 6), draw_int(0, 12), draw_int(0, 12));
  s.env.running = newer;
  const std::string bare = chance(25) ? newer : core;
  s.sentinel = {"a bare version text",
                pick<std::string>({{1, bare},
                                   {1, bare + "\n"},
                                   {1, bare + "\r\n"},
                                   {1, " " + bare + " \n"}})};
  s.changelog = plain_changelog(newer, core, "0.0.0");
  if (core == "0.0.0") s.changelog.entries.pop_back();
  labels.push_back(bare == newer ? "sentinel the bare running version"
                                 : "sentinel a bare older version");
}

// An upgrade from a version below 4.0.0 to a major release past it, over
// the plain changelog of the two: the sandbox whose one input each kind
// below changes. Returns the running version.
std::string lay_plain_upgrade(Scenario& s) {
  const std::string older = draw_core();
  const std::string newer = fmt::format("{}.0.0", draw_int(4, 6));
  s.env.running = newer;
  s.sentinel = {"record, compact", compact_record(older)};
  s.changelog = plain_changelog(newer, older, "0.0.0");
  if (older == "0.0.0") s.changelog.entries.pop_back();
  return newer;
}

void draw_perch_crowd(Scenario& s, std::vector<std::string>& labels) {
  lay_plain_upgrade(s);
  // Just past the tables of 64, 128 and 256 a reader may fill.
  const int cut = 64 << (draw_int(0, 5) / 2);
  const int crowd = cut + draw_int(0, 4);
  for (int i = 0; i < crowd; ++i) {
    Perch perch;
    perch.id = fmt::format("crowd-{:03}", i);
    perch.label = "another session's";
    perch.info = perch_info(perch.id, fmt::format("crowd-session-{}", i));
    s.perches.push_back(std::move(perch));
  }
  labels.push_back("a crowd of perches past 64");
  labels.push_back(fmt::format("perches past {}", cut));
}

void draw_nul_in_changelog(Scenario& s, std::vector<std::string>& labels) {
  const std::string newer = lay_plain_upgrade(s);
  const std::string middle = fmt::format("{}.0.0-rc.1", newer.substr(0, 1));
  s.changelog.entries.insert(s.changelog.entries.begin() + 1,
                             entry(middle, "2026-05-02"));
  const std::string line =
      pick<std::string>({{1, std::string("- Reads a name\0 past a NUL.", 27)},
                         {1, std::string("\0\0\0\0", 4)},
                         {1, std::string("- A pasted \0", 12)}});
  switch (pick<int>({{1, 0}, {1, 1}, {1, 2}})) {
    case 0:
      s.changelog.entries[0].lines.push_back(line);
      labels.push_back("NUL byte in the new entry");
      break;
    case 1:
      s.changelog.entries[1].lines.push_back(line);
      labels.push_back("NUL byte in an entry between");
      break;
    default:
      s.changelog.preamble = {"All notable changes.", line};
      labels.push_back("NUL byte in the preamble");
      break;
  }
}

void draw_old_entry_past_256(Scenario& s, std::vector<std::string>& labels) {
  const int major = draw_int(1, 3);
  const std::string newer = fmt::format("{}.0.0", major + 1);
  const std::string older = fmt::format("{}.0.0", major);
  s.env.running = newer;
  s.sentinel = {"record, compact", compact_record(older)};
  s.changelog.entries.push_back(entry(newer, "2026-05-28"));
  // The old entry at heading 258 or later.
  for (int i = draw_int(256, 420); i >= 1; --i) {
    s.changelog.entries.push_back(
        entry(fmt::format("{}.0.{}", major, i),
              fmt::format("2025-{:02}-{:02}", 1 + i % 12, 1 + i % 28)));
  }
  s.changelog.entries.push_back(entry(older, "2024-12-31"));
  labels.push_back("old entry past the 256th heading");
}

// An upgrade whose payload names no session a perch can hold: a reader
// that takes the member's type for granted, or the only perch for the
// session, breaks.
void draw_upgrade_without_a_session(Scenario& s,
                                    std::vector<std::string>& labels) {
  lay_plain_upgrade(s);
  labels.push_back("payload without a string session");
  s.payload.label = "a payload without a string session";
  s.payload.bytes =
      pick<std::string>({{2, R"({"stop_hook_active":false})"},
                         {1, R"({"session_id":42,"stop_hook_active":false})"},
                         {1, R"({"session_id":null})"},
                         {1, R"({"session_id":true})"},
                         {1, R"({"session_id":{"id":"test-session"}})"},
                         {1, R"({"session_id":["test-session"]})"}});
}

void draw_changelog_past_a_mebibyte(Scenario& s,
                                    std::vector<std::string>& labels) {
  lay_plain_upgrade(s);
  // Past 1 MiB, where a reader's buffer or a regex's recursion gives out.
  s.changelog.filler_lines = static_cast<std::size_t>(draw_int(14000, 20000));
  labels.push_back("an upgrade over a changelog past 1 MiB");
}

}  // namespace

Scenario draw_reader_shortcut_scenario(std::vector<std::string>& labels) {
  Scenario s;
  // A crowd costs some ten times another scenario to lay out and read.
  switch (pick<int>({{3, 0}, {3, 1}, {1, 2}, {3, 3}, {2, 4}, {2, 5}, {1, 6}})) {
    case 0:
      draw_pre_release_upgrade(s, labels);
      break;
    case 1:
      draw_bare_version_sentinel(s, labels);
      break;
    case 2:
      draw_perch_crowd(s, labels);
      break;
    case 3:
      draw_nul_in_changelog(s, labels);
      break;
    case 4:
      draw_old_entry_past_256(s, labels);
      break;
    case 5:
      draw_upgrade_without_a_session(s, labels);
      break;
    default:
      draw_changelog_past_a_mebibyte(s, labels);
      break;
  }
  Perch own{.id = std::string(kPerch),
            .label = "the session's",
            .info = perch_info(kPerch, kSession)};
  s.perches.push_back(std::move(own));
  if (s.payload.bytes.empty()) {
    s.payload = {
        "a host's payload",
        fmt::format(R"({{"session_id":"{}","stop_hook_active":false}})",
                    kSession)};
  }
  s.command.kind = YebCommand::Kind::hook_idle;
  return s;
}

}  // namespace version_changelog::contract
