#include "run/failure_record.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

namespace harness::detail {
namespace {

// The slot of the case this thread runs, and that case's run number; null
// and 0 on any other thread.
thread_local FailureSlot* bound_slot = nullptr;
thread_local std::uint64_t bound_case = 0;
// The case that started this thread, or the thread that started it, ...;
// 0 when none did.
thread_local std::uint64_t started_by_case = 0;
std::atomic<std::uint64_t> next_case{1};
// FailureExpected scopes open on this thread.
thread_local int expecting_failures = 0;
// Threads started by a case (or by such a thread) that have not returned.
std::atomic<std::size_t> case_threads_alive{0};

struct Running {
  std::uint64_t id;
  FailureSlot* slot;
};

struct Registry {
  std::mutex mutex;
  std::vector<Running> running;             // guarded by mutex
  std::vector<std::string> without_a_case;  // guarded by mutex
};

Registry& registry() {
  // Never destroyed: a detached thread may still fail while the process
  // ends.
  static auto* const instance = new Registry;
  return *instance;
}

}  // namespace

void FailureSlot::record(RecordedFailure failure) {
  const std::lock_guard lock(mutex_);
  if (!first_) first_ = std::move(failure);
}

std::optional<RecordedFailure> FailureSlot::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(first_, std::nullopt);
}

std::optional<std::string> FailureSlot::first_message() {
  const std::lock_guard lock(mutex_);
  if (!first_) return std::nullopt;
  return first_->message;
}

SlotBinding::SlotBinding(FailureSlot& slot) : slot_(slot) {
  const std::uint64_t id = next_case.fetch_add(1);
  bound_slot = &slot;
  bound_case = id;
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  all.running.push_back({id, &slot});
}

SlotBinding::~SlotBinding() {
  bound_slot = nullptr;
  bound_case = 0;
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  all.running.erase(
      std::find_if(all.running.begin(), all.running.end(),
                   [&](const Running& entry) { return entry.slot == &slot_; }));
}

void record_failure(const CaseFailure& failure) {
  if (expecting_failures > 0) return;
  if (bound_slot != nullptr) {
    bound_slot->record(as_recorded(failure));
    return;
  }
  RecordedFailure recorded = as_recorded(failure);
  recorded.from_other_thread = true;
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  // The slot's own lock is taken inside the registry's, never the other
  // way round.
  if (started_by_case != 0) {
    const auto owner = std::find_if(
        all.running.begin(), all.running.end(),
        [](const Running& entry) { return entry.id == started_by_case; });
    if (owner != all.running.end()) {
      owner->slot->record(std::move(recorded));
    } else {
      std::string text =
          "a thread a case started failed after the case ended: " +
          recorded.message;
      // The thread's start records a failure it did not catch once more.
      if (all.without_a_case.empty() || all.without_a_case.back() != text) {
        all.without_a_case.push_back(std::move(text));
      }
    }
  } else if (all.running.size() == 1) {
    all.running.front().slot->record(std::move(recorded));
  } else {
    all.without_a_case.push_back("a thread outside the cases failed: " +
                                 recorded.message);
  }
}

void record_left_behind(FailureSlot& slot, RecordedFailure failure) {
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  if (all.running.size() <= 1) {
    slot.record(std::move(failure));
  } else {
    all.without_a_case.push_back("one of the cases running at once: " +
                                 failure.message);
  }
}

std::optional<std::string> recorded_failure_message() {
  if (bound_slot != nullptr) return bound_slot->first_message();
  if (started_by_case == 0) return std::nullopt;
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  const auto owner = std::find_if(
      all.running.begin(), all.running.end(),
      [](const Running& entry) { return entry.id == started_by_case; });
  if (owner == all.running.end()) return std::nullopt;
  return owner->slot->first_message();
}

std::size_t case_threads_alive_now() { return case_threads_alive.load(); }

std::vector<std::string> take_run_failures() {
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  return std::exchange(all.without_a_case, {});
}

RecordedFailure as_recorded(const CaseFailure& failure) {
  return {failure.what(),
          {failure.where().file_name(), failure.where().line(),
           failure.where().column()},
          failure.backtrace(),
          false};
}

}  // namespace harness::detail

namespace {

// A thread's start, with the case that started it.
struct Launch {
  void* (*start)(void*);
  void* arg;
  std::uint64_t case_id;
};

extern "C" void* harness_launch_thread(void* raw) {
  const Launch launch = *static_cast<Launch*>(raw);
  delete static_cast<Launch*>(raw);
  harness::detail::started_by_case = launch.case_id;
  if (launch.case_id == 0) return launch.start(launch.arg);
  // However the thread leaves: a return, pthread_exit's unwinding.
  struct Alive {
    ~Alive() { harness::detail::case_threads_alive.fetch_sub(1); }
  } const alive;
  // A failed check the thread does not catch has been recorded on its
  // case (record_failure); ending the thread here, instead of in
  // std::terminate, lets the case and the run go on.
  try {
    return launch.start(launch.arg);
  } catch (const harness::CaseFailure& failure) {
    // Raised where it was expected (FailureExpected) yet not caught there.
    harness::detail::record_failure(failure);
    return nullptr;
  }
}

}  // namespace

// Every thread of the process starts here, so that one started by a case,
// or by a thread a case started, knows that case. The start routine is
// the real pthread_create's (or a sanitizer's, which calls it).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*start)(void*), void* arg) noexcept {
  using Create =
      int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real =
      reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const std::uint64_t case_id = harness::detail::bound_case != 0
                                    ? harness::detail::bound_case
                                    : harness::detail::started_by_case;
  auto* launch = new (std::nothrow) Launch{start, arg, case_id};
  if (launch == nullptr) return EAGAIN;
  if (case_id != 0) harness::detail::case_threads_alive.fetch_add(1);
  const int created = real(thread, attr, harness_launch_thread, launch);
  if (created != 0) {
    delete launch;
    if (case_id != 0) harness::detail::case_threads_alive.fetch_sub(1);
  }
  return created;
}

namespace harness {

ThreadsOfTheProcess::ThreadsOfTheProcess() noexcept
    : bound_case_(std::exchange(detail::bound_case, 0)),
      started_by_case_(std::exchange(detail::started_by_case, 0)) {}

ThreadsOfTheProcess::~ThreadsOfTheProcess() {
  detail::bound_case = bound_case_;
  detail::started_by_case = started_by_case_;
}

FailureExpected::FailureExpected() noexcept { ++detail::expecting_failures; }

FailureExpected::~FailureExpected() { --detail::expecting_failures; }

}  // namespace harness
