// Tests of starting and capturing a child: payload, input and outputs from
// and to files, exit status, the child's environment, and children started
// side by side.

#include "testkit/child_process.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "kit_cases.hpp"
#include "testkit/env_listing.hpp"
#include "testkit/failure_of.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scoped_variable.hpp"
#include "testkit/scratch_folder.hpp"

namespace testkit {

namespace {

// A child gets the environment of the moment it starts, so a test that
// changes the environment and every test that starts a child hold this.
std::mutex environment_mutex;

// The caller must keep the returned lock in a named variable until its last child has started; a
// discarded one would unlock at once, which is why the result is nodiscard. The mutex is not
// recursive, so a case takes it once, at its top level, and not again in a helper.
[[nodiscard]] std::unique_lock<std::mutex> lock_environment() {
  return std::unique_lock(environment_mutex);
}

// Needs at least one word, since front() of an empty vector is undefined. The first word is the
// program and the others become its arguments one by one: {"/bin/sh", "-c", "kill -9 $$"} gives
// /bin/sh with two arguments. An empty word is handed on too, as the row that expects "two words|"
// needs.
Command command_of(const std::vector<std::string>& words) {
  Command command(words.front());
  for (std::size_t i = 1; i < words.size(); ++i) command.arg(words[i]);
  return command;
}

// Megabytes of output are compared without printing them on a mismatch.
void check_bytes(std::string_view actual, std::string_view expected,
                 const std::string& what) {
  // The size goes first, so a capture cut short shows as two numbers. The second check is for
  // content that differs at equal length.
  harness::check_eq(actual.size(), expected.size(), what + " size");
  harness::check(actual == expected, what + " differs");
}

}  // namespace

// Sends each row through command_of() and start_and_capture(), then compares the status text, the
// success flag and both outputs. The rows are chosen so that a capture which handles the streams
// one after the other would hang or lose bytes.
void child_process_runs_capture_status_and_both_outputs() {
  // 3 << 20 is 3145728 bytes, far beyond the 64 KiB a Linux pipe holds by default, so cat cannot
  // finish unless its output is read while its input is still being written. The letters repeat
  // every 26 bytes, which is no power of two: offset 4096 holds 'o' (4096 % 26 = 14), so a block
  // moved by 4096 bytes shows.
  std::string alphabet(3 << 20, '\0');
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    alphabet[i] = static_cast<char>('a' + i % 26);
  }
  struct Row {
    std::string_view name;
    std::vector<std::string> words;
    // Empty means that payload() is not called at all, which is a different case from a payload of
    // no bytes.
    std::optional<std::string> payload;
    std::string stdout_bytes;
    std::string stderr_bytes;
    std::string status;
  };
  // /bin/true ends without reading its 1 MiB, and that broken pipe must not fail the run. The
  // stderr row writes 4194304 bytes before a word reaches stdout, so reading stdout to its end
  // first would block both sides. In the arguments row "sh" becomes $0, "two words" $1 and the
  // empty string $2, hence "two words|". In the last row $$ is the shell itself, so the signal
  // ends the direct child.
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
  // Held across the whole loop, because each row starts a child of its own.
  const auto lock = lock_environment();
  for (const Row& row : rows) {
    Command command = command_of(row.words);
    if (row.payload) command.payload(*row.payload);
    const CapturedOutput output = start_and_capture(command, row.name);
    harness::check_eq(output.status.diagnostic(), row.status,
                      fmt::format("{}: exit status", row.name));
    // The expected flag is derived from the status text: it is true for exit code 0 alone, so both
    // exit code 3 and signal 9 must count as no success.
    harness::check_eq(output.status.success(),
                      row.status == "ExitStatus(ExitStatus(0))",
                      fmt::format("{}: success", row.name));
    check_bytes(output.stdout_bytes, row.stdout_bytes,
                fmt::format("{}: stdout", row.name));
    check_bytes(output.stderr_bytes, row.stderr_bytes,
                fmt::format("{}: stderr", row.name));
  }
}

