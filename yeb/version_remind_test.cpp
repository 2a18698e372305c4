// version-remind end to end, through the yeb program built beside the tests.

#include "yeb/version_remind.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"
#include "yeb/sentinel.hpp"

namespace yeb::test {
namespace {

// Lets the expected stderr pieces match whatever the case of the message; the pieces themselves
// must be written in lower case.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

// Runs the real program once per row and looks at all its visible effects: exit status, stderr,
// stdout and the sentinel file. A rejected argument must leave the earlier record untouched, byte
// for byte.
void version_remind_records_only_semantic_versions() {
  // Differs from every version the rows try to set, so an unwanted write cannot go unnoticed.
  constexpr std::string_view kBefore = R"({"version":"1.10.10"})";
  struct Row {
    std::vector<std::string> args;
    int exit_code;  // -1: any failure status
    std::string_view stderr_piece;
    std::string_view sentinel;  // the whole sentinel after the run
  };
  // The accepted rows expect the version text back in full, including pre-release and build parts.
  // The rejected ones cover a missing or extra argument, a "v" prefix, a leading zero in 1.02.3
  // and shell syntax, which must be treated as plain text.
  const Row rows[] = {
      {{"version-remind", "1.10.9"}, 0, "", R"({"version":"1.10.9"})"},
      {{"version-remind", "2.0.0-rc.1+build.5"},
       0,
       "",
       R"({"version":"2.0.0-rc.1+build.5"})"},
      {{"version-remind"}, -1, "version", kBefore},
      {{"version-remind", "not-a-version"}, 1, "semver", kBefore},
      {{"version-remind", "v1.2.3"}, 1, "semver", kBefore},
      {{"version-remind", "1.02.3"}, 1, "semver", kBefore},
      {{"version-remind", "$(echo pwned)"}, 1, "semver", kBefore},
      {{"version-remind", "1.2.3", "extra"}, -1, "extra", kBefore},
      // Valid, but its record would exceed what hook-idle reads back.
      {{"version-remind", "1.0.0-" + std::string(70000, 'a')},
       1,
       "larger than",
       kBefore},
  };
  for (const Row& row : rows) {
    // A new folder for each row keeps one row's sentinel from influencing the next.
    const ScratchFolder home;
    write_text(sentinel_path(home.path()), kBefore);
    const YebRun run = run_yeb(row.args, sandbox_overlay(home.path()));
    std::string what;
    for (const std::string& arg : row.args) what += arg + " ";

    if (row.exit_code >= 0) {
      check_exit(run, row.exit_code, what);
    } else {
      // A crash also counts as a failure to run, so it is ruled out before the exit code is read
      // and compared with 0.
      harness::check(run.exit_code.has_value(), what + ": killed by a signal");
      harness::check(*run.exit_code != 0, what + ": must fail");
    }
    // An empty piece is found in any text, so the successful rows place no condition on stderr.
    harness::check(lowered(run.err).find(row.stderr_piece) != std::string::npos,
                   what + ": stderr lacks \"" + std::string(row.stderr_piece) +
                       "\"; got: " + run.err);
    harness::check_eq(run.out, std::string_view(), what + ": stdout");
    harness::check_eq(read_text(sentinel_path(home.path())).value_or("<none>"),
                      row.sentinel, what + ": sentinel");
  }
}

// Calls run_version_remind directly in the test process, with the settings passed as an
// Environment value, so the returned Status can be examined.
void version_remind_creates_a_missing_data_home() {
  const ScratchFolder scratch;
  // Two levels are missing, so creating just the last folder would not be enough.
  const auto home = scratch.path() / "not" / "yet";
  const Status set = run_version_remind(sandbox_environment(home), "1.10.9");
  harness::check(set.ok(), set.error());
  harness::check_eq(read_text(sentinel_path(home)).value_or("<none>"),
                    std::string_view(R"({"version":"1.10.9"})"), "sentinel");

  // This folder exists but holds no sentinel, so a file found afterwards could only come from the
  // rejected call. "1.10" fails because it lacks the third number.
  const Status rejected =
      run_version_remind(sandbox_environment(scratch.path()), "1.10");
  harness::check(!rejected.ok(), "1.10 accepted");
  harness::check(!std::filesystem::exists(sentinel_path(scratch.path())),
                 "sentinel written for a rejected version");
}

// Whatever the umask, the folders version-remind creates are the user's
// alone.
void version_remind_creates_folders_for_the_user_alone() {
  const ScratchFolder scratch;
  const auto home = scratch.path() / "parent" / "home";
  // The shell receives yeb's path as $0 and its arguments as "$@". A umask of 000 removes no
  // permission bits, so the program itself has to ask for the narrow mode. Because of exec, yeb
  // replaces the shell and its exit status arrives unchanged.
  const YebRun run =
      run_yeb({"version-remind", "1.10.9"}, sandbox_overlay(home), {},
              {"sh", "-c", "umask 000; exec \"$0\" \"$@\""});
  check_exit(run, 0, "version-remind under umask 000");
  // The intermediate folder is checked too, since it is created by the same run.
  for (const auto& folder : {home.parent_path(), home}) {
    struct stat info {};
    harness::check(::stat(folder.c_str(), &info) == 0,
                   folder.string() + " was not created");
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits, so a stray one of those
    // fails the test as well.
    harness::check_eq(info.st_mode & 07777, mode_t{0700},
                      folder.string() + ": mode");
  }
}

// A write past the file size limit fails with EFBIG and takes the error
// path: exit 1 and one line, not a death by SIGXFSZ.
void version_remind_past_the_file_size_limit_reports_it() {
  // Only the default action shows the fault; an ignored signal is
  // inherited by the child.
  std::signal(SIGXFSZ, SIG_DFL);
  const ScratchFolder home;
  constexpr std::string_view kBefore = R"({"version":"1.10.10"})";
  write_text(sentinel_path(home.path()), kBefore);
  // The limit is set inside the shell, so it binds the child and not the test process, which has
  // already written the sentinel. With a limit of 0 no regular file can grow at all.
  const YebRun run =
      run_yeb({"version-remind", "1.10.9"}, sandbox_overlay(home.path()), {},
              {"sh", "-c", "ulimit -f 0; exec \"$0\" \"$@\""});
  check_exit(run, 1, "version-remind past the file size limit");
  harness::check(run.err.find("File too large") != std::string::npos,
                 "stderr names the error; got: " + run.err);
  // The failed write must not have damaged or emptied the earlier record.
  harness::check_eq(read_text(sentinel_path(home.path())).value_or("<none>"),
                    kBefore, "sentinel");
}

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizerBuild = true;
#else
constexpr bool kThreadSanitizerBuild = false;
#endif

// Both branches of the conditional use the same case name, so the table keeps its order and its
// size in either build; under ThreadSanitizer the case is listed as ignored, with its reason.
constexpr std::array kCases{
    harness::make_case<&version_remind_creates_a_missing_data_home>(
        "version_remind_creates_a_missing_data_home"),
    harness::make_case<&version_remind_creates_folders_for_the_user_alone>(
        "version_remind_creates_folders_for_the_user_alone"),
    kThreadSanitizerBuild
        ? harness::make_case<
              &version_remind_past_the_file_size_limit_reports_it>(
              "version_remind_past_the_file_size_limit_reports_it")
              .ignore("ThreadSanitizer's runtime writes a file before main, "
                      "which the limit stops")
        : harness::make_case<
              &version_remind_past_the_file_size_limit_reports_it>(
              "version_remind_past_the_file_size_limit_reports_it"),
    harness::make_case<&version_remind_records_only_semantic_versions>(
        "version_remind_records_only_semantic_versions"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> version_remind_cases() {
  return kCases;
}

}  // namespace yeb::test
