// File: harness/src/run/thread_case_host.hpp
//
// The case host of a run in this process: each case runs on the thread
// that asks for it (run_case), a pool's worker or the one thread of a
// worker process. The settings come from the command line and the run
// context once per run.
//
//   ThreadCaseHost host(case_run_settings(options, context));
//   CaseOutcome outcome = host.run_one(descriptor);

#pragma once

#include "cli/options.hpp"
#include "run/case_host.hpp"
#include "run/case_run.hpp"
#include "run/run_context.hpp"

namespace harness::detail {

//! How the cases of a run in this process run: as the options say, with
//! the descriptors and routing `context` captures and the board it hands
//! on.
CaseRunSettings case_run_settings(const RunOptions& options,
                                  RunContext& context);

class ThreadCaseHost final : public CaseHost {
 public:
  explicit ThreadCaseHost(const CaseRunSettings& settings)
      : settings_(settings) {}

  CaseOutcome run_one(const CaseDescriptor& descriptor) const {
    return run_case(descriptor, settings_);
  }

  CaseOutcome run(std::size_t, std::span<const SelectedCase> cases,
                  std::size_t first, std::size_t end,
                  WorkerPool::Batch& batch) override {
    for (std::size_t index = first; index + 1 < end; ++index) {
      batch.finished(index, run_one(*cases[index].descriptor));
    }
    return run_one(*cases[end - 1].descriptor);
  }
  //! One: nothing stops a case on its thread, so a worker takes cases one
  //! at a time, and a run that stops (--fail-fast, a case past its time
  //! limit) starts none that it already took.
  std::size_t batch_limit(std::size_t) override { return 1; }
  void release(std::size_t) override {}
  //! False: a thread cannot be ended.
  bool end_overdue(std::size_t, const CaseDescriptor&) override {
    return false;
  }

 private:
  const CaseRunSettings settings_;
};

}  // namespace harness::detail