// Sets up the parent's variables, queues changes on one command, and reads the result from what
// /usr/bin/env prints in the child.
void child_process_environment_changes_per_variable() {
  // Taken before the variables below are made. Locals are destroyed in reverse order, so those
  // objects are gone before another case can get the lock.
  const auto lock = lock_environment();
  const ScopedVariable kept("VCT_KEPT", "parent");
  const ScopedVariable removed("VCT_REMOVED", "parent");
  const ScopedVariable replaced("VCT_REPLACED", "parent");
  const ScopedVariable prefixed("VCT_PREFIXED_OWN", "parent");
  const ScopedVariable prefixed_set("VCT_PREFIXED_SET", "parent");
  // Empty for now, so that the variable can be made after the command is fully described. Declared
  // after the lock, it is also destroyed before the lock is released.
  std::optional<ScopedVariable> late;
  Command command("/usr/bin/env");
  // The order of these calls is what is tested. For a single name the last call counts: set,
  // remove, set ends as "wins", while set then remove leaves VCT_REMOVED out although the parent
  // has it. The prefix removal comes last and must still drop only the inherited VCT_PREFIXED_OWN,
  // leaving the explicitly set VCT_PREFIXED_SET as "child".
  command.set_env("VCT_SET_AFTER_REMOVE", "first")
      .remove_env("VCT_SET_AFTER_REMOVE")
      .set_env("VCT_SET_AFTER_REMOVE", "wins")
      .set_env("VCT_REMOVED", "child")
      .remove_env("VCT_REMOVED")
      .set_env("VCT_REPLACED", "child")
      .set_env("VCT_PREFIXED_SET", "child")
      .remove_env_prefix("VCT_PREFIXED_");
  // The child gets the environment of the moment it starts.
  late.emplace("VCT_LATE", "late");

  const auto variables =
      parse_env_output(start_and_capture(command, "env").stdout_bytes);
  // "(unset)" is the text expected from only_value() for a name that env did not print, so a
  // removed variable can share the table with those that have values.
  const std::pair<std::string, std::string_view> expected[] = {
      {"VCT_KEPT", "parent"},        {"VCT_REMOVED", "(unset)"},
      {"VCT_REPLACED", "child"},     {"VCT_SET_AFTER_REMOVE", "wins"},
      {"VCT_LATE", "late"},          {"VCT_PREFIXED_OWN", "(unset)"},
      {"VCT_PREFIXED_SET", "child"},
  };
  for (const auto& [name, value] : expected) {
    harness::check_eq(only_value(variables, name), value,
                      fmt::format("{} in the child", name));
  }
}

// /proc/self is resolved by the process that opens it, here cat, so the masks read are the child's
// and not those of the test.
void child_process_child_starts_with_default_signals() {
  const auto lock = lock_environment();
  // The text is copied into a string of its own, because the captured output is a temporary that
  // dies at the end of this statement.
  const std::string status(
      start_and_capture(Command("/bin/cat").arg("/proc/self/status"), "cat")
          .stdout_bytes);
  // Finds a line such as "SigBlk:", skips the name, the colon and the tab (6 + 2 characters) and
  // reads 16 hexadecimal digits. The check must come before the substr: npos + 8 would wrap around
  // to 7 and read unrelated text.
  const auto mask = [&](std::string_view field) {
    const std::size_t at = status.find(std::string(field) + ":\t");
    harness::check(at != std::string::npos, "no " + std::string(field));
    return std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
  };
  // The mask has signal n at bit n - 1. SIGPIPE is 13 on common Linux platforms, which gives bit
  // 12, or 0x1000.
  const unsigned long long sigpipe = 1ULL << (SIGPIPE - 1);
  // An ignored signal stays ignored across exec, unlike a caught one, which goes back to its
  // default. A parent that ignores SIGPIPE would therefore pass that on unless the start resets
  // it.
  harness::check((mask("SigIgn") & sigpipe) == 0,
                 "SIGPIPE must not be ignored in the child");
  // The blocked mask is inherited across exec as well, so the whole mask is compared with zero,
  // not just one bit.
  harness::check_eq(mask("SigBlk"), 0ULL, "no signal blocked in the child");
}

