#include "run/failure_record.hpp"

#include <algorithm>
#include <utility>

namespace harness::detail {
namespace {

// The slot of the case this thread runs; null on any other thread.
thread_local FailureSlot* bound_slot = nullptr;
// FailureExpected scopes open on this thread.
thread_local int expecting_failures = 0;

struct Registry {
  std::mutex mutex;
  std::vector<FailureSlot*> running;        // guarded by mutex
  std::vector<std::string> without_a_case;  // guarded by mutex
};

Registry& registry() {
  // Never destroyed: a detached thread may still fail while the process
  // ends.
  static auto* const instance = new Registry;
  return *instance;
}

RecordedFailure as_recorded(const CaseFailure& failure) {
  return {failure.what(),
          {failure.where().file_name(), failure.where().line(),
           failure.where().column()},
          failure.backtrace(),
          false};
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

SlotBinding::SlotBinding(FailureSlot& slot) : slot_(slot) {
  bound_slot = &slot;
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  all.running.push_back(&slot);
}

SlotBinding::~SlotBinding() {
  bound_slot = nullptr;
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  all.running.erase(std::find(all.running.begin(), all.running.end(), &slot_));
}

void record_failure(const CaseFailure& failure) {
  if (expecting_failures > 0) return;
  if (bound_slot != nullptr) {
    bound_slot->record(as_recorded(failure));
    return;
  }
  Registry& all = registry();
  std::unique_lock lock(all.mutex);
  if (all.running.size() == 1) {
    FailureSlot* owner = all.running.front();
    RecordedFailure recorded = as_recorded(failure);
    recorded.from_other_thread = true;
    // The slot's own lock is taken inside the registry's, never the other
    // way round.
    owner->record(std::move(recorded));
  } else {
    all.without_a_case.push_back(
        std::string("a thread outside the cases failed: ") + failure.what());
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

std::vector<std::string> take_run_failures() {
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  return std::exchange(all.without_a_case, {});
}

}  // namespace harness::detail

namespace harness {

FailureExpected::FailureExpected() noexcept { ++detail::expecting_failures; }

FailureExpected::~FailureExpected() { --detail::expecting_failures; }

}  // namespace harness
