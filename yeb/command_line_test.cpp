// yeb's command line, through the program built beside the tests: what it
// does not understand ends with one line on standard error and the status
// main documents (2; 0 for hook-idle, which never fails its host).

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"
#include "yeb/sentinel.hpp"

namespace yeb::test {

// Each row runs yeb once and checks exit status, silence on standard output, a single line on
// standard error and that no sentinel was written.
void command_line_mistakes_are_one_line_and_a_fitting_status() {
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    // Text that must occur somewhere in the error line; the rest of the wording is left open.
    std::string_view piece;
  };
  // A wrong number of arguments to version-remind ends with 2, while one argument that is not a
  // version ends with 1.
  const Row rows[] = {
      {{}, 2, "a command is required"},
      {{"bogus"}, 2, "unknown command \"bogus\""},
      {{"--bogus"}, 2, "unknown option \"--bogus\""},
      {{"hook-idle", "extra"}, 0, "unexpected argument \"extra\""},
      {{"hook-idle", "--bogus"}, 0, "unexpected argument \"--bogus\""},
      {{"version-remind"}, 2, "version is required"},
      {{"version-remind", "1.2.3", "extra"}, 2, "extra"},
      {{"version-remind", "not-a-version"}, 1, "semver"},
  };
  for (const Row& row : rows) {
    std::string what = "yeb";
    for (const std::string& arg : row.args) what += " " + arg;
    // A new home for each row, so the sentinel check at the end cannot see what an earlier row
    // left.
    const ScratchFolder home;
    // The perch carries the same session id as the JSON given to run_yeb below.
    make_perch(home.path(), "test-yeb", "listen", "test-session");

    const YebRun run = run_yeb(row.args, sandbox_overlay(home.path()),
                               R"({"session_id":"test-session"})");
    check_exit(run, row.exit_code, what);
    harness::check_eq(run.out, std::string_view(), what + ": stdout");
    // Exactly one newline, and at the end: empty output fails the first test, and "a\nb\n" the
    // second.
    harness::check(run.err.ends_with('\n') &&
                       std::count(run.err.begin(), run.err.end(), '\n') == 1,
                   what + ": one line expected on stderr; got: " + run.err);
    harness::check(run.err.find(row.piece) != std::string::npos,
                   what + ": stderr lacks " + std::string(row.piece) +
                       "; got: " + run.err);
    harness::check(!read_text(sentinel_path(home.path())).has_value(),
                   what + ": a sentinel was written");
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<
        &command_line_mistakes_are_one_line_and_a_fitting_status>(
        "command_line_mistakes_are_one_line_and_a_fitting_status"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> command_line_cases() { return kCases; }

}  // namespace yeb::test
