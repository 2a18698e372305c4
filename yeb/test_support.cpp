#include "test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "harness/case.hpp"
#include "testkit/file_text.hpp"

extern char** environ;

namespace yeb::test {

namespace {

std::string errno_text() { return std::strerror(errno); }

// A file that is gone from the file system and closed on exec, to hand a
// child as one of its outputs.
int anonymous_file() {
  std::string name =
      (std::filesystem::temp_directory_path() / "yeb-test-out-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) harness::fail_step("create an output file", errno_text());
  ::unlink(name.c_str());
  return fd;
}

std::string read_all_from_start(int fd) {
  std::string content;
  char buffer[16384];
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

std::filesystem::path yeb_program() {
  if (const char* path = std::getenv("VOR_BIN_EXE_yeb"); path && *path) {
    return path;
  }
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) harness::fail_step("locate the test program", error.message());
  return self.parent_path() / "yeb";
}

std::vector<std::string> child_environment(const Overlay& overlay) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    variables[std::string(text.substr(0, equals))] =
        std::string(text.substr(equals + 1));
  }
  for (const auto& [name, value] : overlay) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables)
    result.push_back(name + "=" + value);
  return result;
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
                       const std::filesystem::path& input_file) {
  const std::filesystem::path program = yeb_program();
  std::vector<std::string> arguments{program.string()};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = child_environment(overlay);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  out_fd_ = anonymous_file();
  err_fd_ = anonymous_file();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY,
                                   0);
  posix_spawn_file_actions_adddup2(&actions, out_fd_, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd_, 2);
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                                    argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    harness::fail_step("start " + program.string(), std::strerror(spawned));
  }
}

YebProcess::~YebProcess() {
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

YebRun YebProcess::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) harness::fail_step("wait for yeb", errno_text());
  }
  pid_ = -1;
  YebRun run;
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  run.out = read_all_from_start(out_fd_);
  run.err = read_all_from_start(err_fd_);
  return run;
}

YebRun run_yeb(const std::vector<std::string>& args, const Overlay& overlay,
               std::string_view input) {
  const ScratchFolder scratch;
  const auto input_file = scratch.path() / "stdin";
  write_text(input_file, input);
  YebProcess process(args, overlay, input_file);
  return process.wait();
}

void check_exit(const YebRun& run, int code, std::string_view what) {
  harness::check(run.exit_code.has_value(),
                 std::string(what) + ": yeb was killed by signal " +
                     std::to_string(run.signal) + "; stderr: " + run.err);
  harness::check_eq(*run.exit_code, code,
                    std::string(what) + ": exit code; stderr: " + run.err);
}

}  // namespace yeb::test
