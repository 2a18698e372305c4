#include "run/case_run.hpp"

#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>

#include "board/run_board.hpp"
#include "capture/case_streams.hpp"
#include "posix/failure_status.hpp"
#include "run/backtrace.hpp"
#include "run/fatal_end.hpp"

namespace harness::detail {
namespace {

// Linux keeps 15 bytes of a thread's name; longer names are refused, so the
// name is cut to fit. The report always uses the full case name.
constexpr std::size_t kThreadNameBytes = 15;

// Names the calling thread after the case. The thread keeps the name until
// it runs its next case or leaves the pool, which gives it its own name
// back (WorkerPool): every name set is a system call, and a worker runs
// case after case.
void name_thread_after(std::string_view name) {
  std::array<char, kThreadNameBytes + 1> cut{};
  name.copy(cut.data(), kThreadNameBytes);
  pthread_setname_np(pthread_self(), cut.data());
}

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get())
                                 : std::string(mangled);
}

FailurePosition declared_at(const CaseDescriptor& descriptor) {
  return {descriptor.source.file, descriptor.source.start_line,
          descriptor.source.start_column};
}

// An exception's what() may return a null pointer.
std::string what_of(const std::exception& exception) {
  const char* text = exception.what();
  return text != nullptr ? std::string(text) : std::string("(no message)");
}

// Calls the procedure; a failure text it returns goes to `returned`, a
// failure it raises to the result.
std::optional<RecordedFailure> call_procedure(
    const CaseDescriptor& descriptor, std::optional<std::string>& returned) {
  try {
    if (descriptor.procedure == nullptr) {
      returned = "the case has no procedure to run";
      return std::nullopt;
    }
    returned = descriptor.procedure();
    return std::nullopt;
  } catch (const CaseFailure& failure) {
    return as_recorded(failure);
  } catch (const std::exception& exception) {
    return RecordedFailure{"the case threw " +
                               demangle(typeid(exception).name()) + ": " +
                               what_of(exception),
                           declared_at(descriptor), capture_backtrace(), false};
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return RecordedFailure{"the case threw an object of type " +
                               (type != nullptr ? demangle(type->name())
                                                : std::string("unknown")) +
                               ", which is not an exception",
                           declared_at(descriptor), capture_backtrace(), false};
  }
}

// A child the case forked has returned from the case: it must not go on to
// the rest of the table, nor run the parent's exit handlers.
[[noreturn]] void end_forked_child(bool failed) {
  _exit(failed ? kFailureStatus : 0);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Holds the outcome of the procedure against what the case expected.
void judge(const CaseDescriptor& descriptor,
           const std::optional<RecordedFailure>& raised,
           const std::optional<std::string>& returned, CaseOutcome& outcome) {
  const ExpectedFailure& expected = descriptor.expected_failure;
  const std::string* message = raised     ? &raised->message
                               : returned ? &*returned
                                          : nullptr;
  switch (expected.mode) {
    case ExpectedFailure::Mode::none:
      if (raised) {
        outcome.result = CaseOutcome::Result::failed;
        outcome.message = raised->message;
      } else if (returned) {
        outcome.result = CaseOutcome::Result::failed_with_message;
        outcome.message = *returned;
      }
      return;
    case ExpectedFailure::Mode::any:
    case ExpectedFailure::Mode::containing:
      if (message == nullptr) {
        outcome.result = CaseOutcome::Result::failed_with_message;
        outcome.message = "test did not fail as expected";
      } else if (expected.mode == ExpectedFailure::Mode::containing &&
                 !contains(*message, expected.text)) {
        outcome.result = CaseOutcome::Result::failed_with_message;
        outcome.message =
            "failure message did not contain the expected text\n"
            "   failure message: " +
            quoted(*message) + "\n     expected text: " + quoted(expected.text);
      }
      return;
  }
}

}  // namespace

std::string failure_report(std::string_view case_name, long thread_id,
                           const FailurePosition& position,
                           std::string_view message,
                           const std::string* backtrace) {
  std::string report = "\nthread '";
  report += case_name;
  report += "' (";
  report += std::to_string(thread_id);
  report += ") failed";
  if (!position.file.empty()) {
    report += " at ";
    report += position.file;
    report += ':';
    report += std::to_string(position.line);
    report += ':';
    report += std::to_string(position.column);
  }
  report += ":\n";
  report += message;
  report += '\n';
  if (backtrace != nullptr) {
    report += "stack backtrace:\n";
    report += *backtrace;
    if (!backtrace->empty() && backtrace->back() != '\n') report += '\n';
  } else {
    report +=
        "note: run with `VOR_BACKTRACE=1` environment variable to display a "
        "backtrace\n";
  }
  return report;
}

CaseOutcome run_case(const CaseDescriptor& descriptor,
                     const CaseRunSettings& settings) {
  CaseOutcome outcome;
  outcome.descriptor = &descriptor;
  name_thread_after(descriptor.name);
  const CaseMark mark(descriptor.name);
  BoardCaseMark board_mark(settings.board, descriptor);
  CaseStreams streams(settings.capture);
  FailureSlot slot;
  {
    StreamBinding bound(streams);
    std::optional<std::string> returned;
    std::optional<RecordedFailure> raised;
    {
      const SlotBinding slot_bound(slot);
      const auto start = std::chrono::steady_clock::now();
      raised = call_procedure(descriptor, returned);
      outcome.duration = std::chrono::steady_clock::now() - start;
      if (!in_run_process()) {
        end_forked_child(raised || returned || slot.take());
      }
      if (settings.routing != nullptr) {
        for (std::string& broken : settings.routing->restore()) {
          record_left_behind(slot, {std::move(broken), declared_at(descriptor),
                                    nullptr, false});
        }
      }
    }
    // The first failure recorded is the case's, whatever unwound after it.
    if (std::optional<RecordedFailure> first = slot.take()) {
      raised = std::move(first);
    }
    // Before the failure report, which ends the output.
    if (settings.descriptors != nullptr) {
      streams.capture(settings.descriptors->take());
    }

    if (raised) {
      std::optional<std::string> trace;
      if (raised->backtrace) trace = render_backtrace(*raised->backtrace);
      streams.err() << failure_report(descriptor.name, gettid(),
                                      raised->position, raised->message,
                                      trace ? &*trace : nullptr);
    }
    judge(descriptor, raised, returned, outcome);
  }
  if (outcome.result == CaseOutcome::Result::passed && settings.ensure_time &&
      settings.time_limits != nullptr &&
      outcome.duration >
          settings.time_limits->for_kind(descriptor.kind).critical) {
    outcome.result = CaseOutcome::Result::time_limit_exceeded;
  }
  outcome.output = streams.take_captured();
  board_mark.ended(outcome);
  return outcome;
}

}  // namespace harness::detail
