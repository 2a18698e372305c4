// The harness's demo executable: one case for each way a case can end, so
// the harness's own tests can run it and compare the report. Several cases
// fail on purpose.

#include <pthread.h>

#include <array>
#include <chrono>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using harness::CaseDescriptor;
using harness::ExpectedFailure;

void passes_quietly() { harness::check(true, "never fails"); }

void passes_and_prints_to_both_streams() {
  harness::out() << "to standard output\n";
  harness::err() << "to standard error\n";
}

void fails_with_own_message() {
  harness::out() << "printed before the failure\n";
  const int rows = 2;
  harness::fail("expected one row, found " + std::to_string(rows));
}

void fails_equality_of_texts() {
  const std::string observed = "say \"hi\"\n\tback\\slash";
  harness::check_eq(observed, std::string("say hi"), "greeting must match");
}

void fails_equality_of_integers() {
  harness::check_eq(3, 4, "row count must match");
}

void fails_assertion_without_message() {
  const int answer = 41;
  HARNESS_ASSERT(answer == 42);
}

void fails_step() {
  harness::fail_step("sentinel must be rewritten",
                     "No such file or directory (os error 2)");
}

void fails_with_markup_in_output() {
  harness::out() << "<tag attr=\"&\"> ]]> \x1b[31mred\x1b[0m \x01 bad \xff\xfe"
                 << " end\n";
  harness::fail("message with <, &, ]]> and \x1b[1mescape\x1b[0m");
}

void throws_standard_exception() { throw std::runtime_error("disk on fire"); }

void throws_non_exception() { throw 42; }

int returns_non_zero_termination_value() { return 3; }

void never_runs() { harness::fail("an ignored case must not run"); }

void fails_as_expected() { harness::fail("the expected breakage"); }

void passes_though_expected_to_fail() {}

void fails_with_other_message_than_expected() {
  harness::fail("an unrelated breakage");
}

void prints_its_thread_name() {
  char name[16] = {};
  harness::check(pthread_getname_np(pthread_self(), name, sizeof name) == 0,
                 "the thread must have a name");
  harness::out() << "thread name: " << name << "\n";
}

void sleeps_briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

consteval CaseDescriptor demo_case(
    std::string_view name, harness::CaseProcedure procedure,
    std::source_location where = std::source_location::current()) {
  CaseDescriptor descriptor;
  descriptor.name = name;
  descriptor.source = {where.file_name(), where.line(), 5, where.line(),
                       static_cast<unsigned>(5 + name.size())};
  descriptor.kind = harness::CaseKind::unit;
  descriptor.procedure = procedure;
  return descriptor;
}

consteval CaseDescriptor ignored(CaseDescriptor descriptor,
                                 std::optional<std::string_view> message) {
  descriptor.ignored = true;
  descriptor.ignore_message = message;
  return descriptor;
}

consteval CaseDescriptor expecting(CaseDescriptor descriptor,
                                   ExpectedFailure expected) {
  descriptor.expected_failure = expected;
  return descriptor;
}

constexpr ExpectedFailure kAnyFailure{ExpectedFailure::Mode::any, {}};
constexpr ExpectedFailure kBreakage{ExpectedFailure::Mode::containing,
                                    "expected breakage"};

constexpr std::array kDemoCases{
    demo_case("fails_assertion_without_message",
              harness::adapt<fails_assertion_without_message>),
    demo_case("fails_equality_of_integers",
              harness::adapt<fails_equality_of_integers>),
    demo_case("fails_equality_of_texts",
              harness::adapt<fails_equality_of_texts>),
    demo_case("fails_step", harness::adapt<fails_step>),
    demo_case("fails_with_markup_in_output",
              harness::adapt<fails_with_markup_in_output>),
    demo_case("fails_with_own_message", harness::adapt<fails_with_own_message>),
    ignored(demo_case("ignored_with_message", harness::adapt<never_runs>),
            "needs a <network> & \"luck\""),
    ignored(demo_case("ignored_without_message", harness::adapt<never_runs>),
            std::nullopt),
    expecting(demo_case("expected_failure_any_fails",
                        harness::adapt<fails_as_expected>),
              kAnyFailure),
    expecting(demo_case("expected_failure_passes",
                        harness::adapt<passes_though_expected_to_fail>),
              kAnyFailure),
    expecting(demo_case("expected_failure_text_matches",
                        harness::adapt<fails_as_expected>),
              kBreakage),
    expecting(demo_case("expected_failure_text_differs",
                        harness::adapt<fails_with_other_message_than_expected>),
              kBreakage),
    demo_case("passes_and_prints_to_both_streams",
              harness::adapt<passes_and_prints_to_both_streams>),
    demo_case("passes_quietly", harness::adapt<passes_quietly>),
    demo_case("prints_its_thread_name", harness::adapt<prints_its_thread_name>),
    demo_case("returns_non_zero_termination_value",
              harness::adapt<returns_non_zero_termination_value>),
    demo_case("sleeps_briefly", harness::adapt<sleeps_briefly>),
    demo_case("throws_non_exception", harness::adapt<throws_non_exception>),
    demo_case("throws_standard_exception",
              harness::adapt<throws_standard_exception>),
};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kDemoCases);
}