// Runs each failing command twice, through start_and_capture() and through start() followed by
// wait(). Both ways must give the same message, each with the source line it was handed.
void child_process_start_failure_fails_with_the_run_text() {
  struct Row {
    std::string_view name;
    Command command;
    std::string message;
  };
  // The explicit length 3 keeps the whole of "a\0b"; built from the bare literal, the string would
  // end at the NUL and hold only "a". A program's arguments are NUL-terminated, so such an
  // argument could not reach the child whole and has to be refused.
  const Row rows[] = {
      {"missing program", Command("/nonexistent/program"),
       "my run: posix_spawn /nonexistent/program: No such file or directory"},
      {"argument with a NUL byte",
       Command("/bin/true").arg(std::string("a\0b", 3)),
       "my run: argument with a NUL byte: " +
           harness::quoted(std::string_view("a\0b", 3)) + ": Invalid argument"},
  };
  const auto lock = lock_environment();
  for (const Row& row : rows) {
    // Taken on a line of its own and passed in, so that the check below can tell this line from
    // the one where the call stands.
    const auto where = std::source_location::current();
    const auto failure =
        failure_of([&] { start_and_capture(row.command, "my run", where); });
    harness::check_eq(std::string(failure.what()), row.message,
                      fmt::format("{}: message", row.name));
    harness::check_eq(failure.where().line(), where.line(),
                      fmt::format("{}: reported at the caller", row.name));
    // Only wait() gets this location, and start() is called on a later line. A failure reported
    // with the line of start() would therefore not match.
    const auto started_where = std::source_location::current();
    const auto started_failure =
        failure_of([&] { start(row.command, "my run").wait(started_where); });
    harness::check_eq(std::string(started_failure.what()), row.message,
                      fmt::format("{}: message when started", row.name));
    harness::check_eq(
        started_failure.where().line(), started_where.line(),
        fmt::format("{}: reported where it is waited for", row.name));
  }
}

// Each row points one stream at a file or device and checks that the others are still captured.
// The input file is shared by the rows, while the output file is written anew for each.
void child_process_files_stand_for_streams() {
  const ScratchFolder folder("testkit");
  const std::filesystem::path input = folder.path() / "input";
  const std::filesystem::path output = folder.path() / "output";
  write_file(input, "from the file");
  struct Row {
    std::string_view name;
    Command command;
    std::string stdout_bytes;
    std::string stderr_bytes;
    // Left empty where the row does not write to the output file; the file is then not looked at.
    std::optional<std::string> output_file;
    std::string status;
  };
  // Where both a payload and an input file are given, the later call wins, and both orders are
  // tried. /dev/zero has no end, so input copied in full before the start would never finish; head
  // takes five bytes and leaves. Writes to /dev/full fail for lack of space, which the shell turns
  // into exit code 7, with its own message sent to /dev/null so that stderr stays empty.
  const Row rows[] = {
      {"input read from a file", Command("/bin/cat").stdin_from(input),
       "from the file", "", std::nullopt, "ExitStatus(ExitStatus(0))"},
      {"a payload replaces an earlier input file",
       Command("/bin/cat").stdin_from(input).payload("payload"), "payload", "",
       std::nullopt, "ExitStatus(ExitStatus(0))"},
      {"an input file replaces an earlier payload",
       Command("/bin/cat").payload("payload").stdin_from(input),
       "from the file", "", std::nullopt, "ExitStatus(ExitStatus(0))"},
      {"endless input from a device",
       Command("/usr/bin/head").arg("-c").arg("5").stdin_from("/dev/zero"),
       std::string(5, '\0'), "", std::nullopt, "ExitStatus(ExitStatus(0))"},
      {"output written to a file, error still captured",
       Command("/bin/sh")
           .arg("-c")
           .arg("printf out; printf err >&2")
           .stdout_to(output),
       "", "err", "out", "ExitStatus(ExitStatus(0))"},
      {"error written to a file, output still captured",
       Command("/bin/sh")
           .arg("-c")
           .arg("printf out; printf err >&2")
           .stderr_to(output),
       "out", "", "err", "ExitStatus(ExitStatus(0))"},
      {"output to a full device fails the child's write",
       Command("/bin/sh")
           .arg("-c")
           .arg("printf x 2>/dev/null || exit 7")
           .stdout_to("/dev/full"),
       "", "", std::nullopt, "ExitStatus(ExitStatus(7))"},
  };
  const auto lock = lock_environment();
  for (const Row& row : rows) {
    // Longer than what the rows write, so that a file opened without truncation shows: "out" over
    // this text would read "outlier and longer content".
    write_file(output, "earlier and longer content");
    const CapturedOutput captured = start_and_capture(row.command, row.name);
    harness::check_eq(captured.status.diagnostic(), row.status,
                      fmt::format("{}: exit status", row.name));
    harness::check_eq(std::string(captured.stdout_bytes), row.stdout_bytes,
                      fmt::format("{}: stdout", row.name));
    harness::check_eq(std::string(captured.stderr_bytes), row.stderr_bytes,
                      fmt::format("{}: stderr", row.name));
    if (row.output_file) {
      // A file that cannot be read becomes a text that matches no row, so it is reported as an
      // ordinary mismatch.
      harness::check_eq(read_file(output).value_or("(unreadable)"),
                        *row.output_file,
                        fmt::format("{}: output file", row.name));
    }
  }
  // Nothing creates "none" in the folder. Only the start of the message is compared, up to the
  // system's own words for the error.
  const auto failure = failure_of([&] {
    start_and_capture(Command("/bin/cat").stdin_from(folder.path() / "none"),
                      "my run");
  });
  harness::check(
      std::string_view(failure.what())
          .starts_with("my run: open " + (folder.path() / "none").string() +
                       " for standard input: "),
      "a missing input file fails the run: " + std::string(failure.what()));
}

