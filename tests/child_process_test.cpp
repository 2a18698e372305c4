// Tests of starting and capturing a child: payload, both outputs, exit
// status and the child's environment.

#include "testkit/child_process.hpp"

#include <fmt/format.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "fixture_cases.hpp"
#include "harness/case.hpp"
#include "sandbox.hpp"
#include "test_support.hpp"

namespace version_changelog {

using testkit::CapturedOutput;
using testkit::Command;
using testkit::start_and_capture;

using testing::failure_of;
using testing::only_value;
using testing::parse_env_output;
using testing::ScopedVariable;

namespace {

// Needs at least one word, the program. Each further word becomes exactly one argument, with no
// splitting at spaces and no dropping of empty ones.
Command command_of(const std::vector<std::string>& words) {
  Command command(words.front());
  for (std::size_t i = 1; i < words.size(); ++i) command.arg(words[i]);
  return command;
}

// Megabytes of output are compared without printing them on a mismatch.
void check_bytes(std::string_view actual, std::string_view expected,
                 const std::string& what) {
  // Comparing lengths first gives a useful number when output was cut short; the content check
  // then only has to say that equal lengths differ.
  harness::check_eq(actual.size(), expected.size(), what + " size");
  harness::check(actual == expected, what + " differs");
}

}  // namespace

// Runs a table of small programs and compares status, stdout and stderr of each. Several rows move
// more than a pipe can hold, so a kit that finished one stream before turning to the next would
// hang.
void child_process_runs_capture_status_and_both_outputs() {
  // At 3 MiB, cat's output fills its pipe long before the payload is written, so writing and
  // reading have to take turns.
  std::string alphabet(3 << 20, '\0');
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    alphabet[i] = static_cast<char>('a' + i % 26);
  }
  struct Row {
    std::string_view name;
    std::vector<std::string> words;
    std::optional<std::string> payload;
    std::string stdout_bytes;
    std::string stderr_bytes;
    // The diagnostic text tells a normal exit from a death by signal: exit code 3 reads
    // "ExitStatus(ExitStatus(3))", signal 9 reads "ExitStatus(Signal(9))".
    std::string status;
  };
  // /bin/true leaves its 1 MiB unread, and the run must still succeed. With sh -c the word after
  // the script is $0, so the row with arguments prints $1 "two words", the bar and an empty $2.
  const Row rows[] = {
      {"child that never reads a large payload",
       {"/bin/true"},
       std::string(1 << 20, 'x'),
       "",
       "",
       "ExitStatus(ExitStatus(0))"},
      {"payload echoed while it is still written",
       {"/bin/cat"},
       alphabet,
       alphabet,
       "",
       "ExitStatus(ExitStatus(0))"},
      {"no payload: the input ends at once",
       {"/bin/cat"},
       std::nullopt,
       "",
       "",
       "ExitStatus(ExitStatus(0))"},
      {"megabytes on stderr before stdout",
       {"/bin/sh", "-c", "head -c 4194304 /dev/zero >&2; printf done"},
       std::nullopt,
       "done",
       std::string(4 << 20, '\0'),
       "ExitStatus(ExitStatus(0))"},
      {"arguments passed unsplit, exit code kept",
       {"/bin/sh", "-c", R"(printf '%s|%s' "$1" "$2"; exit 3)", "sh",
        "two words", ""},
       std::nullopt,
       "two words|",
       "",
       "ExitStatus(ExitStatus(3))"},
      {"child killed by a signal",
       {"/bin/sh", "-c", "kill -9 $$"},
       std::nullopt,
       "",
       "",
       "ExitStatus(Signal(9))"},
  };
  // Held across all rows, since each of them starts a child that takes over the environment.
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    Command command = command_of(row.words);
    // A row without a payload leaves the command's input as it is by default, and cat must then
    // see the end of input at once.
    if (row.payload) command.payload(*row.payload);
    const CapturedOutput output = start_and_capture(command, row.name);
    harness::check_eq(output.status.diagnostic(), row.status,
                      fmt::format("{}: exit status", row.name));
    harness::check_eq(output.status.success(),
                      row.status == "ExitStatus(ExitStatus(0))",
                      fmt::format("{}: success", row.name));
    check_bytes(output.stdout_bytes, row.stdout_bytes,
                fmt::format("{}: stdout", row.name));
    check_bytes(output.stderr_bytes, row.stderr_bytes,
                fmt::format("{}: stderr", row.name));
  }
}

