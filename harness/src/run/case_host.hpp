// File: harness/src/run/case_host.hpp
//
// Where the pool's workers run their cases: on their own threads
// (ThreadCaseHost), or, in an isolated run, each in a worker process
// (isolate/), one per pool worker. The host is chosen once per run; a
// worker hands it each batch it takes, from its own thread.
//
//   plan.host = &isolated;  // run_cases then hands it the cases in batches

#pragma once

#include <cstddef>
#include <span>

#include "harness/case.hpp"
#include "run/selection.hpp"
#include "run/worker_pool.hpp"

namespace harness::detail {

class CaseHost {
 public:
  virtual ~CaseHost() = default;
  //! Runs `cases[first]` to `cases[end - 1]` in order for the pool's
  //! worker `worker`, handing each but the last to `batch` by its index as
  //! it ends; returns how the last went.
  virtual CaseOutcome run(std::size_t worker,
                          std::span<const SelectedCase> cases,
                          std::size_t first, std::size_t end,
                          WorkerPool::Batch& batch) = 0;
  //! How many cases the pool's worker `worker` may be handed at once now.
  virtual std::size_t batch_limit(std::size_t worker) = 0;
  //! The pool's worker `worker` takes no more cases.
  virtual void release(std::size_t worker) = 0;
  //! Ends `descriptor`, which the pool's worker `worker` runs and which is
  //! past --case-timeout: it fails, and its end comes to the batch as any
  //! other. Called from the run's main thread; a case that has ended since
  //! is left alone. False when the host cannot end a case: the run then
  //! reports it failed itself and starts nothing more.
  virtual bool end_overdue(std::size_t worker,
                           const CaseDescriptor& descriptor) = 0;
};

}  // namespace harness::detail
