// File: harness/src/isolate/isolated_run.hpp
//
// The cases of an isolated run, each run in one of the worker processes
// this process (the supervisor) owns, one worker process per pool worker,
// started when its first case comes and started afresh after a case ended
// it. The report is written here, by the same reporter as any run, so it
// is complete and well-formed in every format whatever the cases do.
// Chosen with VOR_TEST_ISOLATE=1.
//
//   IsolatedRun isolated({{argv, cases, capture}, timeout, workers});
//   plan.host = &isolated;
//   run_cases(plan, reporter);
//   for (auto& failure : isolated.take_run_failures()) ...

#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "isolate/worker_process.hpp"
#include "run/case_host.hpp"

namespace harness::detail {

class IsolatedRun final : public CaseHost {
 public:
  struct Settings {
    //! What each of its worker processes is started with.
    WorkerProcess::Settings process;
    //! --case-timeout, which the run enforces (end_overdue): named in the
    //! outcome of a case killed with its worker.
    std::optional<std::chrono::seconds> case_timeout;
    std::size_t workers = 1;
  };

  explicit IsolatedRun(const Settings& settings);

  CaseOutcome run(std::size_t worker, std::span<const SelectedCase> cases,
                  std::size_t first, std::size_t end,
                  WorkerPool::Batch& batch) override;
  //! One case at a time while cases take a millisecond or more; while
  //! they are quicker, twice as many each batch, up to kMaxBatch, so that a
  //! worker process goes from one quick case straight to the next.
  std::size_t batch_limit(std::size_t worker) override;
  void release(std::size_t worker) override;
  //! Kills the worker process running it.
  bool end_overdue(std::size_t worker,
                   const CaseDescriptor& descriptor) override;

  static constexpr std::size_t kMaxBatch = 128;

  //! Failures raised outside any case, in the workers or by their ends.
  std::vector<std::string> take_run_failures();

 private:
  void keep(std::vector<std::string>& failures);

  Settings settings_;
  std::vector<std::unique_ptr<WorkerProcess>> workers_;
  // Each worker's batch limit, used by that worker's thread alone.
  std::vector<std::size_t> batch_limits_;
  std::mutex mutex_;
  std::vector<std::string> run_failures_;  // guarded by mutex_
};

}  // namespace harness::detail
