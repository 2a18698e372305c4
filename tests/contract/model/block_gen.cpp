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
        {fmt::format("{}.{}.{}", major, minor, patch), iso_date(day)});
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
             iso_date(day)});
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
  const std::vector<Release> history = draw_history(releases);
  labels.push_back(releases <= 8     ? "block: a few releases"
                   : releases <= 40  ? "block: dozens of releases"
                   : releases <= 150 ? "block: over forty releases"
                                     : "block: hundreds of releases");
  const int last = releases - 1;
  // The running version is mostly the newest release; a changelog ahead of
  // it happens when the plugin root is updated before the program.
  const int newer = chance(12) ? std::min(draw_int(1, 2), last - 1) : 0;
  const int gap = pick<int>({{40, 1},
                             {30, draw_int(2, 5)},
                             {22, draw_int(6, 30)},
                             {8, draw_int(31, 400)}});
  const int older = std::min(newer + gap, last);
  const std::string& new_version = at(history, newer).version;
  const std::string& old_version = at(history, older).version;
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
  const int old_end = pick<int>({{64, 0}, {18, 1}, {10, 2}, {8, 3}});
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