// Each row runs a shell script under a limit of 1 s. The limit must end a child that is still
// running, but must not cut off output that arrives after the child has ended.
void child_process_time_limit_bounds_the_child_alone() {
  struct Row {
    std::string_view name;
    std::string script;
    // Empty: the run times out.
    std::string status;
    // Compared only when a status is expected. The second row prints "in" before it times out, yet
    // that text is not checked.
    std::string stdout_bytes;
  };
  // The third script closes both outputs at once, so their end says nothing about the child, which
  // sleeps on; the limit has to watch the process itself. In the last row the shell exits right
  // away and its background part writes after 1.5 s, past the limit: the run must still succeed
  // and return "early" followed by "late".
  const Row rows[] = {
      {"child within its limit", "printf in; exit 4",
       "ExitStatus(ExitStatus(4))", "in"},
      {"child past its limit, its outputs open", "printf in; sleep 30", "", ""},
      {"child past its limit, its outputs closed", "exec >&- 2>&-; sleep 30",
       "", ""},
      // The child has ended; what it started may still write.
      {"child ended, a process it started writes past the limit",
       "(sleep 1.5; printf late) & printf early", "ExitStatus(ExitStatus(0))",
       "earlylate"},
  };
  const auto lock = lock_environment();
  for (const Row& row : rows) {
    Command command("/bin/sh");
    command.arg("-c").arg(row.script).time_limit(std::chrono::seconds(1));
    const auto started = std::chrono::steady_clock::now();
    const auto took = [&] {
      return std::chrono::steady_clock::now() - started;
    };
    if (row.status.empty()) {
      const auto failure =
          failure_of([&] { start_and_capture(command, "limited"); });
      harness::check_eq(std::string(failure.what()),
                        std::string("limited: timed out after 1 s"),
                        fmt::format("{}: failure", row.name));
      // 10 s leaves a slow machine ample room above the 1 s limit and is still well under the 30 s
      // sleep. Killing the shell alone could leave sleep holding the outputs open for all of that
      // time.
      harness::check(
          took() < std::chrono::seconds(10),
          fmt::format("{}: the group killed, not waited for", row.name));
      continue;
    }
    const CapturedOutput output = start_and_capture(command, "limited");
    harness::check_eq(output.status.diagnostic(), row.status,
                      fmt::format("{}: exit status", row.name));
    harness::check_eq(std::string(output.stdout_bytes), row.stdout_bytes,
                      fmt::format("{}: stdout", row.name));
  }
}

// Two children that depend on each other show that start() returns while its child runs; a third
// shows what happens when a started child is dropped without wait().
void child_process_started_children_run_side_by_side() {
  const ScratchFolder folder("testkit");
  // Opening a FIFO for reading blocks until someone opens it for writing, and the other way round,
  // so neither child can get ahead alone.
  const std::filesystem::path fifo = folder.path() / "fifo";
  harness::check(::mkfifo(fifo.c_str(), 0600) == 0, "mkfifo");
  const auto lock = lock_environment();
  // The reader cannot end before the writer starts: a start that waited
  // for its child would never return.
  StartedChild reader = start(Command("/bin/cat").arg(fifo), "reader");
  // The path is passed as $1, with "sh" filling $0, so the script needs no escaping of the path.
  StartedChild writer = start(Command("/bin/sh")
                                  .arg("-c")
                                  .arg(R"(printf passed > "$1")")
                                  .arg("sh")
                                  .arg(fifo),
                              "writer");
  // Waiting for the reader first works only because the writer is already running: cat ends when
  // the writer closes the FIFO.
  const CapturedOutput read = reader.wait();
  const CapturedOutput written = writer.wait();
  harness::check_eq(std::string(read.stdout_bytes), std::string("passed"),
                    "what the reader got");
  harness::check(read.status.success() && written.status.success(),
                 "both succeed");

  // A child never waited for is waited for when released.
  const std::filesystem::path mark = folder.path() / "mark";
  {
    // Destroyed at the end of this block. The child writes its mark only after 0.2 s, so a
    // destructor that returned at once, or killed the child, would leave "(missing)" for the check
    // below.
    const StartedChild unwaited =
        start(Command("/bin/sh")
                  .arg("-c")
                  .arg(R"(sleep 0.2; printf done > "$1")")
                  .arg("sh")
                  .arg(mark),
              "unwaited");
  }
  harness::check_eq(read_file(mark).value_or("(missing)"), std::string("done"),
                    "the released child ended first");
}

