// File: harness/src/supervise/runner_end.hpp
//
// What the supervisor makes of the way its runner ended: the run's exit
// status, and the lines on standard error that say which case was running
// when the runner ended early, how it ended, and what the case had printed
// so far (its captured text, then what it wrote straight to descriptors 1
// and 2 with one worker).
//
//   const RunnerEnd end{wait_status, read_board(board_fd, true), file, ...};
//   const SupervisedEnd verdict = judge_runner_end(end, cases, lines);

#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "board/run_board.hpp"
#include "harness/case.hpp"
#include "supervise/supervisor.hpp"

namespace harness::detail {

struct RunnerEnd {
  //! As waitpid gives it.
  int wait_status = 0;
  BoardView board;
  //! What the running case wrote to descriptors 1 and 2 (one worker).
  std::string descriptor_text;
  //! Set when the supervisor killed the runner, stopped while a case
  //! outlived this time limit.
  std::optional<std::chrono::seconds> killed_after;
};

//! How a case running when its runner ended failed: "the process running
//! it exited with status N", or the time limit of a stopped runner.
std::string ended_case_message(const RunnerEnd& end);

//! Takes a case that ended its runner: its table index, message and what
//! it had printed.
using EndedCaseSink =
    std::function<void(std::size_t, const std::string&, const std::string&)>;

//! Whether the run goes on in a fresh runner after `end`: a case was
//! running when the runner ended before its report was complete. Each
//! such case is handed to `fail`, and `lines` gets what to add to standard
//! error for those that no handler in the runner named.
bool goes_on_without(const RunnerEnd& end,
                     std::span<const CaseDescriptor> cases,
                     const EndedCaseSink& fail, std::string& lines);

//! The verdict, and in `lines` what to add to standard error.
SupervisedEnd judge_runner_end(const RunnerEnd& end,
                               std::span<const CaseDescriptor> cases,
                               std::string& lines);

}  // namespace harness::detail
