#include "model/places_gen.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <array>
#include <initializer_list>
#include <optional>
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

// What lies beside a pointer that names no folder, where a yeb that looked
// past it would read: HOME's own data home (at its top and in a dot
// folder) beside an unusable VOR_HOME, a changelog in the folder above an
// unusable plugin root, and a plain file holding what the pointer's
// folder would hold.
void add_beside_unusable(Scenario& s, const Versions& v,
                         const std::string& changelog_text) {
  const UnusablePointer& pointer = *s.unusable_pointer;
  const std::string old_record = compact_record(kDecoyOld);
  const bool plain_file = pointer.path == "a-plain-file";
  switch (pointer.var) {
    case UnusablePointer::Var::data_home: {
      const std::size_t first = s.decoys.size();
      add_data_home(s.decoys, Decoy::Place::elsewhere, old_record, v);
      const std::size_t end = s.decoys.size();
      for (std::size_t i = first; i < end; ++i) {
        Decoy dotted = s.decoys[i];
        dotted.path = ".vor/" + dotted.path;
        s.decoys.push_back(std::move(dotted));
      }
      if (plain_file) {
        s.decoys.push_back({Decoy::Place::elsewhere, pointer.path, old_record});
      }
      break;
    }
    case UnusablePointer::Var::plugin_root:
      s.decoys.push_back(
          {Decoy::Place::elsewhere, "CHANGELOG.md", changelog_text});
      if (plain_file) {
        s.decoys.push_back(
            {Decoy::Place::elsewhere, pointer.path, changelog_text});
      }
      break;
    case UnusablePointer::Var::user_home:
      if (plain_file) {
        s.decoys.push_back(
            {Decoy::Place::elsewhere, pointer.path, "not a folder\n"});
      }
      break;
  }
}

// VOR_OVERRIDE_PKG_VERSION unset or empty over a first install, so that the
// record written is yeb's own version, beside manifests of other versions
// in the folder yeb starts in and under HOME: neither may stand for yeb's
// own.
void without_override(Scenario& s, const Versions& v,
                      std::vector<std::string>& labels) {
  s.env.running = chance(60) ? std::nullopt : std::optional<std::string>("");
  // What the plugin root holds (its manifest, its changelog's top entry)
  // may name the plugin's version where no override does: left to yeb, so
  // the plugin root holds neither.
  s.changelog.kind = Changelog::Kind::absent;
  labels.push_back(s.env.running ? "VOR_OVERRIDE_PKG_VERSION empty"
                                 : "VOR_OVERRIDE_PKG_VERSION unset");
  labels.push_back("manifests of other versions beside yeb's own");
  const auto manifest = [](const std::string& version) {
    return fmt::format("{{\n  \"name\": \"yeb\",\n  \"version\": \"{}\"\n}}\n",
                       version);
  };
  s.decoys.push_back(
      {Decoy::Place::working_folder, "package.json", manifest(v.newer)});
  s.decoys.push_back(
      {Decoy::Place::elsewhere, "package.json", manifest(v.old)});
  s.decoys.push_back(
      {Decoy::Place::elsewhere, ".claude-plugin/plugin.json",
       fmt::format(R"({{"name":"yeb","version":"{}"}})", v.running)});
}

// Where news would be due, the payload or the session's info.json all but
// empty, as a host or a crash leaves them: no session, so no perch is the
// session's, and the run stays silent with the old record kept.
void blank_input(Scenario& s, std::vector<std::string>& labels) {
  const std::string bytes =
      pick<std::string>({{2, ""}, {2, " \t\n"}, {2, "\n"}, {1, "{"}});
  if (chance(50)) {
    labels.push_back("payload blank");
    s.payload = {"all but empty", bytes};
  } else {
    labels.push_back("info.json blank");
    s.perches.front().info = bytes;
    s.perches.front().label = "info.json all but empty";
  }
}

// A pointer set to a path under the folder elsewhere that names no folder.
UnusablePointer draw_unusable_pointer(std::vector<std::string>& labels,
                                      UnusablePointer::Var var) {
  UnusablePointer pointer;
  pointer.var = var;
  // A VOR_HOME whose parents are missing is left out: hosts and the tools
  // that wrap yeb keep their own files beside the data home, in its parent.
  const bool data_home = var == UnusablePointer::Var::data_home;
  switch (data_home ? 2 * draw_int(0, 1) : draw_int(0, 2)) {
    case 0:
      pointer = {pointer.var, "gone", "a folder that does not exist"};
      break;
    case 1:
      pointer = {pointer.var, "gone/deeper/folder",
                 "a folder whose parents do not exist"};
      break;
    default:
      pointer = {pointer.var, "a-plain-file", "a plain file"};
      break;
  }
  constexpr std::array kNames{"VOR_HOME", "CLAUDE_PLUGIN_ROOT", "HOME"};
  const std::string_view name = kNames[static_cast<std::size_t>(pointer.var)];
  labels.push_back(fmt::format("{} names no folder", name));
  labels.push_back(fmt::format("{} names {}", name, pointer.label));
  return pointer;
}

