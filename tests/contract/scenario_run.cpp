#include "scenario_run.hpp"

#include <fmt/format.h>

#include <filesystem>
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

yeb_home::Home home_of(const Scenario& s) {
  yeb_home::Home home;
  home.sentinel = s.sentinel.bytes;
  home.changelog = render_changelog(s.changelog);
  for (const Perch& perch : s.perches) {
    yeb_home::Perch laid{.id = perch.id};
    laid.info = perch.info ? yeb_home::Info::record : yeb_home::Info::missing;
    laid.info_bytes = perch.info;
    laid.ready = perch.ready;
    laid.spool = spool_of(perch.spool);
    if (perch.spool == SpoolState::with_rows) {
      laid.rows.push_back({.from_id = "other-agent", .body = "hello"});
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
      return std::string();
  }
  return std::nullopt;
}

void set_or_remove(testkit::Command& run, const std::string& name,
                   const std::optional<std::string>& value) {
  if (value) {
    run.set_env(name, *value);
  } else {
    run.remove_env(name);
  }
}

std::map<std::string, std::int64_t> rows_by_perch(const Scenario& s,
                                                  const fs::path& home) {
  std::map<std::string, std::int64_t> rows;
  for (const Perch& perch : s.perches) {
    rows[perch.id] = yeb_home::count_version_change_rows(home, perch.id);
  }
  return rows;
}

}  // namespace

void apply_scenario(testkit::Command& run, const Scenario& s,
                    const fs::path& home, const fs::path& elsewhere) {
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
  run.set_env("VOR_TRAMPOLINE_GUARD", "1");
  run.remove_env("YEB_SESSION_ID")
      .remove_env("YEB_HANDOFF_CHILD")
      .remove_env("YEB_SKIP_RESUME");
}

void lay_out_scenario(const Scenario& s, const fs::path& home,
                      const fs::path& elsewhere) {
  yeb_home::lay_out(home, home, home_of(s));
  if (s.stray_file_in_yebery) {
    fs::create_directories(home / "yebery");
    testkit::write_file(home / "yebery" / "stray", "not a perch\n");
  }
  if (const auto changelog = render_changelog(s.elsewhere_changelog);
      changelog && s.env.plugin_root == FolderVar::elsewhere) {
    testkit::write_file(yeb_home::changelog_path(elsewhere), *changelog);
  }
}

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
  const testkit::ScratchFolder elsewhere(kScratchPrefix);
  lay_out_scenario(s, home.path(), elsewhere.path());
  testkit::Command run = contract_yeb_command();
  apply_scenario(run, s, home.path(), elsewhere.path());
  if (around.adjust) around.adjust(run);

  Observation seen;
  seen.home_before = yeb_home::snapshot(home.path());
  seen.elsewhere_before = yeb_home::snapshot(elsewhere.path());
  seen.sentinel_before = sentinel_bytes(home.path());
  seen.rows_before = rows_by_perch(s, home.path());

  const auto start = [&] {
    return capture_bounded(run,
                           s.command.kind == YebCommand::Kind::hook_idle
                               ? "yeb hook-idle subprocess"
                               : "yeb version-remind subprocess",
                           [&] { return "scenario:\n" + describe(s); });
  };
  seen.output = around.during ? around.during(start, home.path()) : start();

  seen.home_after = yeb_home::snapshot(home.path());
  seen.elsewhere_after = yeb_home::snapshot(elsewhere.path());
  seen.sentinel_after = sentinel_bytes(home.path());
  seen.rows_after = rows_by_perch(s, home.path());
  for (const Perch& perch : s.perches) {
    seen.newest_body[perch.id] =
        yeb_home::latest_version_change_body(home.path(), perch.id);
  }
  return seen;
}

}  // namespace version_changelog::contract
