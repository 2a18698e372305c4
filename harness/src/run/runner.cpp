#include "run/runner.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/run_progress.hpp"
#include "posix/process_end.hpp"
#include "run/muted_report.hpp"
#include "run/thread_case_host.hpp"
#include "run/worker_pool.hpp"

namespace harness::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  const CaseDescriptor* descriptor;
  std::size_t index;
  Clock::time_point started;
  bool reported_long = false;
  //! The plan's host was told to end it (past its time limit).
  bool ending = false;
};

// Cases that are only built, never run, pass without a thread.
bool runs(const SelectedCase& selected, bool run_tests) {
  return run_tests && !selected.ignored && !selected.descriptor->no_run &&
         !selected.descriptor->compile_only;
}

// A build-only case in a normal run keeps the default result of CaseOutcome. Without run_tests
// every case is ignored, but only a case that is itself marked ignored carries its message.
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
      timed_out_text(std::chrono::duration_cast<std::chrono::seconds>(limit));
  outcome.duration = limit;
  return outcome;
}

// A case the run never started because an earlier one timed out: counted
// as ignored, so the summary adds up to the cases the header announced.
CaseOutcome never_started(const SelectedCase& selected) {
  CaseOutcome outcome;
  outcome.descriptor = selected.descriptor;
  outcome.result = CaseOutcome::Result::ignored;
  outcome.message = "not run: an earlier case timed out";
  return outcome;
}

// Reports each outcome and counts it.
class Tally {
 public:
  Tally(Reporter& reporter, std::size_t filtered_out, std::size_t cases)
      : reporter_(reporter) {
    summary_.filtered_out = filtered_out;
    summary_.outcomes.reserve(cases);
  }

  //! Returns where the outcome is kept (outcome()).
  std::size_t record(CaseOutcome outcome) {
    reporter_.case_finish(outcome);
    switch (outcome.result) {
      case CaseOutcome::Result::passed:
        ++summary_.passed;
        break;
      case CaseOutcome::Result::ignored:
        ++summary_.ignored;
        break;
      default:
        ++summary_.failed;
    }
    summary_.outcomes.push_back(std::move(outcome));
    return summary_.outcomes.size() - 1;
  }

  const CaseOutcome& outcome(std::size_t at) const {
    return summary_.outcomes[at];
  }

  std::size_t failed() const { return summary_.failed; }
  std::size_t recorded() const { return summary_.outcomes.size(); }
  void mark_abandoned() { summary_.abandoned = true; }
  bool abandoned() const { return summary_.abandoned; }

  // Call once, after the last record: the summary is moved out.
  RunSummary finish(Clock::duration elapsed) {
    summary_.elapsed = elapsed;
    reporter_.run_finish(summary_);
    return std::move(summary_);
  }

 private:
  Reporter& reporter_;
  RunSummary summary_;
};

// Nothing needs a thread: every case is reported as it is reached.
void report_without_running(const RunPlan& plan, Reporter& reporter,
                            Tally& tally) {
  for (const SelectedCase& selected : plan.cases) {
    reporter.case_start(*selected.descriptor);
    tally.record(not_run(selected, plan.run_tests));
  }
}

// The cases run on a pool of workers; the main thread reports their
// events, watches their time and tells of the long-running ones.
class PoolRun {
 public:
  // A host of a final type is called without a virtual call per batch:
  // on the pool's threads a batch is one case.
  template <class Host>
  PoolRun(const RunPlan& plan, Host& host, Reporter& reporter, Tally& tally,
          std::size_t workers)
      : plan_(plan),
        host_(host),
        reporter_(reporter),
        tally_(tally),
        running_(workers),
        timed_out_(plan.cases.size(), false),
        started_(plan.cases.size(), false) {
    // Without a time limit or a notice of long-running cases to keep, the
    // main thread need not hear of a start at once.
    worker_reports_ = workers == 1 && !plan.case_timeout &&
                      (!plan.settings.capture || plan.wait_for_start_report);
    // On the heap: a pool whose case ran past its time limit is abandoned,
    // never destroyed (WorkerPool::abandon).
    pool_ = std::make_unique<WorkerPool>(
        workers, plan.cases.size(),
        WorkerPool::Settings{
            .stop_on_failure = plan.fail_fast,
            // Forwarded case output must follow the report of the case's
            // start.
            .start_after_report =
                !plan.settings.capture || plan.wait_for_start_report,
            .report_start =
                worker_reports_
                    ? std::function<bool(std::vector<WorkerPool::Event>&)>(
                          [this](std::vector<WorkerPool::Event>& events) {
                            return report_on_worker(events);
                          })
                    : nullptr,
            .on_leave = [&host](std::size_t worker) { host.release(worker); },
            .batch_limit = batch_limit_of(host)},
        [this, &host](std::size_t worker, WorkerPool::Batch& batch) {
          // A batch of one, as every batch on the pool's threads, goes
          // straight to the host.
          const std::size_t index = batch.first();
          if (batch.end() != index + 1) return run_batch(worker, batch);
          const SelectedCase& selected = plan_.cases[index];
          return runs(selected, plan_.run_tests)
                     ? host.run(worker, plan_.cases, index, index + 1, batch)
                     : not_run(selected, plan_.run_tests);
        });
  }

