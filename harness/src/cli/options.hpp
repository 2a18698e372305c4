// File: harness/src/cli/options.hpp
//
// The command line and the harness's environment, turned into the settings
// of one run. Errors are values: the entry prints "error: <text>" and exits
// with 101 before any case starts.
//
//   const auto command = detail::parse_command_line(args, env, hw_threads);

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/environment.hpp"
#include "harness/case_kind.hpp"

namespace harness::detail {

enum class ColorChoice { automatic, always, never };
enum class ReportFormat { pretty, terse, json, junit };
enum class RunIgnored { no, yes, only };

//! Durations above `warn` are shown as slow; above `critical` a case fails
//! under --ensure-time.
struct TimeThreshold {
  std::chrono::milliseconds warn;
  std::chrono::milliseconds critical;
};

struct TimeLimits {
  TimeThreshold unit{std::chrono::milliseconds(50),
                     std::chrono::milliseconds(100)};
  TimeThreshold integration{std::chrono::milliseconds(500),
                            std::chrono::milliseconds(1000)};
  TimeThreshold doctest{std::chrono::milliseconds(500),
                        std::chrono::milliseconds(1000)};

  const TimeThreshold& for_kind(CaseKind kind) const;
};

struct RunOptions {
  std::vector<std::string> filters;
  std::vector<std::string> skip;
  bool exact = false;
  bool list = false;
  RunIgnored run_ignored = RunIgnored::no;
  bool exclude_should_fail = false;
  bool run_tests = true;
  bool bench = false;
  bool capture = true;
  bool show_output = false;
  ColorChoice color = ColorChoice::automatic;
  ReportFormat format = ReportFormat::pretty;
  //! Set by --report-time or --ensure-time: show each case's duration.
  std::optional<TimeLimits> time_limits;
  bool ensure_time = false;
  //! --case-timeout: a case running longer fails, and the run ends without
  //! waiting for it.
  std::optional<std::chrono::seconds> case_timeout;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  bool fail_fast = false;
  //! --force-run-in-process: the cases run in the process started, without
  //! a supervisor.
  bool force_run_in_process = false;
  std::size_t test_threads = 1;
  bool backtrace = false;
};

struct CommandLine {
  enum class Action { run, help, error };
  Action action = Action::run;
  RunOptions options;
  //! With Action::error: the message after "error: ".
  std::string error;
  //! Printed on standard error before the run (deprecations).
  std::vector<std::string> warnings;
};

//! `args` without the program path. `hardware_threads` is what the system
//! reports (0 when it reports nothing).
CommandLine parse_command_line(std::span<const std::string> args,
                               const HarnessEnvironment& env,
                               unsigned hardware_threads);

//! The --help text for the program invoked as `program` (empty when the
//! command line was empty).
std::string usage_text(std::string_view program);

}  // namespace harness::detail
