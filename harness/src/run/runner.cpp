#include "run/runner.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/worker_pool.hpp"

namespace harness::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  const CaseDescriptor* descriptor;
  std::size_t index;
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

CaseOutcome timed_out_outcome(const CaseDescriptor& descriptor,
                              std::chrono::milliseconds limit) {
  CaseOutcome outcome;
  outcome.descriptor = &descriptor;
  outcome.result = CaseOutcome::Result::failed_with_message;
  outcome.message =
      "timed out after " +
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
      " s";
  outcome.duration = limit;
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
    const std::size_t workers =
        std::min(std::max<std::size_t>(1, plan.workers), runnable);
    const bool notify_long = plan.workers > 1;
    // Forwarded case output must follow the report of the case's start.
    const WorkerPool::Settings pool_settings{
        .stop_on_failure = plan.fail_fast,
        .start_after_report = !plan.settings.capture};
    // On the heap: a pool whose case ran past its time limit is abandoned,
    // never destroyed (WorkerPool::abandon).
    auto pool = std::make_unique<WorkerPool>(
        workers, plan.cases.size(), pool_settings, [&](std::size_t index) {
          const SelectedCase& selected = plan.cases[index];
          return runs(selected, plan.run_tests)
                     ? run_case(*selected.descriptor, plan.settings)
                     : not_run(selected, plan.run_tests);
        });

    // What each worker runs now, for the notice of a long-running case and
    // the time limit.
    std::vector<std::optional<Running>> running(workers);
    // Cases reported as timed out, whose own end no longer counts.
    std::vector<bool> timed_out(plan.cases.size(), false);
    std::vector<WorkerPool::Event> events;
    auto deadline = Clock::time_point::max();
    while (pool->wait_events(deadline, events)) {
      if (plan.console != nullptr) plan.console->hold_flushes();
      for (WorkerPool::Event& event : events) {
        const SelectedCase& selected = plan.cases[event.index];
        if (event.kind == WorkerPool::Event::Kind::started) {
          reporter.case_start(*selected.descriptor);
          if (runs(selected, plan.run_tests)) {
            running[event.worker] =
                Running{selected.descriptor, event.index, event.at};
          }
        } else if (!timed_out[event.index]) {
          running[event.worker].reset();
          record(std::move(event.outcome));
        }
      }
      if (plan.console != nullptr) plan.console->release_flushes();
      const auto now = Clock::now();
      deadline = Clock::time_point::max();
      if (plan.case_timeout) {
        for (std::size_t worker = 0; worker < workers; ++worker) {
          auto& entry = running[worker];
          if (!entry) continue;
          if (now - entry->started < *plan.case_timeout) {
            deadline = std::min(deadline, entry->started + *plan.case_timeout);
            continue;
          }
          timed_out[entry->index] = true;
          record(timed_out_outcome(*entry->descriptor, *plan.case_timeout));
          entry.reset();
          summary.abandoned = true;
          pool->stop_taking();
        }
        if (summary.abandoned) {
          // Done once every case but the timed-out ones has reported; the
          // zero deadline collects any case taken before the pool stopped.
          if (events.empty() && std::none_of(running.begin(), running.end(),
                                             [](const auto& entry) {
                                               return entry.has_value();
                                             })) {
            break;
          }
          deadline = std::min(deadline, now);
        }
      }
      if (!notify_long) continue;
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
    if (summary.abandoned) {
      pool->abandon();
      static_cast<void>(pool.release());
    }
  }

  summary.elapsed = Clock::now() - run_started;
  reporter.run_finish(summary);
  return summary;
}

}  // namespace harness::detail
