#include "test_support.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "harness/case.hpp"
#include "testkit/file_text.hpp"

namespace yeb::test {

namespace {

std::filesystem::path yeb_program() {
  if (const char* path = std::getenv("VOR_BIN_EXE_yeb"); path && *path) {
    return path;
  }
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) harness::fail_step("locate the test program", error.message());
  return self.parent_path() / "yeb";
}

// The run of yeb with `args` and `overlay` on the inherited environment.
testkit::Command yeb_command(const std::vector<std::string>& args,
                             const Overlay& overlay,
                             const std::vector<std::string>& launcher = {}) {
  testkit::Command command(yeb_program(), launcher);
  for (const std::string& arg : args) command.arg(arg);
  for (const auto& [name, value] : overlay) {
    if (value) {
      command.set_env(name, *value);
    } else {
      command.remove_env(name);
    }
  }
  return command;
}

YebRun yeb_run(testkit::CapturedOutput output) {
  YebRun run;
  if (output.status.signal() == 0) {
    run.exit_code = output.status.code();
  } else {
    run.signal = output.status.signal();
  }
  run.out = std::string(output.stdout_bytes);
  run.err = std::string(output.stderr_bytes);
  return run;
}

}  // namespace

void write_text(const std::filesystem::path& path, std::string_view content) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    harness::fail_step("create " + path.parent_path().string(),
                       error.message());
  testkit::write_file(path, content);
}

void make_perch(const std::filesystem::path& home, std::string_view id,
                std::string_view mode, std::string_view session_id) {
  nlohmann::ordered_json record;
  record["yeb_id"] = std::string(id);
  record["mode"] = std::string(mode);
  record["session_id"] = std::string(session_id);
  const auto folder = home / "yebery" / std::string(id);
  write_text(folder / "ready", "");
  write_text(folder / "info.json", record.dump());
}

Environment sandbox_environment(const std::filesystem::path& home,
                                std::string_view version) {
  return Environment{.vor_home = home.string(),
                     .home = home.string(),
                     .plugin_root = home.string(),
                     .version_override = std::string(version),
                     .echo_commune = std::nullopt};
}

std::vector<std::string> spool_bodies(const std::filesystem::path& home,
                                      std::string_view id,
                                      std::string_view from_id) {
  const auto spool = home / "yebery" / std::string(id) / "spool.db";
  std::vector<std::string> bodies;
  if (!std::filesystem::is_regular_file(spool)) return bodies;
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(spool.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw,
                                                              &sqlite3_close);
  if (opened != SQLITE_OK)
    harness::fail_step("open " + spool.string(), sqlite3_errmsg(raw));
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw,
                         "SELECT body FROM messages WHERE from_id = ?1 "
                         "ORDER BY id",
                         -1, &statement, nullptr) != SQLITE_OK) {
    harness::fail_step("query " + spool.string(), sqlite3_errmsg(raw));
  }
  const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(
      statement, &sqlite3_finalize);
  sqlite3_bind_text(statement, 1, from_id.data(),
                    static_cast<int>(from_id.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    bodies.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  return bodies;
}

Overlay sandbox_overlay(const std::filesystem::path& home,
                        std::string_view version) {
  return {{"VOR_HOME", home.string()},
          {"CLAUDE_PLUGIN_ROOT", home.string()},
          {"HOME", home.string()},
          {"VOR_OVERRIDE_PKG_VERSION", std::string(version)},
          {"YEB_ECHO_COMMUNE", std::nullopt}};
}

YebProcess::YebProcess(const std::vector<std::string>& args,
                       const Overlay& overlay,
                       const std::filesystem::path& input_file,
                       std::optional<std::chrono::seconds> limit)
    : child_(testkit::start(
          yeb_command(args, overlay).stdin_from(input_file).time_limit(limit),
          "start yeb")) {}

YebRun YebProcess::wait() { return yeb_run(child_.wait()); }

YebRun run_yeb(const std::vector<std::string>& args, const Overlay& overlay,
               std::string_view input,
               const std::vector<std::string>& launcher) {
  return yeb_run(testkit::start_and_capture(
      yeb_command(args, overlay, launcher).payload(input), "run yeb"));
}

void check_exit(const YebRun& run, int code, std::string_view what) {
  harness::check(run.exit_code.has_value(),
                 std::string(what) + ": yeb was killed by signal " +
                     std::to_string(run.signal) + "; stderr: " + run.err);
  harness::check_eq(*run.exit_code, code,
                    std::string(what) + ": exit code; stderr: " + run.err);
}

}  // namespace yeb::test
