#include "run/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "run/run_context.hpp"

namespace harness::detail {

WorkerPool::WorkerPool(std::size_t workers, std::size_t count,
                       Settings settings, Job job)
    : job_(std::move(job)),
      workers_(workers),
      count_(count),
      settings_(std::move(settings)) {
  threads_.reserve(workers);
  try {
    for (std::size_t i = 0; i < workers; ++i) {
      threads_.emplace_back([this, i] { work(i); });
    }
  } catch (const std::system_error& error) {
    stop();
    throw SpawnError(error.what());
  }
}

WorkerPool::~WorkerPool() { stop(); }

// May run more than once, as joined threads are no longer joinable. tearing_down_ frees workers
// that wait for their start to be reported, which would otherwise block the join.
void WorkerPool::stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tearing_down_ = true;
  }
  handled_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

// Call with the mutex held. After a stop, cases that nobody took do not keep the pool unfinished.
bool WorkerPool::finished() const {
  return running_ == 0 && (stopping_ || next_ == count_);
}

std::size_t WorkerPool::batch_size(std::size_t worker) const {
  const std::size_t left = count_ - next_;
  if (settings_.stop_on_failure || settings_.start_after_report) return 1;
  // Half of a fair share of what is left: the last cases spread out.
  const std::size_t share = std::max<std::size_t>(1, left / (2 * workers_));
  return std::max<std::size_t>(
      1, std::min({settings_.batch_limit(worker), share, left}));
}

// Call with the mutex held, so that no worker takes another case between a failure and the stop it
// causes.
void WorkerPool::publish_finished(std::size_t worker, std::size_t index,
                                  CaseOutcome&& outcome) {
  if (outcome.is_failure() && settings_.stop_on_failure) stopping_ = true;
  events_.push_back({Event::Kind::finished, worker, index, Clock::time_point{},
                     std::move(outcome)});
  ++published_;
}

bool WorkerPool::wait_events(Clock::time_point deadline,
                             std::vector<Event>& events) {
  events.clear();
  std::unique_lock lock(mutex_);
  if (handled_count_.load() != handed_out_) {
    handled_count_.store(handed_out_);
    if (settings_.start_after_report) handled_.notify_all();
  }
  // Events a worker reports itself are left to it until the run is over.
  const auto ready = [this] {
    return (!events_.empty() && !settings_.report_start) || finished();
  };
  main_waiting_ = true;
  if (deadline == Clock::time_point::max()) {
    events_ready_.wait(lock, ready);
  } else {
    events_ready_.wait_until(lock, deadline, ready);
  }
  main_waiting_ = false;
  events.swap(events_);
  handed_out_ += events.size();
  return !events.empty() || !finished();
}

void WorkerPool::stop_taking() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
}

// The detached threads go on using the members, so the pool must not be destroyed afterwards.
void WorkerPool::abandon() noexcept {
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.detach();
  }
}

void WorkerPool::Batch::finished(std::size_t index, CaseOutcome&& outcome) {
  std::unique_lock lock(pool_.mutex_);
  pool_.publish_finished(worker_, index, std::move(outcome));
  pool_.events_.push_back(
      {Event::Kind::started, worker_, index + 1, Clock::now(), {}});
  ++pool_.published_;
  const bool wake = std::exchange(pool_.main_waiting_, false);
  lock.unlock();
  if (wake) pool_.events_ready_.notify_one();
}

void WorkerPool::wait_briefly_for_report(std::size_t started) const {
  // The main thread reports a start within microseconds of being woken;
  // sleeping until it is done would add a second wake-up to every case.
  const auto until = Clock::now() + kReportSpin;
  while (handled_count_.load() < started) {
    for (int i = 0; i < 64 && handled_count_.load() < started; ++i) {
    }
    if (Clock::now() >= until) return;
  }
}

void WorkerPool::work(std::size_t worker) {
  const RunContext::WorkerThread thread_setup;
  // Each case names the thread after itself (run_case); the thread's own
  // name comes back when it leaves.
  std::array<char, 16> own_name{};
  if (pthread_getname_np(pthread_self(), own_name.data(), own_name.size()) !=
      0) {
    own_name[0] = '\0';
  }
  std::unique_lock lock(mutex_);
  // One hold of the mutex per case: the end of one case and the start of
  // the next are published together.
  while (!stopping_ && next_ < count_) {
    const std::size_t index = next_;
    const std::size_t take = settings_.batch_limit ? batch_size(worker) : 1;
    next_ += take;
    ++running_;
    events_.push_back({Event::Kind::started, worker, index, Clock::now(), {}});
    const std::size_t started = ++published_;
    if (settings_.start_after_report && settings_.report_start) {
      std::vector<Event> taken;
      taken.swap(events_);
      handed_out_ += taken.size();
      lock.unlock();
      if (!settings_.report_start(taken)) {
        lock.lock();
        --running_;
        stopping_ = true;
        break;
      }
    } else if (settings_.start_after_report) {
      const bool wake = std::exchange(main_waiting_, false);
      lock.unlock();
      if (wake) events_ready_.notify_one();
      wait_briefly_for_report(started);
      lock.lock();
      handled_.wait(lock,
                    [&] { return tearing_down_ || handled_count_ >= started; });
      // A pool torn down before the start was reported runs nothing more.
      if (handled_count_ < started) {
        --running_;
        break;
      }
      lock.unlock();
    } else {
      const bool wake = std::exchange(main_waiting_, false);
      lock.unlock();
      if (wake) events_ready_.notify_one();
    }

    Batch batch(*this, worker, index, index + take);
    CaseOutcome outcome = job_(worker, batch);
    lock.lock();
    --running_;
    publish_finished(worker, batch.end() - 1, std::move(outcome));
    if (!settings_.report_start && std::exchange(main_waiting_, false)) {
      events_ready_.notify_one();
    }
  }
  if (settings_.on_leave) {
    lock.unlock();
    settings_.on_leave(worker);
    lock.lock();
  }
  // The last worker out tells a waiting main thread that the run is over.
  if (finished() && std::exchange(main_waiting_, false)) {
    events_ready_.notify_one();
  }
  lock.unlock();
  pthread_setname_np(pthread_self(), own_name.data());
}

}  // namespace harness::detail
