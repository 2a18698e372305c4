/*
 * Makes one generated scenario real and records what a yeb run does to it. run_scenario drives the
 * rest: it lays out files in scratch folders, builds the command, wraps it if the input is split
 * or the working folder moves, and reads the same state before and after the run. Layout comes
 * before the command and the first snapshots, so the differences between the two readings belong
 * to the run. The wrappers share one route, behind, which carries a command's words, environment,
 * input and time limit over to a launcher.
 */
#include "scenario_run.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "contract_runs.hpp"
#include "harness/case.hpp"
#include "model/scenario.hpp"
#include "property_runner.hpp"
#include "sandbox.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scratch_folder.hpp"
#include "yeb_home/home.hpp"
#include "yeb_home/spool.hpp"
#include "yeb_home/yeb_program.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

yeb_home::Spool spool_of(SpoolState state) {
  switch (state) {
    case SpoolState::absent:
      return yeb_home::Spool::none;
    case SpoolState::empty_file:
      return yeb_home::Spool::empty_file;
    case SpoolState::with_rows:
      return yeb_home::Spool::rows;
    case SpoolState::not_a_database:
      return yeb_home::Spool::not_a_database;
    case SpoolState::folder:
      return yeb_home::Spool::folder;
  }
  return yeb_home::Spool::none;
}

// Covers only what yeb_home::Home can express. Folders in place of files, stray files, decoys and
// links are added by lay_out_scenario once this home is on disk.
yeb_home::Home home_of(const Scenario& s) {
  yeb_home::Home home;
  // A folder sentinel passes no bytes here, because lay_out_scenario later creates a directory at
  // that same path.
  home.sentinel = s.sentinel.folder ? std::nullopt : s.sentinel.bytes;
  home.changelog = render_changelog(s.changelog);
  for (const Perch& perch : s.perches) {
    yeb_home::Perch laid{.id = perch.id};
    laid.info = perch.info ? yeb_home::Info::record : yeb_home::Info::missing;
    laid.info_bytes = perch.info;
    laid.ready = perch.ready;
    laid.spool = spool_of(perch.spool);
    if (perch.spool == SpoolState::with_rows) {
      laid.rows.push_back({.from_id = "other-agent", .body = "hello"});
      constexpr std::size_t kBulkRow = 256 * 1024;
      // Rounds up to whole rows: bulk_bytes of 300000 gives two rows of 262144 bytes, and 0 gives
      // none.
      for (std::size_t bytes = 0; bytes < perch.bulk_bytes; bytes += kBulkRow) {
        laid.rows.push_back(
            {.from_id = "other-agent", .body = std::string(kBulkRow, 'b')});
      }
      for (int i = 0; i < perch.earlier_rows; ++i) {
        laid.rows.push_back({.body = "<vor-version-changelog>an earlier upgrade"
                                     "</vor-version-changelog>"});
      }
    }
    home.perches.push_back(std::move(laid));
  }
  return home;
}

// The value a folder variable takes, or nothing when it is unset.
std::optional<std::string> folder_value(FolderVar var, const fs::path& home,
                                        const fs::path& elsewhere) {
  switch (var) {
    case FolderVar::here:
      return home.string();
    case FolderVar::elsewhere:
      return elsewhere.string();
    case FolderVar::unset:
      return std::nullopt;
    case FolderVar::empty:
      // An empty string is a value, unlike nullopt: set_or_remove then sets the variable to
      // nothing instead of removing it.
      return std::string();
  }
  return std::nullopt;
}

// Removal has to be explicit. A variable merely left alone would reach the child with whatever
// value the test process has.
void set_or_remove(testkit::Command& run, const std::string& name,
                   const std::optional<std::string>& value) {
  if (value) {
    run.set_env(name, *value);
  } else {
    run.remove_env(name);
  }
}

}  // namespace

