#include "runner.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "worker_pool.hpp"

namespace harness::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  const CaseDescriptor* descriptor;
  Clock::time_point started;
  bool reported_long = false;
};

CaseOutcome not_run(const SelectedCase& selected, bool run_tests) {
  CaseOutcome outcome;
  outcome.descriptor = selected.descriptor;
  if (selected.ignored || !run_tests) {
    outcome.result = CaseOutcome::Result::ignored;
    if (selected.ignored && selected.descriptor->ignore_message) {
      outcome.message = std::string(*selected.descriptor->ignore_message);
    }
  }
  return outcome;
}

// Cases that are only built, never run, pass without a thread.
bool runs(const SelectedCase& selected, bool run_tests) {
  return run_tests && !selected.ignored && !selected.descriptor->no_run &&
         !selected.descriptor->compile_only;
}

}  // namespace

RunSummary run_cases(const RunPlan& plan, Reporter& reporter) {
  const auto run_started = Clock::now();
  RunSummary summary;
  summary.filtered_out = plan.filtered_out;
  summary.outcomes.reserve(plan.cases.size());

  const auto record = [&](CaseOutcome outcome) {
    reporter.case_finish(outcome);
    switch (outcome.result) {
      case CaseOutcome::Result::passed:
        ++summary.passed;
        break;
      case CaseOutcome::Result::ignored:
        ++summary.ignored;
        break;
      default:
        ++summary.failed;
    }
    const bool failed = outcome.is_failure();
    summary.outcomes.push_back(std::move(outcome));
    return failed;
  };

  reporter.run_start({plan.cases.size(), plan.shuffle_seed});

  const auto runnable = static_cast<std::size_t>(
      std::count_if(plan.cases.begin(), plan.cases.end(),
                    [&](const auto& c) { return runs(c, plan.run_tests); }));
  const std::size_t workers = std::max<std::size_t>(1, plan.workers);
  const bool notify_long = workers > 1;
  WorkerPool pool(std::min(workers, runnable), [&](std::size_t index) {
    return run_case(*plan.cases[index].descriptor, plan.settings);
  });

  std::map<std::size_t, Running> running;
  std::size_t next = 0;
  bool stopped = false;
  while (true) {
    while (!stopped && running.size() < workers && next < plan.cases.size()) {
      const std::size_t index = next++;
      const SelectedCase& selected = plan.cases[index];
      reporter.case_start(*selected.descriptor);
      if (runs(selected, plan.run_tests)) {
        running.emplace(index, Running{selected.descriptor, Clock::now()});
        pool.submit(index);
      } else if (record(not_run(selected, plan.run_tests)) && plan.fail_fast) {
        stopped = true;
      }
    }
    if (running.empty()) break;

    auto deadline = Clock::time_point::max();
    if (notify_long) {
      for (const auto& [index, entry] : running) {
        if (!entry.reported_long) {
          deadline =
              std::min(deadline, entry.started + plan.long_running_notice);
        }
      }
    }
    if (auto done = pool.wait_until(deadline)) {
      running.erase(done->index);
      if (record(std::move(done->outcome)) && plan.fail_fast) stopped = true;
      continue;
    }
    const auto now = Clock::now();
    for (auto& [index, entry] : running) {
      if (!entry.reported_long &&
          now - entry.started >= plan.long_running_notice) {
        entry.reported_long = true;
        reporter.case_running_long(*entry.descriptor);
      }
    }
  }

  summary.elapsed = Clock::now() - run_started;
  reporter.run_finish(summary);
  return summary;
}

}  // namespace harness::detail
