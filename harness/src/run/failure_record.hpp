// File: harness/src/run/failure_record.hpp
//
// Where a raised failure is written down before anything unwinds, so that a
// case catching the unwinding (catch (...), catch (const std::exception&))
// cannot turn its failure into a pass. Each running case has a slot that
// keeps its first failure; the case's thread is bound to it. A failure
// raised on a thread that runs no case (one the case started) goes to the
// slot of the one case running then, or, when several run and the owner is
// not known, to the run's own slot; the run ends with status 101 when that
// one holds anything. A failure raised inside a FailureExpected scope is
// the caller's to inspect and is not recorded.
//
//   FailureSlot slot;
//   { const SlotBinding bound(slot); call_the_case(); }
//   if (auto first = slot.take()) report(*first);

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case.hpp"

namespace harness::detail {

//! Where a failure was raised.
struct FailurePosition {
  std::string_view file;
  unsigned line = 0;
  unsigned column = 0;
};

struct RecordedFailure {
  std::string message;
  FailurePosition position;
  std::shared_ptr<const Backtrace> backtrace;
  //! Raised on a thread other than the case's own.
  bool from_other_thread = false;
};

class FailureSlot {
 public:
  //! Keeps `failure` unless the slot holds one already.
  void record(RecordedFailure failure);
  //! The first failure recorded, emptying the slot.
  std::optional<RecordedFailure> take();
  //! The message of the first failure recorded, if any.
  std::optional<std::string> first_message();

 private:
  std::mutex mutex_;
  std::optional<RecordedFailure> first_;  // guarded by mutex_
};

//! Binds `slot` to the calling thread, as the slot of the case it runs,
//! for as long as it lives.
class [[nodiscard]] SlotBinding {
 public:
  explicit SlotBinding(FailureSlot& slot);
  ~SlotBinding();
  SlotBinding(const SlotBinding&) = delete;
  SlotBinding& operator=(const SlotBinding&) = delete;

 private:
  FailureSlot& slot_;
};

//! Records `failure` where it belongs (see above); called by every check
//! before it throws.
void record_failure(const CaseFailure& failure);

//! `failure` as its case's slot keeps it.
RecordedFailure as_recorded(const CaseFailure& failure);

//! Records what a case left broken in the process on `slot` when its case
//! ran alone; with other cases running beside it, any of them may have
//! done it, so it goes to the run.
void record_left_behind(FailureSlot& slot, RecordedFailure failure);

//! The message of the failure recorded first for the case the calling
//! thread runs (or the case that started it), without taking it.
std::optional<std::string> recorded_failure_message();

//! How many threads that cases started (or that such threads started) are
//! still running: a case that returns while this is above what it was
//! has left threads behind.
std::size_t case_threads_alive_now();

//! The failures no case could be named for, emptying the run's slot.
std::vector<std::string> take_run_failures();

}  // namespace harness::detail