testkit::Command scenario_command(const Scenario& s, const fs::path& home,
                                  const fs::path& elsewhere) {
  testkit::Command run = contract_yeb_command();
  switch (s.command.kind) {
    case YebCommand::Kind::hook_idle:
      run.arg("hook-idle");
      run.payload(s.payload.bytes);
      break;
    case YebCommand::Kind::version_remind:
      run.arg("version-remind").arg(s.command.argument);
      break;
    case YebCommand::Kind::version_remind_no_argument:
      run.arg("version-remind");
      break;
  }
  const std::optional<std::string> user_home =
      folder_value(s.env.user_home, home, elsewhere);
  set_or_remove(run, "VOR_HOME",
                folder_value(s.env.data_home, home, elsewhere));
  set_or_remove(run, "CLAUDE_PLUGIN_ROOT",
                folder_value(s.env.plugin_root, home, elsewhere));
  set_or_remove(run, "HOME", user_home);
  set_or_remove(run, "USERPROFILE", user_home);
  set_or_remove(run, "VOR_OVERRIDE_PKG_VERSION", s.env.running);
  set_or_remove(run, "YEB_ECHO_COMMUNE", s.env.echo_commune);
  // Has to follow the set_or_remove calls above, since it replaces the value they gave the same
  // variable.
  if (const std::optional<UnusablePointer>& unusable = s.unusable_pointer) {
    const std::string value = (elsewhere / unusable->path).string();
    switch (unusable->var) {
      case UnusablePointer::Var::data_home:
        run.set_env("VOR_HOME", value);
        break;
      case UnusablePointer::Var::plugin_root:
        run.set_env("CLAUDE_PLUGIN_ROOT", value);
        break;
      case UnusablePointer::Var::user_home:
        run.set_env("HOME", value);
        run.set_env("USERPROFILE", value);
        break;
    }
  }
  run.set_env("VOR_TRAMPOLINE_GUARD", "1");
  run.remove_env("YEB_SESSION_ID")
      .remove_env("YEB_HANDOFF_CHILD")
      .remove_env("YEB_SKIP_RESUME");
  return run;
}

// The order matters: the plain home first, then the extras placed in it, and the links last,
// because they move files that the earlier steps wrote.
void lay_out_scenario(const Scenario& s, const fs::path& home,
                      const fs::path& elsewhere, const fs::path& working) {
  yeb_home::lay_out(home, home, home_of(s));
  if (s.sentinel.folder) {
    const fs::path folder = yeb_home::sentinel_path(home);
    fs::create_directories(folder);
    testkit::write_file(folder / "kept", "a file in the folder\n");
  }
  for (const Perch& perch : s.perches) {
    if (perch.info_folder) {
      fs::create_directories(home / "yebery" / perch.id / "info.json");
    }
  }
  if (s.stray_file_in_yebery) {
    fs::create_directories(home / "yebery");
    testkit::write_file(home / "yebery" / "stray", "not a perch\n");
  }
  // The plugin_root test also protects the home: callers pass the home itself as `elsewhere` when
  // nothing points away, and an unconditional write would then replace the home's own changelog.
  if (const auto changelog = render_changelog(s.elsewhere_changelog);
      changelog && s.env.plugin_root == FolderVar::elsewhere) {
    testkit::write_file(yeb_home::changelog_path(elsewhere), *changelog);
  }
  for (const Decoy& decoy : s.decoys) {
    // Indexed by the enum's numeric value, so the array must keep the order of Decoy::Place. A
    // decoy for the working folder needs a non-empty `working`; otherwise its path would be
    // relative to the test's current folder.
    const fs::path place = std::array{
        home, elsewhere, working}[static_cast<std::size_t>(decoy.place)];
    const fs::path path = place / decoy.path;
    fs::create_directories(path.parent_path());
    testkit::write_file(path, decoy.bytes);
  }
  // The file moves to its target and a link takes its old place. The link text is relative to the
  // link's own folder, as symlinks are resolved: a link at a/b to c/d holds "../c/d". The target's
  // parent is created first because rename makes no folders.
  for (const FileLink& link : s.links) {
    const fs::path path = home / link.path;
    const fs::path target = home / link.target;
    fs::create_directories(target.parent_path());
    fs::rename(path, target);
    fs::create_symlink(target.lexically_relative(path.parent_path()), path);
  }
}

