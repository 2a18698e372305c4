/*
 * Carries a run from its first report to its summary, making all its reporter calls on the calling
 * thread. When no case needs a thread, a plain loop reports them; otherwise a worker pool runs
 * them and the calling thread turns its started and finished events into reports and counts.
 * Outcomes reach the summary in the order they finished, which may differ from the plan's.
 */
#include "runner.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "worker_pool.hpp"

namespace harness::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  const CaseDescriptor* descriptor;
  Clock::time_point started;
  // Keeps the long-running notice to one per case.
  bool reported_long = false;
};

// Gives the outcome of a case that does not run. A case that is only built keeps CaseOutcome's
// default result, so changing that default changes how such cases are counted.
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

  // Reports before storing, because the push moves the outcome away. A result kind without its own
  // branch counts as failed.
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
    summary.outcomes.push_back(std::move(outcome));
  };

  reporter.run_start({plan.cases.size(), plan.shuffle_seed});

  const auto runnable = static_cast<std::size_t>(
      std::count_if(plan.cases.begin(), plan.cases.end(),
                    [&](const auto& c) { return runs(c, plan.run_tests); }));
  if (runnable == 0) {
    // Nothing needs a thread: every case is reported as it is reached.
    for (const SelectedCase& selected : plan.cases) {
      reporter.case_start(*selected.descriptor);
      record(not_run(selected, plan.run_tests));
    }
  } else {
    // Eight planned workers with three runnable cases give three threads, and zero planned workers
    // give one.
    const std::size_t workers =
        std::min(std::max<std::size_t>(1, plan.workers), runnable);
    const bool notify_long = plan.workers > 1;
    // Forwarded case output must follow the report of the case's start.
    const WorkerPool::Settings pool_settings{
        .stop_on_failure = plan.fail_fast,
        .start_after_report = !plan.settings.capture};
    // The pool takes every case, not just the runnable ones, so an event's index is also the index
    // in plan.cases. The job runs on the workers and only reads the plan.
    WorkerPool pool(workers, plan.cases.size(), pool_settings,
                    [&](std::size_t index) {
                      const SelectedCase& selected = plan.cases[index];
                      return runs(selected, plan.run_tests)
                                 ? run_case(*selected.descriptor, plan.settings)
                                 : not_run(selected, plan.run_tests);
                    });

    // What each worker runs now, for the notice of a long-running case.
    std::vector<std::optional<Running>> running(workers);
    std::vector<WorkerPool::Event> events;
    auto deadline = Clock::time_point::max();
    while (pool.wait_events(deadline, events)) {
      if (plan.console != nullptr) plan.console->hold_flushes();
      for (WorkerPool::Event& event : events) {
        const SelectedCase& selected = plan.cases[event.index];
        if (event.kind == WorkerPool::Event::Kind::started) {
          reporter.case_start(*selected.descriptor);
          if (runs(selected, plan.run_tests)) {
            running[event.worker] = Running{selected.descriptor, event.at};
          }
        } else {
          running[event.worker].reset();
          record(std::move(event.outcome));
        }
      }
      if (plan.console != nullptr) plan.console->release_flushes();
      // Worked out afresh each round, so a finished case leaves no stale wake-up. With a notice
      // after 60 s and cases started at 10 s and 25 s, the first deadline is 70 s; once that case
      // is reported, the next is 85 s.
      deadline = Clock::time_point::max();
      if (!notify_long) continue;
      const auto now = Clock::now();
      for (auto& entry : running) {
        if (!entry || entry->reported_long) continue;
        if (now - entry->started >= plan.long_running_notice) {
          entry->reported_long = true;
          reporter.case_running_long(*entry->descriptor);
        } else {
          deadline =
              std::min(deadline, entry->started + plan.long_running_notice);
        }
      }
    }
  }

  // Read after the pool's block has ended, so the time includes joining the workers.
  summary.elapsed = Clock::now() - run_started;
  reporter.run_finish(summary);
  return summary;
}

}  // namespace harness::detail
