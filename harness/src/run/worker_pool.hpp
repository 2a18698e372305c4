// File: harness/src/run/worker_pool.hpp
//
// A fixed set of worker threads that take the cases of a run in their order,
// one at a time each, and tell the main thread when each case starts and
// ends. A thread per case would cost a thread creation per case, and a
// worker that waited for the main thread to hand it every case would cost
// two thread wake-ups per case; here a worker goes from one case straight
// to the next, and the main thread collects whatever has happened in one
// go. The pool keeps the promise that a case runs on a thread of its own,
// named after it while it runs (run_case).
//
//   WorkerPool pool(workers, cases.size(), {.stop_on_failure = true}, job);
//   std::vector<WorkerPool::Event> events;
//   while (pool.wait_events(deadline, events)) report(events);

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "run/case_outcome.hpp"

namespace harness::detail {

//! A worker thread could not be created.
class SpawnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WorkerPool {
 public:
  using Clock = std::chrono::steady_clock;
  class Batch;
  //! Runs (or skips) the cases of `batch` in order, for the worker numbered
  //! first: hands each but the last to the batch as it ends, and returns
  //! how the last went, which the worker publishes with its next take in
  //! one hold of the mutex.
  using Job = std::function<CaseOutcome(std::size_t, Batch&)>;

  struct Event {
    enum class Kind { started, finished };
    Kind kind;
    //! The worker the case runs on, from 0.
    std::size_t worker;
    std::size_t index;
    //! When the case started (started events).
    Clock::time_point at;
    //! How it went (finished events).
    CaseOutcome outcome;
  };

  struct Settings {
    //! No case is taken after one failed.
    bool stop_on_failure = false;
    //! A case starts only once its started event has been handled (by the
    //! main thread, which has come back for more, or by report_start), so
    //! that what the report writes for the start comes before anything the
    //! case writes itself (case output forwarded to the console).
    bool start_after_report = false;
    //! With start_after_report and one worker, the worker hands what has
    //! happened up to its case's start (the end of the case before, the
    //! start) to this, on its own thread, and begins the case once it has
    //! returned true; the main thread is not woken for those events. False:
    //! the worker takes no more cases.
    std::function<bool(std::vector<Event>&)> report_start;
    //! Called by each worker, with its number, when it takes no more cases.
    std::function<void(std::size_t)> on_leave;
    //! How many cases the worker numbered so may take at once now; one
    //! when empty. It takes fewer near the end, so that the last cases
    //! spread over the workers, and one at a time under either setting
    //! above.
    std::function<std::size_t(std::size_t)> batch_limit;
  };

  //! Consecutive cases one worker took at once: the started event of each
  //! after the first follows the end of the one before.
  class Batch {
   public:
    std::size_t first() const { return first_; }
    std::size_t end() const { return end_; }
    //! The case at `index`, the next of the batch but not its last, has
    //! ended.
    void finished(std::size_t index, CaseOutcome&& outcome);

   private:
    friend class WorkerPool;
    Batch(WorkerPool& pool, std::size_t worker, std::size_t first,
          std::size_t end)
        : pool_(pool), worker_(worker), first_(first), end_(end) {}

    WorkerPool& pool_;
    const std::size_t worker_;
    const std::size_t first_;
    const std::size_t end_;
  };

  //! Starts `workers` threads that take the indices 0 to `count` - 1 in
  //! order. Throws SpawnError when a thread cannot start.
  WorkerPool(std::size_t workers, std::size_t count, Settings settings,
             Job job);
  //! Waits for the cases already running; cases not yet taken never run.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  //! Replaces `events` with every event since the last call, in the order
  //! they happened, waiting until `deadline` for the first; the events of
  //! the last call count as handled. False once every taken case has
  //! finished, nothing is left to take and every event has been handed out.
  bool wait_events(Clock::time_point deadline, std::vector<Event>& events);

  //! No case is taken from now on; those already taken still report.
  void stop_taking();
  //! Lets the workers go without waiting for them, for a run that ends the
  //! process while a case still runs: the pool must then never be
  //! destroyed, since the workers keep using it.
  void abandon() noexcept;

 private:
  void work(std::size_t worker);
  // Waits, without the mutex and for at most kReportSpin, for the main
  // thread to have handled the started event numbered `started`.
  void wait_briefly_for_report(std::size_t started) const;
  static constexpr std::chrono::microseconds kReportSpin{100};
  // The rest with mutex_ held.
  bool finished() const;
  std::size_t batch_size(std::size_t worker) const;
  void publish_finished(std::size_t worker, std::size_t index,
                        CaseOutcome&& outcome);
  void stop() noexcept;

  const Job job_;
  const std::size_t workers_;
  const std::size_t count_;
  const Settings settings_;
  std::mutex mutex_;
  std::condition_variable events_ready_;  // waited on by the main thread
  std::condition_variable handled_;       // waited on by the workers
  std::vector<Event> events_;             // guarded by mutex_
  std::size_t published_ = 0;             // guarded by mutex_
  std::size_t handed_out_ = 0;            // guarded by mutex_
  std::size_t next_ = 0;                  // guarded by mutex_
  std::size_t running_ = 0;               // guarded by mutex_
  bool stopping_ = false;                 // guarded by mutex_
  bool tearing_down_ = false;             // guarded by mutex_
  // Set while the main thread waits, so that a worker wakes it only then.
  bool main_waiting_ = false;  // guarded by mutex_
  // Written with mutex_ held; read without it by a worker that waits for
  // its start to be reported.
  std::atomic<std::size_t> handled_count_{0};
  std::vector<std::thread> threads_;
};

}  // namespace harness::detail
