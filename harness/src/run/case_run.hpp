// File: harness/src/run/case_run.hpp
//
// Runs one case on the calling thread: names the thread after the case,
// binds fresh case streams to it, calls the procedure, and catches whatever
// leaves it (a CaseFailure, any other exception, any other thrown object).
// A failure adds the failure report to the case's error stream. Nothing of
// the case stays bound to the thread afterwards but its name, which the next
// case replaces (the caller gives the thread its own name back when done).
//
//   CaseOutcome outcome = detail::run_case(descriptor, settings);

#pragma once

#include <string>
#include <string_view>

#include "capture/descriptor_capture.hpp"
#include "cli/options.hpp"
#include "harness/case.hpp"
#include "run/case_outcome.hpp"

namespace harness::detail {

struct CaseRunSettings {
  bool capture = true;
  //! Null unless --report-time or --ensure-time.
  const TimeLimits* time_limits = nullptr;
  bool ensure_time = false;
  //! Set when writes to descriptors 1 and 2 are captured (one worker).
  DescriptorCapture* descriptors = nullptr;
};

CaseOutcome run_case(const CaseDescriptor& descriptor,
                     const CaseRunSettings& settings);

//! Where a failure was raised.
struct FailurePosition {
  std::string_view file;
  unsigned line = 0;
  unsigned column = 0;
};

//! The block a failed case's output ends with: an empty line, the thread
//! line, the message, then the backtrace or the note on how to get one.
std::string failure_report(std::string_view case_name, long thread_id,
                           const FailurePosition& position,
                           std::string_view message,
                           const std::string* backtrace);

}  // namespace harness::detail
