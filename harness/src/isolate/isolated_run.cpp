/*
 * Runs batches of cases in worker processes, one process object and one batch limit for each
 * worker slot. A batch is translated to indices in the case table, its outcomes are passed on as
 * they arrive, and the last is returned to the caller. The speed of the batch sets the slot's next
 * limit. Failures without a case gather in one list under a mutex until they are taken.
 */
#include "isolate/isolated_run.hpp"

#include <algorithm>
#include <utility>

namespace harness::detail {

namespace {

// A case quicker than this lets the next batch grow.
constexpr std::chrono::milliseconds kQuickCase{1};

}  // namespace

IsolatedRun::IsolatedRun(const Settings& settings)
    : settings_(settings), batch_limits_(settings.workers, 1) {
  workers_.reserve(settings.workers);
  for (std::size_t i = 0; i < settings.workers; ++i) {
    workers_.push_back(std::make_unique<WorkerProcess>(settings.process));
  }
}

CaseOutcome IsolatedRun::run(std::size_t worker,
                             std::span<const SelectedCase> cases,
                             std::size_t first, std::size_t end,
                             WorkerPool::Batch& batch) {
  std::vector<std::size_t> indices;
  indices.reserve(end - first);
  for (std::size_t index = first; index < end; ++index) {
    // The distance from the table's start is the index the worker process looks up, so descriptors
    // must point into that same table, not at copies.
    indices.push_back(static_cast<std::size_t>(cases[index].descriptor -
                                               settings_.process.cases.data()));
  }
  bool quick = true;
  std::vector<std::string> failures;
  // The worker process ends every case it is handed, the last included.
  CaseOutcome last;
  workers_.at(worker)->run(indices, settings_.case_timeout, failures,
                           [&](std::size_t position, CaseOutcome outcome) {
                             quick = quick && outcome.duration < kQuickCase;
                             // Positions count from the start of the batch. With first 10 and end
                             // 13, positions 0 and 1 are reported as cases 10 and 11, while
                             // position 2 is case 12 and becomes the return value instead.
                             if (first + position + 1 == end) {
                               last = std::move(outcome);
                             } else {
                               batch.finished(first + position,
                                              std::move(outcome));
                             }
                           });
  keep(failures);
  std::size_t& limit = batch_limits_.at(worker);
  // Quick batches double the limit, 1, 2, 4 and so on up to kMaxBatch; a single case of 1 ms or
  // more brings it back to 1.
  limit = quick ? std::min(limit * 2, kMaxBatch) : 1;
  return last;
}

std::size_t IsolatedRun::batch_limit(std::size_t worker) {
  return batch_limits_.at(worker);
}

void IsolatedRun::release(std::size_t worker) {
  std::vector<std::string> failures;
  // Finishing a worker can yield failures too, so they are kept like those of a batch.
  workers_.at(worker)->finish(failures);
  keep(failures);
}

bool IsolatedRun::end_overdue(std::size_t worker,
                              const CaseDescriptor& descriptor) {
  workers_.at(worker)->end_overdue(
      static_cast<std::size_t>(&descriptor - settings_.process.cases.data()));
  return true;
}

void IsolatedRun::keep(std::vector<std::string>& failures) {
  if (failures.empty()) return;
  const std::lock_guard lock(mutex_);
  for (std::string& failure : failures) {
    run_failures_.push_back(std::move(failure));
  }
}

std::vector<std::string> IsolatedRun::take_run_failures() {
  const std::lock_guard lock(mutex_);
  // Leaves the list empty, so a failure is handed out once.
  return std::exchange(run_failures_, {});
}

}  // namespace harness::detail
