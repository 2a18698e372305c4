// File: harness/src/isolate/worker_process.hpp
//
// The supervisor's side of one worker process of an isolated run: starts
// the worker when a case needs one, hands it the case, and waits for the
// outcome, or for the worker's end, or for the run to end the case
// (end_overdue). A case that ends its worker (a crash, exit, exec, a
// signal) or outlives its time limit (the worker is then killed) fails alone:
// its outcome says how the worker ended and carries what the case had written
// so far, its captured text, its raw writes to descriptors 1 and 2, and the
// worker's own last lines (an assertion's text, terminate's account, a
// sanitizer's report). The next case gets a fresh worker. Used by one thread at
// a time, but for end_overdue.
//
//   WorkerProcess worker({argv, cases, capture});
//   worker.run(indices, timeout, failures, [](std::size_t at, auto outcome) {
//     ...
//   });
//   worker.finish(failures);

#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "isolate/case_channel.hpp"
#include "posix/program_child.hpp"
#include "posix/unique_fd.hpp"
#include "run/case_outcome.hpp"

namespace harness::detail {

class WorkerProcess {
 public:
  struct Settings {
    //! The program's command line, null-terminated: the worker reads the
    //! same settings from it.
    const char* const* argv = nullptr;
    std::span<const CaseDescriptor> cases;
    //! Whether the cases' output is captured; without it the worker writes
    //! to this process's descriptors 1 and 2.
    bool capture = true;
  };

  explicit WorkerProcess(Settings settings);
  //! Kills a worker still there.
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  //! Takes each case as it ends: its position in the batch and how it went.
  using Finished = std::function<void(std::size_t, CaseOutcome)>;

  //! Runs the cases at `indices` of the table, in order, handing each to
  //! `finished` as it ends; the worker gets them all at once. What went
  //! wrong outside any case (a worker that ended between cases, failures
  //! its cases' threads raised later) is added to `run_failures`. `timeout`
  //! is named in the outcome of a case ended by end_overdue.
  void run(std::span<const std::size_t> indices,
           std::optional<std::chrono::seconds> timeout,
           std::vector<std::string>& run_failures, const Finished& finished);

  //! From any thread: the case at `index` of the table, if the worker runs
  //! it still, is past its time limit; the worker is killed and the case
  //! fails.
  void end_overdue(std::size_t index);

  //! Lets the worker end and waits for it; an unclean end is added to
  //! `run_failures`.
  void finish(std::vector<std::string>& run_failures);

 private:
  struct Ended;

  bool start(std::string& error);
  bool send(std::span<const std::size_t> indices);
  //! Waits for the reply to the case at `index`; empty when the worker
  //! ended or the case is overdue (`timed_out`).
  std::optional<CaseReply> await_reply(std::size_t index, bool& timed_out);
  //! Reaps the ended (or killed) worker and collects its evidence.
  Ended reap();
  void forget();

  static constexpr std::size_t kReadBytes = 64 * 1024;

  Settings settings_;
  ProgramChild child_;
  UniqueFd board_;
  UniqueFd descriptors_;
  UniqueFd console_;
  UniqueFd requests_;
  UniqueFd replies_;
  ReplyReader reader_;
  // Wakes await_reply for end_overdue, which names the case here first.
  UniqueFd overdue_wake_;
  int overdue_wake_error_ = 0;
  std::atomic<std::size_t> overdue_index_{SIZE_MAX};
  // Not cleared: only what a read fills is looked at.
  std::unique_ptr<char[]> read_buffer_ =
      std::make_unique_for_overwrite<char[]>(kReadBytes);
};

}  // namespace harness::detail
