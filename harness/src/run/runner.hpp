// File: harness/src/run/runner.hpp
//
// Runs the selected cases in their order on a pool of workers, at most one
// case per worker at a time, and feeds every event to the reporter from the
// main thread, the only thread that writes the console.
//
//   RunSummary summary = detail::run_cases(plan, reporter);

#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "board/run_progress.hpp"
#include "report/reporter.hpp"
#include "run/case_host.hpp"
#include "run/case_run.hpp"
#include "run/selection.hpp"

namespace harness::detail {

struct RunPlan {
  std::vector<SelectedCase> cases;
  std::size_t filtered_out = 0;
  std::size_t workers = 1;
  CaseRunSettings settings;
  //! Without it every case is reported as ignored (--bench).
  bool run_tests = true;
  bool fail_fast = false;
  std::optional<std::uint64_t> shuffle_seed;
  //! When a case still running is reported as such (more than one worker).
  std::chrono::milliseconds long_running_notice = kLongRunningNotice;
  //! A case running longer fails, and no new case starts after it.
  std::optional<std::chrono::milliseconds> case_timeout;
  //! The reporter's console, if any: flushed once per batch of events.
  Console* console = nullptr;
  //! The descriptor the console writes to (a copy of 1, or 1 itself).
  int report_fd = -1;
  //! Whether the report writes a line as a case starts (json, or pretty
  //! with one worker): those are marked for a runner that goes on.
  bool start_lines = true;
  //! A case begins only once its start is reported: in a supervised run
  //! with one worker, so that a case that ends the process at once cannot
  //! fall between a line's write and its mark.
  bool wait_for_start_report = false;
  //! Where the cases run (worker processes); null: on the pool's threads,
  //! with `settings` (ThreadCaseHost).
  CaseHost* host = nullptr;
  //! What earlier runners of this supervised run reported: those cases are
  //! counted, never run again, and their lines not written again.
  const Resume* resume = nullptr;
  //! A supervised runner's progress, which marks each line as it is out
  //! for a runner that goes on after this one; null when none follows.
  RunProgress* progress = nullptr;
};

RunSummary run_cases(const RunPlan& plan, Reporter& reporter);

}  // namespace harness::detail