namespace {

// `run` with its payload written to its standard input in `writes` parts,
// with a pause between, as a host whose writes the pipe splits delivers it.
// Only bash and yeb start: the parts are printf's escapes, and the pause is
// a read with a time limit on a FIFO no one writes.
testkit::Command written_in_parts(const testkit::Command& run, int writes,
                                  const fs::path& folder) {
  const std::string payload = run.stdin_payload().value_or("");
  const fs::path fifo = folder / "pause";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "mkfifo " + fifo.string());
  }
  // Opening the FIFO for both reading and writing keeps the open from waiting for a writer, and
  // keeps the reads from seeing end of file, so each one lasts until its time limit. The path
  // stands in single quotes and so must not contain one.
  std::string script = fmt::format("exec 3<>'{}'; {{ ", fifo.string());
  for (int i = 0; i < writes; ++i) {
    // Multiplying before dividing makes the parts meet without gap or overlap: 10 bytes in 3
    // writes are cut as 0-3, 3-6 and 6-10. A payload shorter than `writes` yields some empty
    // parts.
    const std::size_t from = payload.size() * static_cast<std::size_t>(i) /
                             static_cast<std::size_t>(writes);
    const std::size_t to = payload.size() * static_cast<std::size_t>(i + 1) /
                           static_cast<std::size_t>(writes);
    if (i > 0) script += "read -r -t 0.02 -u 3; ";
    script += "printf '%b' '";
    // Every byte becomes an octal escape, 'A' (65) being \0101, so quotes, backslashes and NUL
    // bytes pass through the shell unchanged. The unsigned cast keeps bytes above 127 from turning
    // negative.
    for (std::size_t at = from; at < to; ++at) {
      script +=
          fmt::format("\\0{:03o}", static_cast<unsigned char>(payload[at]));
    }
    script += "'; ";
  }
  script += "} | exec \"$@\"";
  testkit::Command parted("/bin/bash");
  // The word "bash" fills $0, so the words that behind appends start at $1 and are what "$@"
  // expands to.
  parted.arg("-c").arg(script).arg("bash");
  testkit::Command silent_run = run;
  // yeb now reads from the pipe inside the script; behind would otherwise hand the payload to the
  // shell's own input as well.
  silent_run.payload("");
  return behind(std::move(parted), silent_run);
}

}  // namespace

testkit::Command behind(testkit::Command launcher,
                        const testkit::Command& run) {
  for (const std::string& word : run.argv()) {
    std::error_code error;
    // A launcher may change folder before it starts the program, so "build/yeb" must be resolved
    // now, while "hook-idle", having no slash, stays as it is. The error_code overload matters
    // when a word is a whole shell script: a text too long for a path then counts as not existing
    // instead of throwing.
    const bool relative_path = !word.empty() && word.front() != '/' &&
                               word.find('/') != std::string::npos &&
                               fs::exists(word, error);
    launcher.arg(relative_path ? fs::absolute(word).string() : word);
  }
  launcher.remove_env_prefix("");
  for (const std::string& entry : run.environment()) {
    // Splits at the first equals sign, so a value may contain more: "A=b=c" sets A to "b=c".
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    launcher.set_env(entry.substr(0, equals), entry.substr(equals + 1));
  }
  launcher.payload(run.stdin_payload().value_or(""));
  // The run's own bound (VOR_YEB_TIMEOUT's, say) holds for the launcher.
  if (run.limit()) launcher.time_limit(run.limit());
  return bounded(std::move(launcher));
}

testkit::Command started_in(const testkit::Command& run,
                            const fs::path& folder) {
  testkit::Command moved("/usr/bin/env");
  moved.arg("-C").arg(folder.string());
  return behind(std::move(moved), run);
}

namespace {

// Each perch gets an entry, even with a count of zero, so the maps from before and after the run
// have the same keys.
std::map<std::string, std::int64_t> rows_by_perch(const Scenario& s,
                                                  const fs::path& home) {
  std::map<std::string, std::int64_t> rows;
  for (const Perch& perch : s.perches) {
    rows[perch.id] = yeb_home::count_version_change_rows(home, perch.id);
  }
  return rows;
}

}  // namespace

// A timeout is recognised only by the words "timed out" in the failure's message; if that wording
// changes, a hang surfaces as an ordinary case failure. `context` is called only for a timeout.
testkit::CapturedOutput capture_bounded(
    const testkit::Command& run, std::string_view failure_text,
    const std::function<std::string()>& context) {
  try {
    return testkit::start_and_capture(run, failure_text);
  } catch (const harness::CaseFailure& failure) {
    // A run past its bound is a hang of yeb, not a fault of the suite.
    if (std::string_view(failure.what()).find("timed out") ==
        std::string_view::npos) {
      throw;
    }
    throw PropertyBreach(fmt::format(
        "rule no-hang broken: yeb did not end within its bound ({})\n{}",
        failure.what(), context()));
  }
}

