// File: harness/src/report/reporter.hpp
//
// The events of a run, as every report format receives them, all on the
// main thread. Pretty, terse and json write as the events come; junit
// collects them and writes one document at the end.
//
//   auto reporter = detail::make_reporter(options.format, console, settings);

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "harness/case.hpp"
#include "report/console.hpp"
#include "run/case_outcome.hpp"

namespace harness::detail {

struct RunStart {
  std::size_t case_count = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

struct RunSummary {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::chrono::duration<double> elapsed{0};
  //! Every outcome, in the order the cases finished.
  std::vector<CaseOutcome> outcomes;
  //! A case ran past --case-timeout and still runs: the process must end
  //! without waiting for it (or unwinding anything it may still use).
  bool abandoned = false;
};

//! How long a case may run before the run says so, once, with more than one
//! worker thread.
inline constexpr std::chrono::seconds kLongRunningNotice{60};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_start(const RunStart& start) = 0;
  //! A case is about to run (or to be reported as ignored).
  virtual void case_start(const CaseDescriptor& descriptor) = 0;
  //! A case has run for kLongRunningNotice and goes on.
  virtual void case_running_long(const CaseDescriptor& descriptor) = 0;
  virtual void case_finish(const CaseOutcome& outcome) = 0;
  virtual void run_finish(const RunSummary& summary) = 0;
};

struct ReportSettings {
  bool show_output = false;
  //! Set when each case's duration is shown.
  std::optional<TimeLimits> time_limits;
  //! With more than one worker, a case's line is written when it ends.
  bool multithreaded = false;
  //! The program's name without its folder, for the junit document.
  std::string program_name;
};

std::unique_ptr<Reporter> make_reporter(ReportFormat format, Console& console,
                                        const ReportSettings& settings);

//! Hands every event to `first`, then to `second`: the console's report
//! and a file's.
std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second);

// Shared by the formats and the listing.

//! `seconds` with `decimals` digits after the point.
std::string seconds_text(double seconds, int decimals);
//! "1 test", "2 tests".
std::string plural(std::size_t count, std::string_view noun);

//! "\nrunning N tests" with the shuffle seed when there is one.
void write_run_header(Console& console, const RunStart& start);
//! The successes and failures blocks and the summary line.
void write_run_footer(Console& console, const RunSummary& summary,
                      bool show_output);
//! " <1.234s>", coloured by the case kind's thresholds.
void write_duration(Console& console, const CaseOutcome& outcome,
                    const TimeLimits& limits);
//! "ok", "FAILED", "FAILED (time limit exceeded)" or "ignored[, message]".
void write_outcome_word(Console& console, const CaseOutcome& outcome);

//! A case's line label: its name, marked when it is expected to fail.
std::string case_label(const CaseDescriptor& descriptor);

}  // namespace harness::detail
