// File: harness/src/run/case_run.hpp
//
// Runs one case on the calling thread: names the thread after the case,
// binds fresh case streams to it, calls the procedure, and catches whatever
// leaves it (a CaseFailure, any other exception, any other thrown object).
// The first failure recorded for the case (failure_record.hpp) wins over
// what left the procedure, so a case that catches its own failure still
// fails. After the procedure the output routing is put back, and what the
// case left broken fails the case. A failure adds the failure report to the
// case's error stream. In a child that the case forked, the return from the
// procedure ends the child. Nothing of
// the case stays bound to the thread afterwards but its name, which the next
// case replaces (the caller gives the thread its own name back when done).
//
//   CaseOutcome outcome = detail::run_case(descriptor, settings);

#pragma once

#include <string>
#include <string_view>

#include "board/run_board.hpp"
#include "capture/descriptor_capture.hpp"
#include "capture/output_routing.hpp"
#include "cli/options.hpp"
#include "harness/case.hpp"
#include "run/case_outcome.hpp"
#include "run/failure_record.hpp"

namespace harness::detail {

struct CaseRunSettings {
  bool capture = true;
  //! Null unless --report-time or --ensure-time.
  const TimeLimits* time_limits = nullptr;
  bool ensure_time = false;
  //! Set when writes to descriptors 1 and 2 are captured (one worker).
  DescriptorCapture* descriptors = nullptr;
  //! Set while capturing: put back after each case.
  OutputRouting* routing = nullptr;
  //! Set in a supervised runner or worker: names each case on it.
  RunBoard* board = nullptr;
};

CaseOutcome run_case(const CaseDescriptor& descriptor,
                     const CaseRunSettings& settings);

//! The block a failed case's output ends with: an empty line, the thread
//! line, the message, then the backtrace or the note on how to get one.
std::string failure_report(std::string_view case_name, long thread_id,
                           const FailurePosition& position,
                           std::string_view message,
                           const std::string* backtrace);

}  // namespace harness::detail