// symlink_status does not follow links, so a sentinel that is a symlink gives nullopt, just as a
// folder or a missing path does.
std::optional<std::string> sentinel_bytes(const fs::path& home) {
  const fs::path path = yeb_home::sentinel_path(home);
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error)))
    return std::nullopt;
  return testkit::read_file(path);
}

Observation run_scenario(const Scenario& s) { return run_scenario(s, {}); }

Observation run_scenario(const Scenario& s, const RunAround& around) {
  auto lock = env_lock.take();
  const testkit::ScratchFolder home(kScratchPrefix);
  // A folder elsewhere only when something is there or points there.
  const bool away = s.env.data_home == FolderVar::elsewhere ||
                    s.env.plugin_root == FolderVar::elsewhere ||
                    s.env.user_home == FolderVar::elsewhere ||
                    std::ranges::any_of(s.decoys, [](const Decoy& decoy) {
                      return decoy.place == Decoy::Place::elsewhere;
                    });
  std::optional<testkit::ScratchFolder> elsewhere_folder;
  if (away) elsewhere_folder.emplace(kScratchPrefix);
  // Falling back to the home gives the layout and the command a real path either way. An unusable
  // pointer does not count as away, so its path may be joined to the home.
  const fs::path elsewhere_path = away ? elsewhere_folder->path() : home.path();
  // Further folders only for the scenarios that need them: a scratch
  // folder costs more than many a yeb run.
  const bool moved = std::ranges::any_of(s.decoys, [](const Decoy& decoy) {
    return decoy.place == Decoy::Place::working_folder;
  });
  std::optional<testkit::ScratchFolder> working;
  if (moved) working.emplace(kScratchPrefix);
  const fs::path working_path = moved ? working->path() : fs::path();
  // Declared out here so that the folder holding the FIFO outlives the run, not just the block
  // that creates it.
  std::optional<testkit::ScratchFolder> parts;
  lay_out_scenario(s, home.path(), elsewhere_path, working_path);
  testkit::Command run = scenario_command(s, home.path(), elsewhere_path);
  if (s.command.kind == YebCommand::Kind::hook_idle && s.payload.writes > 1) {
    // The parts sit beside the sandbox, where no rule looks.
    parts.emplace(kScratchPrefix);
    run = written_in_parts(run, s.payload.writes, parts->path());
  }
  if (moved) run = started_in(run, working_path);
  // Comes after the wrapping, so the caller changes the outermost command; variables set on it
  // still reach yeb through env and bash.
  if (around.adjust) around.adjust(run);

  Observation seen;
  seen.home_before = yeb_home::snapshot(home.path());
  if (away) seen.elsewhere_before = yeb_home::snapshot(elsewhere_path);
  if (moved) seen.working_before = yeb_home::snapshot(working_path);
  seen.sentinel_before = sentinel_bytes(home.path());
  seen.rows_before = rows_by_perch(s, home.path());

  // Nothing starts until this is called, which lets `during` set up its watch on the home first.
  const auto start = [&] {
    return capture_bounded(run,
                           s.command.kind == YebCommand::Kind::hook_idle
                               ? "yeb hook-idle subprocess"
                               : "yeb version-remind subprocess",
                           [&] { return "scenario:\n" + describe(s); });
  };
  seen.output = around.during ? around.during(start, home.path()) : start();

  seen.home_after = yeb_home::snapshot(home.path());
  if (away) seen.elsewhere_after = yeb_home::snapshot(elsewhere_path);
  if (moved) seen.working_after = yeb_home::snapshot(working_path);
  seen.sentinel_after = sentinel_bytes(home.path());
  seen.rows_after = rows_by_perch(s, home.path());
  // Only a perch that gained rows has a body to judge.
  for (const Perch& perch : s.perches) {
    if (seen.rows_after[perch.id] == seen.rows_before[perch.id]) continue;
    seen.newest_body[perch.id] =
        yeb_home::latest_version_change_body(home.path(), perch.id);
  }
  return seen;
}

}  // namespace version_changelog::contract
