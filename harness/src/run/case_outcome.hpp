// File: harness/src/run/case_outcome.hpp
//
// What one finished (or skipped) case hands to the report.

#pragma once

#include <chrono>
#include <string>

#include "harness/case.hpp"

namespace harness::detail {

struct CaseOutcome {
  enum class Result {
    passed,
    //! Failed with a failure report in its output.
    failed,
    //! Failed for a reason the report shows as a note of its own.
    failed_with_message,
    //! Passed, but took longer than its critical time under --ensure-time.
    time_limit_exceeded,
    ignored,
  };

  const CaseDescriptor* descriptor = nullptr;
  Result result = Result::passed;
  //! The note of failed_with_message, the message of a failure the case
  //! raised (failed), or the ignore message.
  std::string message;
  //! Everything the case wrote while captured, failure report included;
  //! raw bytes, not necessarily UTF-8.
  std::string output;
  std::chrono::nanoseconds duration{0};

  bool is_failure() const {
    return result == Result::failed || result == Result::failed_with_message ||
           result == Result::time_limit_exceeded;
  }
};

}  // namespace harness::detail
