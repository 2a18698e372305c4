/*
 * Moves case indices to the worker threads through one queue and outcomes back through another,
 * both guarded by the same mutex. submit() wakes one worker, work() runs the job with the mutex
 * released, and wait_until() hands outcomes back in the order they finished, not the order
 * submitted.
 */
#include "worker_pool.hpp"

#include <system_error>
#include <utility>

namespace harness::detail {

WorkerPool::WorkerPool(std::size_t workers, Job job) : job_(std::move(job)) {
  threads_.reserve(workers);
  try {
    for (std::size_t i = 0; i < workers; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  } catch (const std::system_error& error) {
    // A constructor that throws gets no destructor call, and destroying a joinable std::thread
    // terminates the process, so the threads already started are joined here.
    stop();
    throw SpawnError(error.what());
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.clear();
  }
  job_ready_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::submit(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(index);
  }
  job_ready_.notify_one();
}

std::optional<WorkerPool::Finished> WorkerPool::wait_until(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const auto has_finished = [this] { return !finished_.empty(); };
  // max() means no deadline: the call blocks until an outcome is queued.
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    outcome_ready_.wait(lock, has_finished);
  } else if (!outcome_ready_.wait_until(lock, deadline, has_finished)) {
    return std::nullopt;
  }
  Finished done = std::move(finished_.front());
  finished_.pop_front();
  return done;
}

void WorkerPool::work() {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      index = pending_.front();
      pending_.pop_front();
    }
    CaseOutcome outcome = job_(index);
    {
      std::lock_guard lock(mutex_);
      finished_.push_back({index, std::move(outcome)});
    }
    outcome_ready_.notify_one();
  }
}

}  // namespace harness::detail
