// File: testkit/child_process.hpp
//
// Starting a program with explicit arguments, the inherited environment plus
// per-variable changes, an optional standard-input payload and three pipes,
// and capturing its exit status and both output streams. The calling thread
// writes the payload and drains standard output and standard error as each
// is ready, so no child can stall the run and no thread is started for it.
// The child leads a process group of its own; the run has no limit unless
// the command sets one, past which the whole group is killed. Standard input
// can come from a file instead, and standard output or error go to a file;
// a stream sent to a file is not captured. `start` runs a child on a thread
// of its own while the caller goes on, to be waited for later.
//
//   Command cmd(program);
//   cmd.arg("hook-idle").set_env("VOR_TRAMPOLINE_GUARD", "1").payload("{}");
//   const CapturedOutput output = start_and_capture(cmd, "yeb subprocess");

#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/captured_bytes.hpp"

namespace testkit {

//! How a child ended: an exit code, or the signal that killed it.
class ExitStatus {
 public:
  static ExitStatus exited(int code) { return ExitStatus(code, 0); }
  static ExitStatus signaled(int signal) { return ExitStatus(-1, signal); }

  //! The exit code is 0.
  bool success() const noexcept { return signal_ == 0 && code_ == 0; }
  //! The exit code, or -1 for a status that carries none.
  int code() const noexcept { return signal_ == 0 ? code_ : -1; }
  int signal() const noexcept { return signal_; }

  //! The diagnostic form: "ExitStatus(ExitStatus(1))" for exit code 1,
  //! "ExitStatus(Signal(9))" for a child killed by SIGKILL.
  std::string diagnostic() const;

 private:
  ExitStatus(int code, int signal) : code_(code), signal_(signal) {}
  int code_;
  int signal_;
};

//! The result of one run.
struct CapturedOutput {
  ExitStatus status;
  CapturedBytes stdout_bytes;
  CapturedBytes stderr_bytes;
};

//! A run description: program, arguments, environment changes and payload.
class Command {
 public:
  //! `launcher` words, if any, are started in front of the program's path.
  explicit Command(std::filesystem::path program,
                   std::vector<std::string> launcher = {});

  Command& arg(std::string value);
  //! Per variable, the last change made wins.
  Command& set_env(std::string name, std::string value);
  Command& remove_env(std::string name);
  //! Removes every inherited variable whose name starts with `prefix`, so
  //! the caller's own settings cannot reach the child; a variable set with
  //! set_env is still set.
  Command& remove_env_prefix(std::string prefix);
  //! Stores a copy of `bytes` as the standard input, replacing any earlier
  //! payload or input file.
  Command& payload(std::string_view bytes);
  //! Standard input read from `file` (such as /dev/zero), replacing any
  //! earlier payload or input file.
  Command& stdin_from(std::filesystem::path file);
  //! Standard output or error written to `file`, created or truncated,
  //! instead of being captured (such as /dev/full, to see a write fail).
  Command& stdout_to(std::filesystem::path file);
  Command& stderr_to(std::filesystem::path file);
  //! Past `limit` the child's process group is killed and the run fails
  //! with "timed out after <limit> s"; nothing means no limit.
  Command& time_limit(std::optional<std::chrono::seconds> limit);

  const std::filesystem::path& program() const noexcept { return program_; }
  //! The launcher words started in front of the program's path, if any.
  const std::vector<std::string>& launcher() const noexcept {
    return launcher_;
  }
  //! The full argument vector: launcher words, program path, arguments.
  std::vector<std::string> argv() const;
  //! The environment the child gets, taken from the process at this moment.
  std::vector<std::string> environment() const;
  const std::optional<std::string>& stdin_payload() const noexcept {
    return payload_;
  }
  const std::optional<std::filesystem::path>& stdin_file() const noexcept {
    return stdin_file_;
  }
  const std::optional<std::filesystem::path>& stdout_file() const noexcept {
    return stdout_file_;
  }
  const std::optional<std::filesystem::path>& stderr_file() const noexcept {
    return stderr_file_;
  }
  const std::optional<std::chrono::seconds>& limit() const noexcept {
    return limit_;
  }

 private:
  std::filesystem::path program_;
  std::vector<std::string> launcher_;
  std::vector<std::string> args_;
  std::map<std::string, std::optional<std::string>> env_changes_;
  std::optional<std::string> payload_;
  std::vector<std::string> removed_prefixes_;
  std::optional<std::filesystem::path> stdin_file_;
  std::optional<std::filesystem::path> stdout_file_;
  std::optional<std::filesystem::path> stderr_file_;
  std::optional<std::chrono::seconds> limit_;
};

//! Starts `command`, feeds its payload, drains both outputs as they come and
//! waits for it, without a time limit unless the command sets one. A start
//! or wait that fails, or a run past its limit, fails the case with
//! "<failure_text>: <error>".
CapturedOutput start_and_capture(
    const Command& command, std::string_view failure_text,
    std::source_location where = std::source_location::current());

//! A child started by `start`, not yet waited for.
class [[nodiscard]] StartedChild {
 public:
  StartedChild(StartedChild&&) noexcept = default;
  StartedChild& operator=(StartedChild&&) noexcept = default;
  //! Waits for a child that was never waited for, without a time limit.
  ~StartedChild() = default;

  //! Waits for the child and gives what start_and_capture would have; a
  //! start or wait that failed fails the case with "<failure_text>: <error>".
  CapturedOutput wait(
      std::source_location where = std::source_location::current());

 private:
  friend StartedChild start(const Command& command,
                            std::string_view failure_text);
  StartedChild(std::future<CapturedOutput> result, std::string failure_text)
      : result_(std::move(result)), failure_text_(std::move(failure_text)) {}

  std::future<CapturedOutput> result_;
  std::string failure_text_;
};

//! Starts `command` as start_and_capture does, on a thread of its own that
//! feeds, drains and waits for it, and returns at once, so that the caller
//! can run several children side by side.
StartedChild start(const Command& command, std::string_view failure_text);

}  // namespace testkit