  void run() {
    auto deadline = Clock::time_point::max();
    while (pool_->wait_events(deadline, events_)) {
      std::unique_lock hold(reporting_, std::defer_lock);
      if (worker_reports_) hold.lock();
      report_events(events_);
      const auto now = Clock::now();
      deadline = Clock::time_point::max();
      if (plan_.case_timeout) {
        enforce_time_limit(now, deadline);
        if (tally_.abandoned()) {
          if (all_reported()) break;
          // Collects at once any case taken before the pool stopped.
          deadline = std::min(deadline, now);
        }
      }
      if (plan_.workers > 1) tell_long_running(now, deadline);
    }
    {
      const std::lock_guard hold(reporting_);
      if (worker_report_error_) std::rethrow_exception(worker_report_error_);
    }
    if (tally_.abandoned()) {
      report_never_started();
      pool_->abandon();
      static_cast<void>(pool_.release());
    }
  }

 private:
  // A report that fails on the worker fails the run on the main thread.
  bool report_on_worker(std::vector<WorkerPool::Event>& events) {
    const std::lock_guard hold(reporting_);
    try {
      report_events(events);
      return true;
    } catch (...) {
      worker_report_error_ = std::current_exception();
      return false;
    }
  }

  void report_events(std::vector<WorkerPool::Event>& events) {
    RunProgress* const followed = plan_.progress;
    if (followed != nullptr) followed->begin_lines();
    if (plan_.console != nullptr) plan_.console->hold_flushes();
    const std::size_t first_recorded = tally_.recorded();
    for (WorkerPool::Event& event : events) {
      const SelectedCase& selected = plan_.cases[event.index];
      if (event.kind == WorkerPool::Event::Kind::started) {
        started_[event.index] = true;
        reporter_.case_start(*selected.descriptor);
        if (runs(selected, plan_.run_tests)) {
          running_[event.worker] =
              Running{selected.descriptor, event.index, event.at};
        }
      } else if (!timed_out_[event.index]) {
        running_[event.worker].reset();
        tally_.record(std::move(event.outcome));
      }
    }
    if (plan_.console != nullptr) plan_.console->release_flushes();
    if (followed != nullptr) {
      // Marked only once the batch's write has returned, so that a fresh
      // runner after this one never leaves a line out. A case that ends
      // the process without a handler as it starts cannot fall in between:
      // it begins only once its start is reported (wait_for_start_report);
      // a handler that ends the process waits for the marks (end_in_step).
      if (plan_.start_lines) {
        for (const WorkerPool::Event& event : events) {
          if (event.kind == WorkerPool::Event::Kind::started) {
            followed->start_shown(*plan_.cases[event.index].descriptor);
          }
        }
      }
      for (std::size_t at = first_recorded; at < tally_.recorded(); ++at) {
        followed->finish_shown(tally_.outcome(at));
      }
      followed->end_lines();
    }
  }

  // The one place --case-timeout is enforced in a run. A host that runs
  // cases elsewhere (worker processes) ends a case past its limit, which
  // then fails alone. On the pool's own thread nothing can end it: it is
  // reported failed at once, no case starts after it, and its own end no
  // longer counts.
  void enforce_time_limit(Clock::time_point now, Clock::time_point& deadline) {
    for (std::size_t worker = 0; worker < running_.size(); ++worker) {
      auto& entry = running_[worker];
      if (!entry || entry->ending) continue;
      if (now - entry->started < *plan_.case_timeout) {
        deadline = std::min(deadline, entry->started + *plan_.case_timeout);
        continue;
      }
      if (host_.end_overdue(worker, *entry->descriptor)) {
        entry->ending = true;
        continue;
      }
      timed_out_[entry->index] = true;
      tally_.record(timed_out_outcome(*entry->descriptor, *plan_.case_timeout));
      entry.reset();
      tally_.mark_abandoned();
      pool_->stop_taking();
    }
  }

