// File: harness/src/supervise/supervisor.hpp
//
// A run watched from outside the process that runs its cases. The process
// the user started (the supervisor) forks the runner, which runs the cases
// on the settings already read and writes the report exactly as an
// unsupervised run would, and keeps its own exit status honest: a runner
// that ends before its report is complete, whatever ended it (_exit,
// exit_group, exec, a signal, a thread a case left behind, a stop that
// outlives --case-timeout), fails the run with 101, and each case that was
// running is named on standard error with what it had printed so far
// (run_board.hpp). SIGINT, SIGTERM and SIGHUP are passed on to the runner,
// and the supervisor ends by the same signal once the runner is gone. The
// supervisor forks while it has one thread, so the runner starts with no
// lock held by a thread that is not there.
//
//   if (auto end = detail::supervise_run(cases, settings, run_the_cases)) {
//     return end->status;
//   }  // else the runner could not start: run the cases here

#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "board/run_board.hpp"
#include "harness/case.hpp"

namespace harness::detail {

struct SupervisorSettings {
  //! --case-timeout: a runner stopped while a case has run this long (plus
  //! a grace) is killed and the case fails; a runner that is not stopped
  //! reports a case past its limit itself.
  std::optional<std::chrono::seconds> case_timeout;
};

struct SupervisedEnd {
  //! The run's exit status: the report's, or 101.
  int status = 0;
  //! The run ended before its report was complete (or left a case running
  //! past its time limit): a test engine's premature-exit file stays.
  bool premature = false;
};

//! The runner's part, in the forked child: attaches the board to `files`,
//! runs the cases and returns the exit status.
using RunnerBody = std::function<int(const BoardFiles& files)>;

//! Forks the runner and waits for it, and forks a fresh one for the cases
//! not yet run after a case ended the one before. Empty when the first
//! runner cannot be started. Ends the process by a signal that was passed
//! on to the runner.
std::optional<SupervisedEnd> supervise_run(
    std::span<const CaseDescriptor> cases, const SupervisorSettings& settings,
    const RunnerBody& runner);

}  // namespace harness::detail
