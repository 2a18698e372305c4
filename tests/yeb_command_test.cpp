// Tests of locating yeb, the launcher, the hook-idle run description and
// the output text.

#include "yeb_command.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixture_cases.hpp"
#include "harness/case.hpp"
#include "sandbox.hpp"
#include "test_support.hpp"

namespace version_changelog {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::only_value;
using testing::parse_env_output;
using testing::ScopedVariable;

namespace {

// Every VOR_BIN_EXE_* variable removed, so that a test controls the whole
// list the not-set message draws on.
std::vector<std::unique_ptr<ScopedVariable>> remove_program_variables() {
  // The names are copied out before anything is unset, because changing the environment can move
  // the entries of `environ` under a walk in progress.
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("VOR_BIN_EXE_")) {
      names.emplace_back(text.substr(0, text.find('=')));
    }
  }
  // The guards go back to the caller, who must keep the vector in a named variable; a dropped
  // result would end them at once.
  std::vector<std::unique_ptr<ScopedVariable>> removed;
  for (const std::string& name : names) {
    removed.push_back(std::make_unique<ScopedVariable>(name, std::nullopt));
  }
  return removed;
}

// The bar keeps word borders visible: `env|VCT_LAUNCHED=1|/bin/sh` is three words, where a space
// could not tell one word from two.
std::string joined(const std::vector<std::string>& words) {
  return fmt::format("{}", fmt::join(words, "|"));
}

