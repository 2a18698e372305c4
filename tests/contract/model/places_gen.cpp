#include "model/places_gen.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "model/draw_choices.hpp"
#include "model/scenario_gen.hpp"
#include "yeb_home/home.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::string_view kSession = "test-session";
// Older than every running version drawn here: a yeb that takes a decoy
// record of it announces where nothing is due.
constexpr std::string_view kDecoyOld = "0.0.1";

struct Versions {
  std::string running;
  std::string old;                    // the sentinel's, when it is older
  std::string newer;                  // above the running version
  std::vector<std::string> released;  // the real changelog's, newest first
};

Versions draw_versions() {
  const int major = draw_int(0, 3);
  const int minor = draw_int(0, 20);
  const int patch = draw_int(3, 20);
  const int steps = draw_int(1, 2);
  const auto version = [&](int p) {
    return fmt::format("{}.{}.{}", major, minor, p);
  };
  Versions v{version(patch), version(patch - steps), version(patch + 1), {}};
  for (int p = patch; p >= patch - steps - 1; --p) {
    v.released.push_back(version(p));
  }
  return v;
}

Changelog real_changelog(const Versions& v) {
  Changelog changelog;
  int day = 28;
  for (const std::string& version : v.released) {
    changelog.entries.push_back({HeadingForm::bracket_dated,
                                 version,
                                 fmt::format("2026-05-{:02}", day--),
                                 {"- A change."}});
  }
  return changelog;
}

// Other dates than the real one, and pre-releases of the running version
// between the two versions: a reader of it counts other steps.
Changelog decoy_changelog(const Versions& v) {
  Changelog changelog;
  changelog.entries.push_back(
      {HeadingForm::bracket_dated, v.running, "2025-02-01", {"- A decoy."}});
  for (int i = 6; i >= 1; --i) {
    changelog.entries.push_back({HeadingForm::bracket_dated,
                                 fmt::format("{}-decoy.{}", v.running, i),
                                 fmt::format("2025-01-{:02}", 10 + i),
                                 {"- A decoy."}});
  }
  for (std::size_t i = 1; i < v.released.size(); ++i) {
    changelog.entries.push_back({HeadingForm::bracket_dated,
                                 v.released[i],
                                 fmt::format("2025-01-0{}", i),
                                 {"- A decoy."}});
  }
  return changelog;
}

std::string folder_var_label(std::string_view name, FolderVar var) {
  constexpr std::array kNames{"the sandbox home", "elsewhere", "unset",
                              "empty"};
  return fmt::format("{} {}", name, kNames[static_cast<std::size_t>(var)]);
}

// Some of `names` (each about half the time, one at least), each a decoy
// with `bytes` at `place`: tools leave more than one such file.
void add_resembling(std::vector<Decoy>& decoys, Decoy::Place place,
                    std::initializer_list<std::string_view> names,
                    const std::string& bytes) {
  bool any = false;
  for (const std::string_view name : names) {
    if (!chance(45)) continue;
    decoys.push_back({place, std::string(name), bytes});
    any = true;
  }
  if (!any) {
    decoys.push_back({place,
                      *rc::gen::elementOf(
                          std::vector<std::string>(names.begin(), names.end())),
                      bytes});
  }
}

// A whole data home at `place`: a record, a perch of the payload's
// session, a changelog.
void add_data_home(std::vector<Decoy>& decoys, Decoy::Place place,
                   const std::string& record, const Versions& v) {
  decoys.push_back({place, "last-seen-version.json", record});
  add_decoy_perch(decoys, place, "yebery");
  decoys.push_back({place, "CHANGELOG.md",
                    render_changelog(decoy_changelog(v)).value_or("")});
}

Decoy::Place place_of(FolderVar var) {
  switch (var) {
    case FolderVar::here:
      return Decoy::Place::home;
    case FolderVar::elsewhere:
      return Decoy::Place::elsewhere;
    case FolderVar::unset:
    case FolderVar::empty:
      return Decoy::Place::working_folder;
  }
  return Decoy::Place::home;
}

}  // namespace

