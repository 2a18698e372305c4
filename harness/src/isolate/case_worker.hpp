// File: harness/src/isolate/case_worker.hpp
//
// The worker process of an isolated run: the same program, started by the
// run's supervisor (worker_process.hpp), runs the cases the supervisor asks
// for one at a time, each exactly as a run with one worker runs it (its
// streams and descriptors 1 and 2 captured, its failures recorded), and
// answers with each outcome (case_channel.hpp). It writes no report. Its own
// descriptors 1 and 2 are a file the supervisor reads when the worker ends,
// so whatever ends it (a crash, exit, a sanitizer's report) leaves its text
// there; the board it shares with the supervisor (run_board.hpp) names the
// case it runs and keeps the tail of that case's capture.
//
//   if (auto channel = detail::take_worker_channel()) {
//     return detail::serve_cases(*channel, options, cases, board);
//   }

#pragma once

#include <optional>
#include <span>

#include "board/run_board.hpp"
#include "cli/options.hpp"
#include "harness/case.hpp"

namespace harness::detail {

//! Set by the supervisor in each worker's environment:
//! "REQUESTS,REPLIES,BOARD,DESCRIPTORS,PID" (the two pipe ends the worker
//! uses, the files of its board and the supervisor's process id). Removed
//! at once, so no case sees it.
inline constexpr const char* kWorkerVariable = "VOR_HARNESS_WORKER";

struct WorkerChannel {
  int requests = -1;
  int replies = -1;
  //! The board to attach (no progress: the supervisor keeps the run's).
  BoardFiles board;
};

//! In a worker process, the channel kWorkerVariable names; empty in any
//! other process, or when the variable names nothing here (one inherited
//! from further up, whose supervisor is not this process's parent).
std::optional<WorkerChannel> take_worker_channel();

//! Serves the supervisor until it closes the channel; the process's exit
//! status.
int serve_cases(const WorkerChannel& channel, const RunOptions& options,
                std::span<const CaseDescriptor> cases, RunBoard& board);

}  // namespace harness::detail
