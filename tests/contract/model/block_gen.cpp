#include "model/block_gen.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "model/draw_choices.hpp"
#include "model/semver.hpp"
#include "yeb_home/home.hpp"

namespace version_changelog::contract {
namespace {

struct Release {
  std::string version;
  std::string date;
  int day = 0;
};

const Release& at(const std::vector<Release>& history, int index) {
  return history[static_cast<std::size_t>(index)];
}

std::string iso_date(int days_since_epoch) {
  const std::chrono::year_month_day day{
      std::chrono::sys_days{std::chrono::days{days_since_epoch}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

// A project's releases, newest first: mostly patches, now and then a minor
// or major one, some of those after release candidates; a few days or
// weeks apart, now and then two on one day.
std::vector<Release> draw_history(int releases) {
  std::vector<Release> history;
  int major = pick<int>({{6, 0}, {3, 1}, {1, 2}});
  int minor = draw_int(0, 3);
  int patch = 0;
  // The newest release about 2025, whatever the length of the history.
  int day = 20100 - releases * 12 + draw_int(0, 400);
  while (static_cast<int>(history.size()) < releases) {
    history.push_back(
        {fmt::format("{}.{}.{}", major, minor, patch), iso_date(day), day});
    day += pick<int>({{2, 0}, {6, draw_int(1, 9)}, {4, draw_int(10, 45)}});
    const int bump = draw_int(0, 99);
    if (bump < 72) {
      ++patch;
      continue;
    }
    if (bump < 94) {
      ++minor;
    } else {
      ++major;
      minor = 0;
    }
    patch = 0;
    if (chance(15)) {
      for (int rc = 1, last = draw_int(1, 2); rc <= last; ++rc) {
        history.push_back(
            {fmt::format("{}.{}.{}-rc.{}", major, minor, patch, rc),
             iso_date(day), day});
        day += draw_int(1, 6);
      }
    }
  }
  history.resize(static_cast<std::size_t>(releases));
  std::ranges::reverse(history);
  return history;
}

// What sits under a release heading: subsections, and lines that name
// other versions and dates in passing.
std::vector<std::string> entry_lines(const std::string& older,
                                     const std::string& some_date) {
  switch (draw_int(0, 5)) {
    case 0:
      return {"- A change."};
    case 1:
      return {"### Added",
              "",
              "- A new option.",
              "",
              "### Fixed",
              "",
              fmt::format("- A crash introduced in [{}].", older)};
    case 2:
      return {"### Changed",
              "",
              "- Bumps a dependency from 2.1.0 to 2.2.0.",
              "",
              "### BTS",
              "",
              "- Tests."};
    case 3:
      return {"### Fixed", "",
              fmt::format("- Reverts the change of {}, which broke "
                          "{}.",
                          some_date, older)};
    case 4:
      return {"### Removed",
              "",
              "- An option deprecated since 0.1.0.",
              "",
              "### Security",
              "",
              "- A path check."};
    default:
      return {"### BTS", "", "- Refactoring.", "- Build and tooling."};
  }
}

// A release whose version text starts with that of `end` or differs from
// it by one more digit in one place: 1.4.1 beside 1.4.12, 1.1.3 beside
// 1.14.3, 2.0.0-rc.1 beside 2.0.0-rc.10; now and then with build metadata.
// Newer than `end`, dated after it; none when `end` has no such
// neighbour.
std::optional<Release> newer_neighbour(const Release& end) {
  const Semver v = *parse_semver(end.version);
  const int digit = draw_int(0, 9);
  std::string version;
  if (!v.pre_release.empty()) {
    const std::string& last = v.pre_release.back();
    if (last == "0" ||
        last.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    version = fmt::format("{}{}", without_build(v), digit);
  } else if (v.patch != "0" && (v.minor == "0" || chance(70))) {
    version = fmt::format("{}.{}.{}{}", v.major, v.minor, v.patch, digit);
  } else if (v.minor != "0") {
    version = fmt::format("{}.{}{}.{}", v.major, v.minor, digit, v.patch);
  } else if (v.major != "0") {
    version = fmt::format("{}{}.{}.{}", v.major, digit, v.minor, v.patch);
  } else {
    return std::nullopt;
  }
  if (chance(20)) version += fmt::format("+build.{}", draw_int(1, 99));
  const int day = end.day + draw_int(1, 40);
  return Release{version, iso_date(day), day};
}

// Release candidates of `end`'s release, dated before it: what a reader
// that takes a heading starting with the version finds below a release
// whose own entry is missing or undated.
std::vector<Release> its_pre_releases(const Release& end) {
  const Semver v = *parse_semver(end.version);
  if (!v.pre_release.empty()) return {};
  const std::string release = without_build(v);
  std::vector<Release> candidates;
  const int count = draw_int(1, 3);
  for (int rc = count; rc >= 1; --rc) {
    const int day = end.day - draw_int(1, 6) * (count - rc + 1);
    candidates.push_back(
        {fmt::format("{}-rc.{}", release, rc), iso_date(day), day});
  }
  if (chance(30)) {
    const int day = candidates.back().day - draw_int(1, 9);
    candidates.push_back({release + "-beta.1", iso_date(day), day});
  }
  return candidates;
}

// `release` put into the history at its place by precedence, unless a
// release of its precedence is there already.
void insert_by_precedence(std::vector<Release>& history, Release release) {
  const Semver v = *parse_semver(release.version);
  const auto place = std::ranges::find_if(history, [&](const Release& r) {
    return compare_precedence(*parse_semver(r.version), v) <= 0;
  });
  if (place != history.end() &&
      compare_precedence(*parse_semver(place->version), v) == 0) {
    return;
  }
  history.insert(place, std::move(release));
}

int index_of(const std::vector<Release>& history, const std::string& version) {
  return static_cast<int>(
      std::ranges::find(history, version, &Release::version) - history.begin());
}

// `release` under a second heading, as a merge that kept both sides of a
// conflict or an entry continued further down leaves it: right below its
// first heading or one release further down, dated alike, the other of
// dated and undated, or dated otherwise.
void repeat_heading(std::vector<ChangelogEntry>& entries,
                    const Release& release, std::vector<std::string>& labels) {
  const auto first =
      std::ranges::find(entries, release.version, &ChangelogEntry::version);
  if (first == entries.end()) return;
  ChangelogEntry copy = *first;
  copy.lines = {"- Kept from the other side of a merge."};
  switch (pick<int>({{40, 0}, {40, 1}, {20, 2}})) {
    case 0:
      break;
    case 1:
      if (copy.form == HeadingForm::bracket_plain) {
        copy.form = HeadingForm::bracket_dated;
        copy.date = release.date;
      } else {
        copy.form = HeadingForm::bracket_plain;
        copy.heading_suffix.clear();
      }
      break;
    default:
      copy.form = HeadingForm::bracket_dated;
      copy.date = iso_date(release.day + draw_int(1, 3));
      break;
  }
  if (copy.form != first->form)
    labels.push_back("block: two headings of a release, one undated");
  const bool apart = chance(50);
  labels.push_back(apart ? "block: two headings apart"
                         : "block: two headings one below the other");
  const std::size_t place = std::min(
      static_cast<std::size_t>(first - entries.begin()) + (apart ? 2 : 1),
      entries.size());
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(place),
                 std::move(copy));
}

const std::vector<std::string> kPreamble{
    "All notable changes to this project will be documented in this file.", "",
    "The format is based on [Keep a "
    "Changelog](https://keepachangelog.com/en/1.1.0/),",
    "and this project adheres to [Semantic "
    "Versioning](https://semver.org/).",
    ""};

}  // namespace

Scenario draw_announced_upgrade_scenario(std::vector<std::string>& labels) {
  const int releases = pick<int>({{45, draw_int(2, 8)},
                                  {30, draw_int(9, 40)},
                                  {17, draw_int(41, 150)},
                                  {8, draw_int(151, 400)}});
  std::vector<Release> history = draw_history(releases);
  labels.push_back(releases <= 8     ? "block: a few releases"
                   : releases <= 40  ? "block: dozens of releases"
                   : releases <= 150 ? "block: over forty releases"
                                     : "block: hundreds of releases");
  int last = releases - 1;
  // The running version is mostly the newest release; a changelog ahead of
  // it happens when the plugin root is updated before the program.
  int newer = chance(12) ? std::min(draw_int(1, 2), last - 1) : 0;
  const int gap = pick<int>({{40, 1},
                             {30, draw_int(2, 5)},
                             {22, draw_int(6, 30)},
                             {8, draw_int(31, 400)}});
  int older = std::min(newer + gap, last);
  const std::string new_version = at(history, newer).version;
  const std::string old_version = at(history, older).version;
  // Now and then an end beside releases whose version text it begins, or
  // begins but for one digit, so that a reader that matches headings
  // loosely finds another release's heading for it: above it (a newer
  // release) or below it (its release candidates).
  bool tempted_by_newer = false;
  bool tempted_by_older = false;
  for (const std::string* end : {&new_version, &old_version}) {
    if (!chance(35)) continue;
    const Release release = at(history, index_of(history, *end));
    if (chance(65)) {
      if (auto neighbour = newer_neighbour(release)) {
        insert_by_precedence(history, *std::move(neighbour));
        tempted_by_newer = true;
      }
    } else {
      for (Release& candidate : its_pre_releases(release)) {
        insert_by_precedence(history, std::move(candidate));
        tempted_by_older = true;
      }
    }
  }
  newer = index_of(history, new_version);
  older = index_of(history, old_version);
  last = static_cast<int>(history.size()) - 1;
  if (tempted_by_newer)
    labels.push_back("block: an end beside a newer version it begins");
  if (tempted_by_older)
    labels.push_back("block: an end beside its release candidates");
  if (newer > 0) labels.push_back("block: entry above the new version");
  labels.push_back(older - newer == 1   ? "block: one step"
                   : older - newer <= 5 ? "block: a few steps"
                                        : "block: many steps");
  if (parse_semver(new_version)->patch.size() > 1)
    labels.push_back("block: patch number past 9");
  for (int i = newer; i < older; ++i) {
    if (at(history, i).date == at(history, i + 1).date) {
      labels.push_back("block: releases on one day");
      break;
    }
  }

  Changelog changelog;
  changelog.line_end = chance(20) ? LineEnd::crlf : LineEnd::lf;
  if (changelog.line_end == LineEnd::crlf) labels.push_back("block: CRLF");
  if (chance(70)) {
    changelog.preamble = kPreamble;
    labels.push_back("block: the file's preamble");
  }
  if (chance(10)) {
    // A heading that is no release, above the releases.
    changelog.preamble.insert(changelog.preamble.end(),
                              {"## Unreleased", "", "- Nothing yet.", ""});
    labels.push_back("block: a heading that is no release");
  }
  const bool unreleased = chance(45);
  if (unreleased) {
    changelog.entries.push_back({HeadingForm::unreleased,
                                 "",
                                 "",
                                 {"### Added", "", "- Work in progress."}});
    labels.push_back("block: unreleased section");
  }
  // Each end dated, undated or without an entry; a trimmed changelog ends
  // above the old version.
  const int new_end = pick<int>({{70, 0}, {18, 1}, {12, 2}});
  const int old_end = pick<int>({{60, 0}, {18, 1}, {10, 2}, {12, 3}});
  labels.push_back(std::array{
      "block: new end dated", "block: new end undated",
      "block: no entry for the new version"}[static_cast<std::size_t>(
      new_end)]);
  labels.push_back(std::array{"block: old end dated", "block: old end undated",
                              "block: no entry for the old version",
                              "block: changelog trimmed above the old version"}
                       [static_cast<std::size_t>(old_end)]);
  const int shown = old_end == 3 ? older : last + 1;
  bool yanked = false;
  bool pre_release = false;
  bool in_passing = false;
  for (int i = 0; i < shown; ++i) {
    const Release& release = at(history, i);
    if ((i == newer && new_end == 2) || (i == older && old_end == 2)) continue;
    ChangelogEntry entry;
    entry.version = release.version;
    entry.date = release.date;
    const bool end = i == newer || i == older;
    const bool undated =
        (i == newer && new_end == 1) || (i == older && old_end == 1);
    entry.form = undated || (!end && chance(4)) ? HeadingForm::bracket_plain
                                                : HeadingForm::bracket_dated;
    if (!end && entry.form == HeadingForm::bracket_dated && chance(3)) {
      entry.heading_suffix = " [YANKED]";
      yanked = yanked || (i > newer && i < older);
    }
    pre_release =
        pre_release || (i > newer && i < older &&
                        !parse_semver(release.version)->pre_release.empty());
    const Release& below = at(history, std::min(i + 1, last));
    entry.lines = entry_lines(below.version, below.date);
    in_passing = in_passing || entry.lines.size() > 1;
    changelog.entries.push_back(std::move(entry));
  }
  if (chance(30)) {
    // An end's release or one between them, under a second heading.
    std::vector<int> listed;
    if (new_end != 2) listed.push_back(newer);
    if (old_end <= 1) listed.push_back(older);
    if (older - newer > 1) listed.push_back(draw_int(newer + 1, older - 1));
    if (!listed.empty()) {
      const int repeated = listed[static_cast<std::size_t>(
          draw_int(0, static_cast<int>(listed.size()) - 1))];
      labels.push_back("block: a release under two headings");
      labels.push_back(repeated == newer || repeated == older
                           ? "block: two headings of an end"
                           : "block: two headings of a release between the "
                             "ends");
      repeat_heading(changelog.entries, at(history, repeated), labels);
    }
  }
  if (yanked) labels.push_back("block: a yanked release between the ends");
  if (pre_release) labels.push_back("block: pre-releases between the ends");
  if (in_passing) labels.push_back("block: versions and dates in passing");
  if (chance(60)) {
    // Link references, as Keep a Changelog ends its file.
    if (unreleased) {
      changelog.footer.push_back(
          fmt::format("[Unreleased]: https://example.com/compare/v{}...HEAD",
                      history.front().version));
    }
    for (int i = 0; i < shown; ++i) {
      const std::string& version = at(history, i).version;
      changelog.footer.push_back(
          i == last
              ? fmt::format("[{}]: https://example.com/releases/tag/v{}",
                            version, version)
              : fmt::format("[{}]: https://example.com/compare/v{}...v{}",
                            version, at(history, i + 1).version, version));
    }
    labels.push_back("block: link references");
  }
  if (chance(10)) {
    changelog.footer.insert(
        changelog.footer.begin(),
        {"## Older releases", "", "- See the project's history file.", ""});
    labels.push_back("block: a heading that is no release");
  }

  // Its shapes in the scenario's description, where a failure shows them.
  changelog.labels = labels;
  Scenario s;
  s.env.running = new_version;
  s.sentinel =
      chance(80) ? SentinelFile{"record, compact", compact_record(old_version)}
                 : SentinelFile{"record, pretty-printed",
                                fmt::format("{{\n  \"version\": \"{}\"\n}}\n",
                                            old_version)};
  s.changelog = std::move(changelog);
  Perch perch;
  perch.id = "test-yeb";
  perch.label = "readable";
  perch.info =
      yeb_home::perch_record(perch.id, "listen", "test-session", "listener");
  if (chance(25)) {
    perch.spool = SpoolState::with_rows;
    perch.earlier_rows = 1;
  }
  s.perches.push_back(std::move(perch));
  s.payload = {"session of the first perch",
               R"({"session_id":"test-session"})"};
  s.command.kind = YebCommand::Kind::hook_idle;
  return s;
}

}  // namespace version_changelog::contract
