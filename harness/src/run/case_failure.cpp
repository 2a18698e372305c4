/*
 * Words a failed check's message, wraps it with its source position and backtrace in a
 * CaseFailure, and passes that to one function that records it and throws.
 */
#include <string>
#include <utility>

#include "harness/case.hpp"
#include "run/backtrace.hpp"
#include "run/failure_record.hpp"

namespace harness {
namespace {

// Every check ends here: the failure is on its case before it unwinds.
[[noreturn]] void record_and_throw(CaseFailure failure) {
  // Inside a FailureExpected scope this records nothing, yet the throw below still happens.
  detail::record_failure(failure);
  throw failure;
}

}  // namespace

// The stack is captured during construction, before any unwinding, and stays null when backtraces
// are off.
CaseFailure::CaseFailure(std::string message, std::source_location where)
    : std::runtime_error(std::move(message)),
      where_(where),
      backtrace_(detail::capture_backtrace()) {}

void fail(std::string message, std::source_location where) {
  record_and_throw(CaseFailure(std::move(message), where));
}

void fail_step(std::string_view step, std::string_view error,
               std::source_location where) {
  // Step "open" with error "denied" gives "open: denied".
  std::string message(step);
  message += ": ";
  message += error;
  record_and_throw(CaseFailure(std::move(message), where));
}

namespace detail {

void fail_equality(std::string_view message, std::string left,
                   std::string right, std::source_location where) {
  std::string text = "assertion `left == right` failed";
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  text += "\n  left: ";
  text += left;
  text += "\n right: ";
  text += right;
  record_and_throw(CaseFailure(std::move(text), where));
}

}  // namespace detail
}  // namespace harness
