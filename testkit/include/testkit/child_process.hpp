// File: testkit/child_process.hpp
//
// Starting a program with explicit arguments, the inherited environment plus
// per-variable changes, an optional standard-input payload and three pipes,
// and capturing its exit status and both output streams. Two reader threads
// drain standard output and standard error while the calling thread writes
// the payload, so no child can stall the run; the wait has no limit.
//
//   Command cmd(program);
//   cmd.arg("hook-idle").set_env("VOR_TRAMPOLINE_GUARD", "1").payload("{}");
//   const CapturedOutput output = start_and_capture(cmd, "yeb subprocess");

#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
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
  //! Stores a copy of `bytes` as the standard input, replacing any earlier.
  Command& payload(std::string_view bytes);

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

 private:
  std::filesystem::path program_;
  std::vector<std::string> launcher_;
  std::vector<std::string> args_;
  std::map<std::string, std::optional<std::string>> env_changes_;
  std::optional<std::string> payload_;
};

//! Starts `command`, feeds its payload, drains both outputs concurrently and
//! waits for it without a time limit. A start or wait that fails fails the
//! case with "<failure_text>: <error>".
CapturedOutput start_and_capture(
    const Command& command, std::string_view failure_text,
    std::source_location where = std::source_location::current());

}  // namespace testkit