  // events_ still holds the batch just handled. It must be empty as well as the slots, since a
  // batch with events may be followed by more from cases taken before the stop.
  bool all_reported() const {
    return events_.empty() &&
           std::none_of(running_.begin(), running_.end(),
                        [](const auto& entry) { return entry.has_value(); });
  }

  void tell_long_running(Clock::time_point now, Clock::time_point& deadline) {
    for (auto& entry : running_) {
      // A case already told of must not set the deadline again: its moment has passed, so every
      // later wait would return at once.
      if (!entry || entry->reported_long) continue;
      if (now - entry->started >= plan_.long_running_notice) {
        entry->reported_long = true;
        reporter_.case_running_long(*entry->descriptor);
      } else {
        deadline =
            std::min(deadline, entry->started + plan_.long_running_notice);
      }
    }
  }

  void report_never_started() {
    for (std::size_t index = 0; index < plan_.cases.size(); ++index) {
      if (started_[index]) continue;
      const SelectedCase& selected = plan_.cases[index];
      // Start and finish are sent as a pair, as for a case that ran. This happens only after a
      // time-out; cases left over by fail_fast are not reported.
      reporter_.case_start(*selected.descriptor);
      tally_.record(never_started(selected));
    }
  }

  // Hands the batch's cases to the host, in runs of cases that run; the
  // others are reported here, in their order. Returns how the last went.
  CaseOutcome run_batch(std::size_t worker, WorkerPool::Batch& batch) {
    const std::size_t end = batch.end();
    std::size_t index = batch.first();
    while (true) {
      std::size_t stop = index;
      while (stop < end && runs(plan_.cases[stop], plan_.run_tests)) ++stop;
      if (stop == index) {
        CaseOutcome outcome = not_run(plan_.cases[index], plan_.run_tests);
        if (++index == end) return outcome;
        batch.finished(index - 1, std::move(outcome));
      } else if (stop == end) {
        return host_.run(worker, plan_.cases, index, end, batch);
      } else {
        batch.finished(stop - 1,
                       host_.run(worker, plan_.cases, index, stop, batch));
        index = stop;
      }
    }
  }

  // A host on the pool's threads takes one case at a time, the pool's own
  // choice without a batch limit.
  static std::function<std::size_t(std::size_t)> batch_limit_of(
      ThreadCaseHost&) {
    return {};
  }
  static std::function<std::size_t(std::size_t)> batch_limit_of(
      CaseHost& host) {
    return [&host](std::size_t worker) { return host.batch_limit(worker); };
  }

  const RunPlan& plan_;
  CaseHost& host_;
  Reporter& reporter_;
  Tally& tally_;
  std::unique_ptr<WorkerPool> pool_;
  // What each worker runs now, for the notice and the time limit.
  std::vector<std::optional<Running>> running_;
  std::vector<bool> timed_out_;
  std::vector<bool> started_;
  std::vector<WorkerPool::Event> events_;
  // The one worker reports its starts (WorkerPool::Settings::report_start).
  bool worker_reports_ = false;
  // Held while events are reported, on the main thread or the worker, when
  // the worker reports.
  std::mutex reporting_;
  std::exception_ptr worker_report_error_;  // guarded by reporting_
};

std::size_t count_runnable(const RunPlan& plan) {
  return static_cast<std::size_t>(
      std::count_if(plan.cases.begin(), plan.cases.end(),
                    [&](const auto& c) { return runs(c, plan.run_tests); }));
}

