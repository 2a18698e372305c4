// File: yeb/test_support.hpp
//
// Fixtures for yeb's own tests: a scratch folder that is both data home and
// plugin root, perches and changelogs laid into it, the spool read back, and
// runs of the yeb program built beside the tests, all over the data-home
// fixture (fixtures/yeb_home). Every fixture that cannot
// do its work fails the case (harness::fail_step); none returns an error.
// Nothing here changes the process environment: the settings of a run are
// an `Environment` value, or an explicit overlay for a child process.
//
//   const ScratchFolder home;
//   make_perch(home.path(), "test-yeb", "listen", "test-session");
//   const YebRun run = run_yeb({"hook-idle"}, sandbox_overlay(home.path()),
//                              R"({"session_id":"test-session"})");

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/child_process.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scratch_folder.hpp"
#include "yeb/environment.hpp"
#include "yeb_home/changelogs.hpp"
#include "yeb_home/yeb_program.hpp"

namespace yeb::test {

// The fixture's six-entry changelog, the kit's scratch folder (named after
// these tests) and whole-file read.
using yeb_home::kSixEntryChangelog;
class [[nodiscard]] ScratchFolder : public testkit::ScratchFolder {
 public:
  ScratchFolder() : testkit::ScratchFolder("yeb_test") {}
};
inline std::optional<std::string> read_text(const std::filesystem::path& path) {
  return testkit::read_file(path);
}

//! Writes `content` as the whole file at `path`, creating missing folders.
void write_text(const std::filesystem::path& path, std::string_view content);

//! `home/yebery/<id>/` with an info.json holding `mode` and `session_id`.
void make_perch(const std::filesystem::path& home, std::string_view id,
                std::string_view mode, std::string_view session_id);

//! The settings of a run in `home` (data home and plugin root) at `version`,
//! as yeb's own `Environment`: kept here, not in the fixture, because the
//! fixture never knows yeb's code.
Environment sandbox_environment(const std::filesystem::path& home,
                                std::string_view version = "1.10.10");

//! Rows of `home/yebery/<id>/spool.db` from `from_id`, oldest first; empty
//! when there is no spool.
std::vector<std::string> spool_bodies(const std::filesystem::path& home,
                                      std::string_view id,
                                      std::string_view from_id);

//! Environment changes for a child, in order: a value sets the variable,
//! nullopt removes it.
using Overlay = yeb_home::EnvChanges;

//! The changes of a hook-idle run on `home` (data home and plugin root) at
//! `version`: VOR_HOME, CLAUDE_PLUGIN_ROOT, HOME and USERPROFILE set to
//! `home`, YEB_ECHO_COMMUNE and yeb's other session variables removed.
Overlay sandbox_overlay(const std::filesystem::path& home,
                        std::string_view version = "1.10.10");

//! How a yeb run ended and what it wrote.
struct YebRun {
  //! The exit code; nullopt when the process was killed by a signal.
  std::optional<int> exit_code;
  int signal = 0;
  std::string out;
  std::string err;
};

//! A yeb process started with its standard input read from a file, on the
//! kit's child process; released unwaited, it is waited for.
class [[nodiscard]] YebProcess {
 public:
  //! Past `limit`, if given, the process is killed and the case fails.
  YebProcess(const std::vector<std::string>& args, const Overlay& overlay,
             const std::filesystem::path& input_file,
             std::optional<std::chrono::seconds> limit = std::nullopt);
  //! Waits for the process and collects its outputs.
  YebRun wait();

 private:
  testkit::StartedChild child_;
};

//! Runs yeb with `args`, `overlay` on the inherited environment and `input`
//! as its whole standard input, and waits for it; `launcher` words, if any,
//! start in front of yeb's path (sh -c '...; exec "$0" "$@"').
YebRun run_yeb(const std::vector<std::string>& args, const Overlay& overlay,
               std::string_view input = {},
               const std::vector<std::string>& launcher = {});

//! Fails unless `run` exited (not crashed) with `code`.
void check_exit(const YebRun& run, int code, std::string_view what);

}  // namespace yeb::test
