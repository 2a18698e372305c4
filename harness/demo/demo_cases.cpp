// The harness's demo executable: one case for each way a case can end, so
// the harness's own tests can run it and compare the report. Several cases
// fail on purpose.

#include <pthread.h>

#include <array>
#include <chrono>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Plain functions serve as case bodies, each bound at compile time to a report name in kDemoCases,
// which main hands to the harness. A body ends by returning, by failing through a harness call, or
// by throwing, and modifiers chained onto its table entry can ignore it or expect its failure.
// Name and body are separate, so one body can back two entries, as never_runs and
// fails_as_expected do.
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
  // Quotes, a newline, a tab and a backslash all need escaping in one report format or another;
  // the expected text has none of them.
  const std::string observed = "say \"hi\"\n\tback\\slash";
  harness::check_eq(observed, std::string("say hi"), "greeting must match");
}

void fails_equality_of_integers() {
  harness::check_eq(3, 4, "row count must match");
}

void fails_assertion_without_message() {
  const int answer = 41;
  // 41 == 42 is false, and no message is passed, so the report has only the assertion itself to
  // show.
  HARNESS_ASSERT(answer == 42);
}

void fails_step() {
  harness::fail_step("sentinel must be rewritten",
                     "No such file or directory (os error 2)");
}

void fails_with_markup_in_output() {
  // Each piece is awkward for XML: markup characters, the ]]> that closes a CDATA section, control
  // bytes XML 1.0 forbids, and 0xFF 0xFE, which are never valid UTF-8.
  harness::out() << "<tag attr=\"&\"> ]]> \x1b[31mred\x1b[0m \x01 bad \xff\xfe"
                 << " end\n";
  harness::fail("message with <, &, ]]> and \x1b[1mescape\x1b[0m");
}

void throws_standard_exception() { throw std::runtime_error("disk on fire"); }

// An int matches no catch of std::exception and has no what(), so only catch (...) can stop it.
void throws_non_exception() { throw 42; }

int returns_non_zero_termination_value() { return 3; }

// The body fails so that an ignore that stopped working would show up as a failure.
void never_runs() { harness::fail("an ignored case must not run"); }

// The message contains "expected breakage", so it satisfies both the entry that accepts any
// failure and the one that asks for that text.
void fails_as_expected() { harness::fail("the expected breakage"); }

void passes_though_expected_to_fail() {}

// Shares only the word "breakage" with the wanted "expected breakage", so the case fails but the
// text does not match.
void fails_with_other_message_than_expected() {
  harness::fail("an unrelated breakage");
}

void prints_its_thread_name() {
  // Linux limits a thread name to 16 bytes including the terminating NUL.
  char name[16] = {};
  harness::check(pthread_getname_np(pthread_self(), name, sizeof name) == 0,
                 "the thread must have a name");
  harness::out() << "thread name: " << name << "\n";
}

void sleeps_briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// The array's size is deduced, so adding an entry needs no count changed.
constexpr std::array kDemoCases{
    harness::make_case<&fails_assertion_without_message>(
        "fails_assertion_without_message"),
    harness::make_case<&fails_equality_of_integers>(
        "fails_equality_of_integers"),
    harness::make_case<&fails_equality_of_texts>("fails_equality_of_texts"),
    harness::make_case<&fails_step>("fails_step"),
    harness::make_case<&fails_with_markup_in_output>(
        "fails_with_markup_in_output"),
    harness::make_case<&fails_with_own_message>("fails_with_own_message"),
    harness::make_case<&never_runs>("ignored_with_message")
        .ignore("needs a <network> & \"luck\""),
    harness::make_case<&never_runs>("ignored_without_message").ignore(),
    harness::make_case<&fails_as_expected>("expected_failure_any_fails")
        .expect_failure(),
    harness::make_case<&passes_though_expected_to_fail>(
        "expected_failure_passes")
        .expect_failure(),
    harness::make_case<&fails_as_expected>("expected_failure_text_matches")
        .expect_failure_containing("expected breakage"),
    harness::make_case<&fails_with_other_message_than_expected>(
        "expected_failure_text_differs")
        .expect_failure_containing("expected breakage"),
    harness::make_case<&passes_and_prints_to_both_streams>(
        "passes_and_prints_to_both_streams"),
    harness::make_case<&passes_quietly>("passes_quietly"),
    harness::make_case<&prints_its_thread_name>("prints_its_thread_name"),
    harness::make_case<&returns_non_zero_termination_value>(
        "returns_non_zero_termination_value"),
    harness::make_case<&sleeps_briefly>("sleeps_briefly"),
    harness::make_case<&throws_non_exception>("throws_non_exception"),
    harness::make_case<&throws_standard_exception>("throws_standard_exception"),
};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kDemoCases);
}
