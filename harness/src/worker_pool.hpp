// File: harness/src/worker_pool.hpp
//
// A fixed set of worker threads that run cases handed to them by the main
// thread, one at a time each, and hand the outcomes back. A thread per case
// would cost a thread creation per case; the pool keeps the promise that a
// case runs on a thread of its own, named after it while it runs (run_case).
//
//   WorkerPool pool(workers, [&](std::size_t i) { return run_case(...); });
//   pool.submit(i);
//   if (auto done = pool.wait_until(deadline)) report(done->outcome);

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "case_outcome.hpp"

namespace harness::detail {

//! A worker thread could not be created.
class SpawnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WorkerPool {
 public:
  using Job = std::function<CaseOutcome(std::size_t)>;

  struct Finished {
    std::size_t index;
    CaseOutcome outcome;
  };

  //! Starts `workers` threads; throws SpawnError when one cannot start.
  WorkerPool(std::size_t workers, Job job);
  //! Waits for the cases already running; cases not yet taken never run.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::size_t index);
  //! The next finished case, or nothing when `deadline` passed first.
  std::optional<Finished> wait_until(
      std::chrono::steady_clock::time_point deadline);

 private:
  void work();
  void stop() noexcept;

  Job job_;
  std::mutex mutex_;
  std::condition_variable job_ready_;      // waited on by the workers
  std::condition_variable outcome_ready_;  // waited on by the main thread
  std::deque<std::size_t> pending_;        // guarded by mutex_
  std::deque<Finished> finished_;          // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace harness::detail