void write_program(const fs::path& path, std::string_view text) {
  write_file(path, text);
  // Replaces the file's mode with 0700; without the execute bit a script written here could not be
  // started.
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

void yeb_command_locate_yeb_fails_on_a_path_that_is_no_file() {
  // The environment belongs to the whole process. Declared first, the lock is released last, after
  // the variable guards below it have ended.
  const auto lock = env_lock.take();
  const ScratchFolder home;
  const fs::path missing = home.path() / "yeb";
  const fs::path fifo = home.path() / "fifo";
  // A FIFO exists and is no folder, so only a check for a regular file turns it down.
  harness::check(::mkfifo(fifo.c_str(), 0700) == 0, "cannot make a FIFO");
  struct Row {
    std::string_view name;
    fs::path named;
    std::string message;
  };
  const Row rows[] = {
      {"a folder", home.path(),
       "yeb binary must be built: " + home.path().string() +
           ": Is a directory"},
      {"a missing file", missing,
       "yeb binary must be built: " + missing.string() +
           ": No such file or directory"},
      {"a FIFO", fifo,
       "yeb binary must be built: " + fifo.string() + ": not a regular file"},
  };
  for (const Row& row : rows) {
    const ScopedVariable named("VOR_BIN_EXE_yeb", row.named.string());
    // Taken one line above the call, so equal line numbers show that the location passed in is
    // reported, not that of the call itself.
    const auto where = std::source_location::current();
    const auto failure = failure_of([&] { locate_yeb(where); });
    harness::check_eq(std::string(failure.what()), row.message,
                      fmt::format("{}: message", row.name));
    harness::check_eq(failure.where().line(), where.line(),
                      fmt::format("{}: reported at the caller", row.name));
  }
}

void yeb_command_locate_program_beside_the_executable() {
  const auto lock = env_lock.take();
  const ScratchFolder home;
  const fs::path& root = home.path();
  fs::create_directories(root / "bin" / "deps");
  // Here the program's name belongs to a folder, while `bin` gets a file of that name and `other`
  // stays empty. No `suite` file is made; the rows use it only as a path.
  fs::create_directories(root / "lib" / "vct_prog");
  fs::create_directories(root / "other");
  write_program(root / "bin" / "vct_prog", "");
  // Held to the end of the test, since a variable naming vct_prog would answer the lookup before
  // any folder is tried.
  const auto removed = remove_program_variables();

  struct Row {
    std::string_view name;
    fs::path executable;
    std::vector<std::string> other_programs;
    bool found;
    std::string result;  // the path found, or the failure message
  };
  const std::string not_set =
      "VOR_BIN_EXE_vct_prog is not set and there is no vct_prog beside the "
      "suite executable in " +
      (root / "other").string();
  // From `bin/deps/suite` the lookup goes one folder up and finds `bin/vct_prog`. The extra
  // programs are set as b, then a, yet expected as a, then b, so the message does not follow the
  // order of setting. A folder of the right name is reported as a directory, not as a program that
  // is not set.
  const Row rows[] = {
      {"beside", root / "bin" / "suite", {}, true, root / "bin" / "vct_prog"},
      {"above deps",
       root / "bin" / "deps" / "suite",
       {},
       true,
       root / "bin" / "vct_prog"},
      {"nowhere", root / "other" / "suite", {}, false, not_set},
      {"nowhere, other programs named",
       root / "other" / "suite",
       {"vct_b", "vct_a"},
       false,
       not_set + R"(; the build names only the programs "vct_a", "vct_b")"},
      {"a folder beside",
       root / "lib" / "suite",
       {},
       false,
       "vct_prog binary must be built: " +
           (root / "lib" / "vct_prog").string() + ": Is a directory"},
  };
  for (const Row& row : rows) {
    // Declared inside the loop, so one row's extra variables end before the next row starts.
    std::vector<std::unique_ptr<ScopedVariable>> others;
    for (const std::string& other : row.other_programs) {
      others.push_back(
          std::make_unique<ScopedVariable>("VOR_BIN_EXE_" + other, "x"));
    }
    std::string result;
    if (row.found) {
      result = locate_program("vct_prog", row.executable).string();
    } else {
      result = failure_of([&] {
                 locate_program("vct_prog", row.executable);
               }).what();
    }
    harness::check_eq(result, row.result, std::string(row.name));
  }

  // `bin/vct_prog` still exists, so both sources could answer, and `/bin/sh` can come only from
  // the variable.
  const ScopedVariable named("VOR_BIN_EXE_vct_prog", "/bin/sh");
  harness::check_eq(locate_program("vct_prog", root / "bin" / "suite").string(),
                    "/bin/sh", "the variable comes before the folder");
}

void yeb_command_runs_through_the_target_runner() {
  struct Row {
    std::optional<std::string> runner;
    std::string argv;
    std::string launched;
  };
  // The double space in the last runner separates two words and leaves no empty word between them.
  const Row rows[] = {
      {std::nullopt, "/bin/sh", ""},
      {"env VCT_LAUNCHED=1", "env|VCT_LAUNCHED=1|/bin/sh", "1"},
      {"/usr/bin/env  VCT_LAUNCHED=2", "/usr/bin/env|VCT_LAUNCHED=2|/bin/sh",
       "2"},
  };
  const auto lock = env_lock.take();
  const ScopedVariable yeb("VOR_BIN_EXE_yeb", "/bin/sh");
  // Unset here so that whatever the shell prints must have come through the runner; the row
  // without one then prints nothing.
  const ScopedVariable launched("VCT_LAUNCHED", std::nullopt);
  for (const Row& row : rows) {
    const ScopedVariable runner("VOR_TARGET_RUNNER", row.runner);
    // Built after the row's runner is set, and its words are compared before the shell's own
    // arguments are added.
    Command command = yeb_command();
    const std::string name = row.runner.value_or("no runner");
    harness::check_eq(joined(command.argv()), row.argv,
                      fmt::format("{}: words", name));
    // These land after `/bin/sh`, the last word so far, so the shell gets them and not the runner.
    // The child shell expands the variable, and `%s` adds no newline to the compared output.
    command.arg("-c").arg(R"(printf %s "$VCT_LAUNCHED")");
    const CapturedOutput output = start_and_capture(command, "yeb");
    harness::check_eq(std::string(output.stdout_bytes.view()), row.launched,
                      fmt::format("{}: started through the runner", name));
  }
}

void yeb_command_hook_idle_sets_the_sandbox_environment() {
  const auto lock = env_lock.take();
  const ScratchFolder home;
  const fs::path program = home.path() / "yeb";
  write_program(program, "#!/bin/sh\nprintf 'arg:%s\\n' \"$@\"\nexec env\n");
  const ScopedVariable yeb("VOR_BIN_EXE_yeb", program.string());
  const ScopedVariable runner("VOR_TARGET_RUNNER", std::nullopt);
  // The parent's values differ from those expected in the child, so a value merely inherited would
  // fail the table below.
  const ScopedVariable session("YEB_SESSION_ID", "parent-session");
  const ScopedVariable handoff("YEB_HANDOFF_CHILD", "1");
  const ScopedVariable resume("YEB_SKIP_RESUME", "1");
  const ScopedVariable echo("YEB_ECHO_COMMUNE", "0");
  const ScopedVariable data_home("VOR_HOME", "/elsewhere");

  Command command = hook_idle_command(home.path(), "1.10.10");
  harness::check_eq(joined(command.argv()), program.string() + "|hook-idle",
                    "words");
  command.set_env("YEB_ECHO_COMMUNE", "1").payload("{}");
  const std::string out(
      start_and_capture(command, "yeb hook-idle subprocess").stdout_bytes);
  // The search starts at 1 to pass over the first `arg:` at 0; a second argument would print
  // another.
  harness::check(out.starts_with("arg:hook-idle\n") &&
                     out.find("arg:", 1) == std::string::npos,
                 "the one argument is hook-idle; got: " + out);

  const auto variables = parse_env_output(out);
  const std::string sandbox = home.path().string();
  const std::pair<std::string, std::string_view> expected[] = {
      {"VOR_HOME", sandbox},
      {"CLAUDE_PLUGIN_ROOT", sandbox},
      {"HOME", sandbox},
      {"USERPROFILE", sandbox},
      {"VOR_OVERRIDE_PKG_VERSION", "1.10.10"},
      {"VOR_TRAMPOLINE_GUARD", "1"},
      {"YEB_ECHO_COMMUNE", "1"},
      {"YEB_SESSION_ID", "(unset)"},
      {"YEB_HANDOFF_CHILD", "(unset)"},
      {"YEB_SKIP_RESUME", "(unset)"},
  };
  for (const auto& [name, value] : expected) {
    harness::check_eq(only_value(variables, name), value,
                      fmt::format("{} in yeb's environment", name));
  }
}

void yeb_command_output_text_and_blankness() {
  struct Row {
    std::string_view bytes;
    std::string_view text;
    bool blank;
  };
  // The literals are split after `\xff` and `\xbd` because `b` is a hex digit and would join the
  // escape. A three-byte sequence cut after two bytes gives one U+FFFD, not two. The row with
  // U+2003 and U+00A0 is blank only if trimming knows Unicode white space, not just ASCII.
  const Row rows[] = {
      {"done\n", "done\n", false},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b",
       false},
      {"\xe2\x82", "\xef\xbf\xbd", false},
      {" \r\n\t\n", " \r\n\t\n", true},
      {"\xe2\x80\x83\xc2\xa0\n", "\xe2\x80\x83\xc2\xa0\n", true},
      {"", "", true},
  };
  for (const Row& row : rows) {
    const std::string text = output_text(row.bytes);
    harness::check_eq(text, row.text, "decoding " + harness::quoted(row.bytes));
    // Blankness is judged on the decoded text, where U+FFFD is not white space, so ill-formed
    // bytes count as content.
    harness::check_eq(is_blank(text), row.blank,
                      "blankness of " + harness::quoted(row.bytes));
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<&yeb_command_hook_idle_sets_the_sandbox_environment>(
        "yeb_command_hook_idle_sets_the_sandbox_environment"),
    harness::make_case<&yeb_command_locate_program_beside_the_executable>(
        "yeb_command_locate_program_beside_the_executable"),
    harness::make_case<&yeb_command_locate_yeb_fails_on_a_path_that_is_no_file>(
        "yeb_command_locate_yeb_fails_on_a_path_that_is_no_file"),
    harness::make_case<&yeb_command_output_text_and_blankness>(
        "yeb_command_output_text_and_blankness"),
    harness::make_case<&yeb_command_runs_through_the_target_runner>(
        "yeb_command_runs_through_the_target_runner"),
};
// A case added out of name order stops the build; `locate_program` stands before `locate_yeb`
// because p sorts before y.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span owns nothing, but the array has static storage, so the view stays valid after the
// return.
std::span<const harness::CaseDescriptor> yeb_command_cases() { return kCases; }

}  // namespace version_changelog