// A child that never reads its input leaves a payload larger than a pipe
// holds unwritten; its time limit must hold all the same, and a child that
// ends while its descendant keeps the pipe open unread must end the run.
void child_process_limit_holds_while_a_payload_waits_unread() {
  // 1048576 bytes, sixteen times the default 64 KiB of a Linux pipe, so most of it stays with the
  // parent when nobody reads.
  const std::string payload(1 << 20, 'p');
  const auto lock = lock_environment();
  Command hanging("/bin/sleep");
  hanging.arg("30").payload(payload).time_limit(std::chrono::seconds(1));
  auto started = std::chrono::steady_clock::now();
  // what() is copied into a string here, before the temporary failure it belongs to is destroyed.
  const std::string failure =
      failure_of([&] { start_and_capture(hanging, "hanging"); }).what();
  harness::check_eq(failure, std::string("hanging: timed out after 1 s"),
                    "a child past its limit, its payload unread");
  harness::check(
      std::chrono::steady_clock::now() - started < std::chrono::seconds(10),
      "the limit held while the payload waited");

  // The descendant holds only the input, so that the outputs end with the
  // child; it sleeps a bounded time, and the test does not wait for it.
  Command parent("/bin/sh");
  // No time limit is set for this command, so the run has to finish because the parent shell
  // exits. The background sleep sends its outputs to /dev/null and so does not keep the captured
  // ones open.
  parent.arg("-c").arg("sleep 20 >/dev/null 2>&1 & exit 0").payload(payload);
  // Started afresh, so that the second spent on the first command does not count against this one.
  started = std::chrono::steady_clock::now();
  const CapturedOutput ended = start_and_capture(parent, "parent");
  harness::check(ended.status.success(), "the parent succeeds");
  // The bound lies below the 20 s of the background sleep, so a run that waited for it would fail
  // here.
  harness::check(
      std::chrono::steady_clock::now() - started < std::chrono::seconds(10),
      "the run ended with the child, not with its descendant");
}

namespace {

// A case runs from this table, so a new one needs an entry here, with its name written out a
// second time as text.
constexpr std::array kCases{
    harness::make_case<&child_process_child_starts_with_default_signals>(
        "child_process_child_starts_with_default_signals"),
    harness::make_case<&child_process_environment_changes_per_variable>(
        "child_process_environment_changes_per_variable"),
    harness::make_case<&child_process_files_stand_for_streams>(
        "child_process_files_stand_for_streams"),
    harness::make_case<&child_process_limit_holds_while_a_payload_waits_unread>(
        "child_process_limit_holds_while_a_payload_waits_unread"),
    harness::make_case<&child_process_runs_capture_status_and_both_outputs>(
        "child_process_runs_capture_status_and_both_outputs"),
    harness::make_case<&child_process_start_failure_fails_with_the_run_text>(
        "child_process_start_failure_fails_with_the_run_text"),
    harness::make_case<&child_process_started_children_run_side_by_side>(
        "child_process_started_children_run_side_by_side"),
    harness::make_case<&child_process_time_limit_bounds_the_child_alone>(
        "child_process_time_limit_bounds_the_child_alone"),
};
// Entries out of order stop the build. The comparison is by character: "start_failure" comes
// before "started_children" because '_' sorts before 'e'.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span points into the constant table above, which lives as long as the program, so callers
// may keep it.
std::span<const harness::CaseDescriptor> child_process_cases() {
  return kCases;
}

}  // namespace testkit