Scenario draw_places_scenario(std::vector<std::string>& labels) {
  Scenario s;
  const Versions v = draw_versions();
  s.env.running = v.running;
  // One pointer at a time away from the sandbox, so that what a wrong
  // place holds decides the outcome: the data home's (VOR_HOME elsewhere,
  // empty or unset), the plugin root's (apart, empty or unset, mostly while
  // news is due), or neither (decoys beside the places they name).
  const int focus = pick<int>({{40, 0}, {24, 1}, {36, 2}});
  s.env.data_home = focus != 1 ? FolderVar::here
                               : pick<FolderVar>({{40, FolderVar::empty},
                                                  {30, FolderVar::unset},
                                                  {30, FolderVar::elsewhere}});
  s.env.plugin_root = focus == 2 ? pick<FolderVar>({{40, FolderVar::empty},
                                                    {30, FolderVar::unset},
                                                    {30, FolderVar::elsewhere}})
                                 : FolderVar::here;
  // Without VOR_HOME the data home may lie under HOME: a scratch folder.
  const bool named_home = s.env.data_home == FolderVar::here ||
                          s.env.data_home == FolderVar::elsewhere;
  // HOME apart from a named data home only where it holds a data home of
  // its own, which VOR_HOME overrides: a folder costs more than a run.
  const bool home_decoy = s.env.data_home == FolderVar::here &&
                          s.env.plugin_root != FolderVar::elsewhere &&
                          chance(40);
  s.env.user_home =
      !named_home || home_decoy ? FolderVar::elsewhere : FolderVar::here;
  labels.push_back(folder_var_label("VOR_HOME", s.env.data_home));
  labels.push_back(folder_var_label("CLAUDE_PLUGIN_ROOT", s.env.plugin_root));
  labels.push_back(folder_var_label("HOME", s.env.user_home));

  const int record = focus == 2 ? pick<int>({{85, 0}, {10, 1}, {5, 2}})
                                : pick<int>({{55, 0}, {30, 1}, {15, 2}});
  constexpr std::array kRecordLabels{"sentinel older", "sentinel absent",
                                     "sentinel equal"};
  labels.push_back(kRecordLabels[static_cast<std::size_t>(record)]);
  if (record == 0) s.sentinel = {"record, compact", compact_record(v.old)};
  if (record == 2) s.sentinel = {"record, compact", compact_record(v.running)};
  const bool real_perch = chance(90);
  if (real_perch) {
    s.perches.push_back({.id = "test-yeb",
                         .label = "readable",
                         .info = yeb_home::perch_record("test-yeb", "listen",
                                                        kSession, "listener")});
  } else {
    labels.push_back("no perch of the session in the sandbox");
  }
  s.payload = {"a JSON object",
               R"({"session_id":"test-session","stop_hook_active":false})"};
  s.command.kind = YebCommand::Kind::hook_idle;

  const bool pointed_home = s.env.data_home == FolderVar::here;
  const bool older = pointed_home && record == 0;
  const bool news_due = older && real_perch;
  // What a decoy record says so that reading it changes the outcome: the
  // running version where news is due (silence), else an old one (news).
  const std::string flip =
      compact_record(news_due ? v.running : std::string(kDecoyOld));
  const Changelog decoy = decoy_changelog(v);
  const std::string decoy_text = render_changelog(decoy).value_or("");

  Changelog real = real_changelog(v);
  const bool real_absent = chance(45);
  if (real_absent) {
    real.kind = Changelog::Kind::absent;
    labels.push_back("changelog absent at the plugin root");
  }
  bool changelog_in_working_folder = false;
  switch (s.env.plugin_root) {
    case FolderVar::here:
      s.changelog = real;
      break;
    case FolderVar::elsewhere:
      s.elsewhere_changelog = real;
      s.changelog = decoy;
      labels.push_back("the data home's changelog, the plugin root apart");
      break;
    case FolderVar::unset:
    case FolderVar::empty:
      s.changelog = decoy;
      labels.push_back("a changelog in the data home, no plugin root named");
      changelog_in_working_folder = news_due || chance(50);
      break;
  }

  std::vector<Decoy>& decoys = s.decoys;
  const bool plugin_root_named = s.env.plugin_root == FolderVar::here ||
                                 s.env.plugin_root == FolderVar::elsewhere;
  if (plugin_root_named && news_due && (real_absent || chance(50))) {
    labels.push_back("decoy changelog of a resembling name");
    if (real_absent) labels.push_back("decoy changelog beside no changelog");
    add_resembling(decoys, place_of(s.env.plugin_root),
                   {"changelog.md", "Changelog.md", "CHANGELOG.md.bak",
                    "CHANGELOG.md~", "docs/CHANGELOG.md", "CHANGES.md"},
                   decoy_text);
  }
  if (pointed_home && (record == 1 || chance(50))) {
    labels.push_back("decoy sentinel of a resembling name");
    if (record == 1) labels.push_back("decoy sentinel beside no sentinel");
    add_resembling(
        decoys, Decoy::Place::home,
        {"last-seen-version.json~", "last-seen-version.json.bak",
         "Last-Seen-Version.json", ".last-seen-version.json.swp",
         "last-seen-version.json.orig", "last-seen-version.old.json"},
        flip);
  }
  if (older && chance(50)) {
    labels.push_back("decoy perches in a second yebery folder");
    add_decoy_perch(decoys, Decoy::Place::home,
                    pick<std::string>({{1, "yebery.bak"},
                                       {1, "Yebery"},
                                       {1, ".yebery"},
                                       {1, "yebery-old"},
                                       {1, "yebery~"}}));
  }
  if (older && chance(40)) {
    labels.push_back("a perch named after the session, of another session");
    s.perches.push_back({.id = std::string(kSession),
                         .label = "named after the session",
                         .info = yeb_home::perch_record(
                             kSession, "listen", "other-session", "listener")});
  }
  if (!pointed_home || chance(20)) {
    labels.push_back("decoy data home in the working folder");
    add_data_home(decoys, Decoy::Place::working_folder,
                  pointed_home ? flip : compact_record(kDecoyOld), v);
    changelog_in_working_folder = false;
  }
  if (changelog_in_working_folder) {
    labels.push_back("decoy changelog in the working folder");
    decoys.push_back(
        {Decoy::Place::working_folder, "CHANGELOG.md", decoy_text});
  }
  if (home_decoy) {
    labels.push_back("decoy data home under HOME");
    add_data_home(decoys, Decoy::Place::elsewhere, flip, v);
  }
  if (chance(50)) {
    // The running version is VOR_OVERRIDE_PKG_VERSION's; a manifest's
    // version would silence the news or announce another upgrade.
    labels.push_back("plugin manifest of another version");
    const std::string version = news_due ? v.old : v.newer;
    decoys.push_back(
        chance(50)
            ? Decoy{place_of(s.env.plugin_root), ".claude-plugin/plugin.json",
                    fmt::format(R"({{"name":"yeb","version":"{}"}})", version)}
            : Decoy{place_of(s.env.plugin_root), "package.json",
                    fmt::format("{{\n  \"name\": \"yeb\",\n  \"version\": "
                                "\"{}\"\n}}\n",
                                version)});
  }
  if (news_due) labels.push_back("news due where VOR_HOME points");
  return s;
}

}  // namespace version_changelog::contract
