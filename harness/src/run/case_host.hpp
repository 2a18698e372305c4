// File: harness/src/run/case_host.hpp
//
// Where the pool's workers run their cases when not on their own threads:
// an isolated run hands each case to a worker process (isolate/), one per
// pool worker. Called from that worker's thread only.
//
//   plan.host = &isolated;  // run_cases then hands it the cases in batches

#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "harness/case.hpp"
#include "run/case_outcome.hpp"
#include "run/selection.hpp"

namespace harness::detail {

class CaseHost {
 public:
  //! Takes each case of a batch as it ends: its position in the batch and
  //! how it went.
  using Finished = std::function<void(std::size_t, CaseOutcome)>;

  virtual ~CaseHost() = default;
  //! Runs `cases` in order for the pool's worker `worker`, handing each to
  //! `finished` as it ends.
  virtual void run(std::size_t worker, std::span<const SelectedCase> cases,
                   const Finished& finished) = 0;
  //! How many cases the pool's worker `worker` may be handed at once now.
  virtual std::size_t batch_limit(std::size_t worker) = 0;
  //! The pool's worker `worker` takes no more cases.
  virtual void release(std::size_t worker) = 0;
  //! Ends `descriptor`, which the pool's worker `worker` runs and which is
  //! past --case-timeout: it fails, and its end comes to `finished` as any
  //! other. Called from the run's main thread; a case that has ended since
  //! is left alone.
  virtual void end_overdue(std::size_t worker,
                           const CaseDescriptor& descriptor) = 0;
};

}  // namespace harness::detail