// Reports what the runners before this one did: their lines are out
// already and are written to nowhere; the cases that ended their runner
// (or ended unreported) are reported now.
void report_earlier_runners(const RunPlan& plan, Reporter& reporter,
                            Tally& tally) {
  const Resume& resume = *plan.resume;
  std::vector<std::size_t> position(resume.table.size(), 0);
  for (std::size_t at = 0; at < plan.cases.size(); ++at) {
    position.at(static_cast<std::size_t>(plan.cases[at].descriptor -
                                         resume.table.data())) = at;
  }
  const auto selected_of = [&](const CaseOutcome& outcome) -> auto& {
    return plan.cases[position.at(
        static_cast<std::size_t>(outcome.descriptor - resume.table.data()))];
  };
  std::vector<std::size_t> shown_in_order(resume.shown.size());
  for (std::size_t at = 0; at < shown_in_order.size(); ++at) {
    shown_in_order[at] = at;
  }
  std::sort(shown_in_order.begin(), shown_in_order.end(),
            [&](std::size_t a, std::size_t b) {
              return &selected_of(resume.shown[a]) <
                     &selected_of(resume.shown[b]);
            });
  {
    const MutedReport muted(plan.console, plan.report_fd);
    for (const std::size_t at : shown_in_order) {
      const CaseOutcome& outcome = resume.shown[at];
      reporter.case_start(*outcome.descriptor);
      tally.record(resume.shown_never_began[at]
                       ? not_run(selected_of(outcome), plan.run_tests)
                       : outcome);
    }
    muted.flush();
  }
  // In the order they were to run, so that a start line left open is the
  // one finished next.
  std::vector<const Resume::Pending*> in_order;
  for (const Resume::Pending& entry : resume.pending) {
    in_order.push_back(&entry);
  }
  const auto position_of = [&](const Resume::Pending* entry) {
    return position.at(static_cast<std::size_t>(entry->outcome.descriptor -
                                                resume.table.data()));
  };
  std::sort(in_order.begin(), in_order.end(),
            [&](const Resume::Pending* a, const Resume::Pending* b) {
              return position_of(a) < position_of(b);
            });
  for (const Resume::Pending* entry : in_order) {
    const Resume::Pending& pending = *entry;
    if (pending.start_shown) {
      const MutedReport muted(plan.console, plan.report_fd);
      reporter.case_start(*pending.outcome.descriptor);
      muted.flush();
    } else {
      reporter.case_start(*pending.outcome.descriptor);
    }
    const SelectedCase& selected = plan.cases[position_of(entry)];
    CaseOutcome outcome = pending.outcome;
    if (pending.never_began && !runs(selected, plan.run_tests)) {
      outcome = not_run(selected, plan.run_tests);
    } else if (pending.never_began) {
      outcome.result = CaseOutcome::Result::failed_with_message;
      outcome.message =
          "the process running it ended before its outcome was reported";
    }
    const std::size_t at = tally.record(std::move(outcome));
    if (plan.console != nullptr) plan.console->flush();
    if (plan.progress != nullptr)
      plan.progress->finish_shown(tally.outcome(at));
  }
}

}  // namespace

RunSummary run_cases(const RunPlan& plan, Reporter& reporter) {
  const auto run_started = Clock::now();
  Tally tally(reporter, plan.filtered_out, plan.cases.size());
  if (plan.resume && plan.resume->header_shown) {
    const MutedReport muted(plan.console, plan.report_fd);
    reporter.run_start({plan.cases.size(), plan.shuffle_seed});
    muted.flush();
  } else {
    reporter.run_start({plan.cases.size(), plan.shuffle_seed});
  }
  if (plan.progress != nullptr) plan.progress->header_shown();
  const RunPlan* left = &plan;
  RunPlan rest;
  if (plan.resume) {
    report_earlier_runners(plan, reporter, tally);
    rest = plan;
    std::erase_if(rest.cases, [&](const SelectedCase& selected) {
      return plan.resume->done.at(static_cast<std::size_t>(
          selected.descriptor - plan.resume->table.data()));
    });
    // --fail-fast: a case that ended its runner failed, so nothing starts.
    if (plan.fail_fast && tally.failed() > 0) rest.cases.clear();
    left = &rest;
  }
  if (const std::size_t runnable = count_runnable(*left); runnable == 0) {
    report_without_running(*left, reporter, tally);
  } else {
    const std::size_t workers =
        std::min(std::max<std::size_t>(1, left->workers), runnable);
    if (left->host != nullptr) {
      PoolRun(*left, *left->host, reporter, tally, workers).run();
    } else {
      // Unless the plan names another host, the cases run on the pool's
      // threads.
      ThreadCaseHost threads(left->settings);
      PoolRun(*left, threads, reporter, tally, workers).run();
    }
  }
  return tally.finish(Clock::now() - run_started);
}

}  // namespace harness::detail