// The sandbox's one perch of the session comes first when there is one.
bool has_perch_of_session(const Scenario& s) {
  return !s.perches.empty() && s.perches.front().label == "readable";
}

// Perches' records below where perches are, as a user's copy before a
// clean-up or an unpacked archive leave them: under a folder of yebery/
// that is no perch, or inside a perch. Only yebery/<id>/ is a perch, so
// none of them may receive anything, whether the session has a perch at
// its place or not.
void add_nested_perches(Scenario& s, std::vector<std::string>& labels) {
  const auto nested = [&](const std::string& folder, std::string_view id) {
    s.decoys.push_back(
        {Decoy::Place::home, folder + "/info.json",
         yeb_home::perch_record(id, "listen", kSession, "listener")});
    s.decoys.push_back({Decoy::Place::home, folder + "/ready", ""});
  };
  labels.push_back(!has_perch_of_session(s)
                       ? "nested records of the session, no perch of it"
                       : "nested records of the session beside its perch");
  bool any = false;
  if (chance(50)) {
    nested(pick<std::string>({{1, "yebery/old/test-yeb"},
                              {1, "yebery/archive/test-yeb"},
                              {1, "yebery/archive/a-copy"},
                              {1, "yebery/backup/yebery/test-yeb"}}),
           "test-yeb");
    labels.push_back("a record of the session in a folder of yebery");
    any = true;
  }
  if (!s.perches.empty() && (!any || chance(50))) {
    nested(fmt::format("yebery/{}/{}", s.perches.front().id,
                       pick<std::string>({{1, "old"}, {1, "backup/test-yeb"}})),
           s.perches.front().id);
    labels.push_back("a record of the session inside a perch");
  } else if (!any) {
    nested("yebery/old/test-yeb", "test-yeb");
    labels.push_back("a record of the session in a folder of yebery");
  }
}

// A file of each name yeb reads, in every folder the sandbox holds but
// the one its pointer names: a record in each perch folder (an older
// layout kept one per agent there), in yebery/ itself, in the folder yeb
// starts in and in the folder elsewhere (HOME, or the plugin root apart);
// a changelog in each perch folder and in yebery/. Each would change the
// outcome if read: a record of the running version where news is due, an
// old one elsewhere; a changelog of other dates and steps.
void add_read_names_everywhere(Scenario& s, const Versions& v, bool news_due,
                               const std::string& changelog,
                               std::vector<std::string>& labels) {
  const std::string record =
      compact_record(news_due ? v.running : std::string(kDecoyOld));
  labels.push_back("a record of the sentinel's name in every other folder");
  if (has_perch_of_session(s)) {
    labels.push_back("a record in the session's perch folder");
  }
  for (const Perch& perch : s.perches) {
    s.decoys.push_back(
        {Decoy::Place::home,
         fmt::format("yebery/{}/last-seen-version.json", perch.id), record});
    if (news_due) {
      s.decoys.push_back({Decoy::Place::home,
                          fmt::format("yebery/{}/CHANGELOG.md", perch.id),
                          changelog});
    }
  }
  s.decoys.push_back(
      {Decoy::Place::home, "yebery/last-seen-version.json", record});
  if (news_due) {
    s.decoys.push_back({Decoy::Place::home, "yebery/CHANGELOG.md", changelog});
  }
  if (chance(50)) {
    s.decoys.push_back(
        {Decoy::Place::working_folder, "last-seen-version.json", record});
  }
  if (chance(50)) {
    s.decoys.push_back(
        {Decoy::Place::elsewhere, "last-seen-version.json", record});
  }
}