void child_process_environment_changes_per_variable() {
  // Comes before the scoped variables so that it is released only after their destructors have
  // run.
  const auto lock = env_lock.take();
  const ScopedVariable kept("VCT_KEPT", "parent");
  const ScopedVariable removed("VCT_REMOVED", "parent");
  const ScopedVariable replaced("VCT_REPLACED", "parent");
  // Left empty until the command is complete, so that the child can see it only if the environment
  // is read at the start.
  std::optional<ScopedVariable> late;
  Command command("/usr/bin/env");
  // The changes to one name apply in order. VCT_SET_AFTER_REMOVE goes "first", removed, "wins" and
  // ends as "wins"; VCT_REMOVED goes "child", removed and ends unset, hiding the parent's value
  // too.
  command.set_env("VCT_SET_AFTER_REMOVE", "first")
      .remove_env("VCT_SET_AFTER_REMOVE")
      .set_env("VCT_SET_AFTER_REMOVE", "wins")
      .set_env("VCT_REMOVED", "child")
      .remove_env("VCT_REMOVED")
      .set_env("VCT_REPLACED", "child");
  // The child gets the environment of the moment it starts.
  late.emplace("VCT_LATE", "late");

  const auto variables =
      parse_env_output(start_and_capture(command, "env").stdout_bytes);
  // VCT_KEPT is not touched by the command and so shows plain inheritance.
  const std::pair<std::string, std::string_view> expected[] = {
      {"VCT_KEPT", "parent"},    {"VCT_REMOVED", "(unset)"},
      {"VCT_REPLACED", "child"}, {"VCT_SET_AFTER_REMOVE", "wins"},
      {"VCT_LATE", "late"},
  };
  for (const auto& [name, value] : expected) {
    harness::check_eq(only_value(variables, name), value,
                      fmt::format("{} in the child", name));
  }
}

// Has cat print its own /proc status and reads the signal masks from it. An exec keeps ignored
// signals ignored and blocked ones blocked, so whatever this process has set would show there
// unless the start undoes it.
void child_process_child_starts_with_default_signals() {
  const auto lock = env_lock.take();
  const std::string status(
      start_and_capture(Command("/bin/cat").arg("/proc/self/status"), "cat")
          .stdout_bytes);
  const auto mask = [&](std::string_view field) {
    // The tab and colon make the match end exactly at the field's name; + 2 then skips both to
    // reach the 16 digits of the mask.
    const std::size_t at = status.find(std::string(field) + ":\t");
    harness::check(at != std::string::npos, "no " + std::string(field));
    return std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
  };
  // Bit 0 stands for signal 1, hence the - 1: for SIGPIPE, 13, this is 1 << 12.
  const unsigned long long sigpipe = 1ULL << (SIGPIPE - 1);
  harness::check((mask("SigIgn") & sigpipe) == 0,
                 "SIGPIPE must not be ignored in the child");
  // Stricter than the check on ignored signals, which looks at one bit: here a single blocked
  // signal of any kind fails the test.
  harness::check_eq(mask("SigBlk"), 0ULL, "no signal blocked in the child");
}

// Neither row gets as far as a running program: one names a file that does not exist, the other
// holds an argument that no C string can carry. The text must begin with the name given to the
// run.
void child_process_start_failure_fails_with_the_run_text() {
  struct Row {
    std::string_view name;
    Command command;
    std::string message;
  };
  // Both strings with a NUL are built with their length, 3; otherwise they would stop at the NUL
  // and lose the "b".
  const Row rows[] = {
      {"missing program", Command("/nonexistent/program"),
       "my run: posix_spawn /nonexistent/program: No such file or directory"},
      {"argument with a NUL byte",
       Command("/bin/true").arg(std::string("a\0b", 3)),
       "my run: argument with a NUL byte: " +
           harness::quoted(std::string_view("a\0b", 3)) + ": Invalid argument"},
  };
  const auto lock = env_lock.take();
  for (const Row& row : rows) {
    // Taken on its own line and handed in, so the line check below passes only if the failure
    // carries the caller's position and not one inside the kit.
    const auto where = std::source_location::current();
    const auto failure =
        failure_of([&] { start_and_capture(row.command, "my run", where); });
    harness::check_eq(std::string(failure.what()), row.message,
                      fmt::format("{}: message", row.name));
    harness::check_eq(failure.where().line(), where.line(),
                      fmt::format("{}: reported at the caller", row.name));
  }
}

namespace {

// Sorted by name. A new test needs its entry at the right place, or it does not run; the assertion
// below rejects a wrong order at compile time.
constexpr std::array kCases{
    harness::make_case<&child_process_child_starts_with_default_signals>(
        "child_process_child_starts_with_default_signals"),
    harness::make_case<&child_process_environment_changes_per_variable>(
        "child_process_environment_changes_per_variable"),
    harness::make_case<&child_process_runs_capture_status_and_both_outputs>(
        "child_process_runs_capture_status_and_both_outputs"),
    harness::make_case<&child_process_start_failure_fails_with_the_run_text>(
        "child_process_start_failure_fails_with_the_run_text"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The returned span does not own the table; it refers to the static array above, which lives as
// long as the program.
std::span<const harness::CaseDescriptor> child_process_cases() {
  return kCases;
}

}  // namespace version_changelog
