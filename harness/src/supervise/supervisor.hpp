// File: harness/src/supervise/supervisor.hpp
//
// A run watched from outside the process that runs its cases. The process
// the user started (the supervisor) starts the same program again as the
// runner, which runs the cases and writes the report exactly as an
// unsupervised run would, and keeps its own exit status honest: a runner
// that ends before its report is complete, whatever ended it (_exit,
// exit_group, exec, a signal, a thread a case left behind, a stop that
// outlives --case-timeout), fails the run with 101, and each case that was
// running is named on standard error with what it had printed so far
// (run_board.hpp). SIGINT, SIGTERM and SIGHUP are passed on to the runner,
// and the supervisor ends by the same signal once the runner is gone.
//
//   if (auto end = detail::supervise_run(argc, argv, cases, settings)) {
//     return end->status;
//   }  // else the runner could not start: run the cases here

#pragma once

#include <chrono>
#include <optional>
#include <span>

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

//! Starts the runner with the same command line and waits for it. Empty when
//! the runner cannot be started. Ends the process by a signal that was
//! passed on to the runner.
std::optional<SupervisedEnd> supervise_run(
    int argc, const char* const* argv, std::span<const CaseDescriptor> cases,
    const SupervisorSettings& settings);

}  // namespace harness::detail