Scenario draw_places(std::vector<std::string>& labels, bool pointer_states) {
  Scenario s;
  const Versions v = draw_versions();
  s.env.running = v.running;
  // One pointer at a time away from the sandbox, so that what a wrong
  // place holds decides the outcome: the data home's (VOR_HOME elsewhere,
  // empty or unset), the plugin root's (apart, empty or unset, mostly while
  // news is due), or neither (decoys beside the places they name).
  // Of pointer states, one pointer set to a path that names no folder,
  // which is still what it names (no cause to look anywhere else), or all
  // pointers at the sandbox over a sentinel all but empty, HOME at times
  // naming no folder.
  const int states =
      pointer_states ? pick<int>({{25, 0}, {25, 1}, {15, 2}, {20, 3}, {15, 4}})
                     : -1;
  const int focus = !pointer_states ? pick<int>({{40, 0}, {24, 1}, {36, 2}})
                    : states >= 2   ? 0
                                    : 3;
  s.env.data_home = focus != 1 ? FolderVar::here
                               : pick<FolderVar>({{40, FolderVar::empty},
                                                  {30, FolderVar::unset},
                                                  {30, FolderVar::elsewhere}});
  s.env.plugin_root = focus == 2 ? pick<FolderVar>({{40, FolderVar::empty},
                                                    {30, FolderVar::unset},
                                                    {30, FolderVar::elsewhere}})
                                 : FolderVar::here;
  using Var = UnusablePointer::Var;
  if (focus == 3) {
    s.unusable_pointer = draw_unusable_pointer(
        labels, states == 0 ? Var::data_home : Var::plugin_root);
  } else if (states == 2 && chance(50)) {
    // HOME is no concern of a run whose VOR_HOME names the data home.
    s.unusable_pointer = draw_unusable_pointer(labels, Var::user_home);
  }
  const auto unusable = [&](Var var) {
    return s.unusable_pointer && s.unusable_pointer->var == var;
  };
  if (unusable(Var::data_home)) s.env.data_home = FolderVar::elsewhere;
  if (unusable(Var::plugin_root)) s.env.plugin_root = FolderVar::elsewhere;
  // Without VOR_HOME the data home may lie under HOME: a scratch folder.
  const bool named_home = s.env.data_home == FolderVar::here ||
                          s.env.data_home == FolderVar::elsewhere;
  // HOME apart from a named data home only where it holds a data home of
  // its own, which VOR_HOME overrides: a folder costs more than a run.
  const bool home_decoy = s.env.data_home == FolderVar::here &&
                          s.env.plugin_root != FolderVar::elsewhere &&
                          !unusable(Var::user_home) && chance(40);
  // HOME apart beside a VOR_HOME that names no folder: the data home a yeb
  // that falls back to HOME's would find lies there.
  s.env.user_home = !named_home || home_decoy || unusable(Var::data_home) ||
                            unusable(Var::user_home) || states == 3
                        ? FolderVar::elsewhere
                        : FolderVar::here;
  if (!unusable(Var::data_home)) {
    labels.push_back(folder_var_label("VOR_HOME", s.env.data_home));
  }
  if (!unusable(Var::plugin_root)) {
    labels.push_back(folder_var_label("CLAUDE_PLUGIN_ROOT", s.env.plugin_root));
  }
  if (!unusable(Var::user_home)) {
    labels.push_back(folder_var_label("HOME", s.env.user_home));
  }

  // A sentinel all but empty (what a crash, a truncation or an editor
  // leaves) is no record: a first install, which records the running
  // version, whatever a decoy record beside it says.
  const int record =
      !pointer_states ? (focus == 2 ? pick<int>({{85, 0}, {10, 1}, {5, 2}})
                                    : pick<int>({{55, 0}, {30, 1}, {15, 2}}))
      : states == 0   ? pick<int>({{55, 0}, {30, 1}, {15, 2}})
      : states == 1   ? pick<int>({{80, 0}, {5, 1}, {5, 2}, {10, 3}})
      : states == 2   ? pick<int>({{35, 0}, {5, 1}, {60, 3}})
      : states == 3   ? pick<int>({{50, 1}, {50, 3}})
                      : 0;
  constexpr std::array kRecordLabels{"sentinel older", "sentinel absent",
                                     "sentinel equal", "sentinel blank"};
  labels.push_back(kRecordLabels[static_cast<std::size_t>(record)]);
  if (record == 0) s.sentinel = {"record, compact", compact_record(v.old)};
  if (record == 2) s.sentinel = {"record, compact", compact_record(v.running)};
  if (record == 3) {
    s.sentinel = pick<SentinelFile>({{2, {"empty", ""}},
                                     {2, {"white space only", " \t\n"}},
                                     {2, {"a lone line end", "\n"}},
                                     {1, {"a lone CRLF", "\r\n"}},
                                     {1, {"one byte", "{"}}});
    labels.push_back("sentinel " + s.sentinel.label);
  }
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
      if (unusable(Var::plugin_root)) {
        s.elsewhere_changelog.kind = Changelog::Kind::absent;
      }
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
  if (pointed_home && (record == 1 || record == 3 || chance(50))) {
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
  // Without the override the plugin root's own manifest may well be where
  // yeb's version comes from: no manifest of another version there.
  if (states != 3 && chance(50)) {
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
  if (s.unusable_pointer) add_beside_unusable(s, v, decoy_text);
  if (states == 3) without_override(s, v, labels);
  if (states == 4 && real_perch) blank_input(s, labels);
  if (news_due && states != 4) {
    labels.push_back("news due where VOR_HOME points");
  }
  // Drawn last, so that every earlier draw stays as it was for a seed.
  if (pointed_home && states != 4 && (!real_perch || chance(40))) {
    add_nested_perches(s, labels);
  }
  if (pointed_home && chance(50)) {
    add_read_names_everywhere(s, v, news_due && states != 4, decoy_text,
                              labels);
  }
  return s;
}

}  // namespace

Scenario draw_places_scenario(std::vector<std::string>& labels) {
  return draw_places(labels, false);
}

Scenario draw_pointer_states_scenario(std::vector<std::string>& labels) {
  return draw_places(labels, true);
}

}  // namespace version_changelog::contract
