// The runner's promises that a run of the demo cannot show quickly: the
// notice for a long-running case (only with several workers), and that
// nothing of one case reaches the next case on the same worker.

#include "run/runner.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <string>
#include <thread>
#include <vector>

#include "run/failure_record.hpp"
#include "unit_cases.hpp"

namespace {

using harness::CaseDescriptor;
using harness::detail::CaseOutcome;

// Records the events of a run in order, as "start NAME", "long NAME", ...
class RecordingReporter final : public harness::detail::Reporter {
 public:
  // The overrides append to plain vectors without a lock, so the runner has to make its reporter
  // calls one at a time even when it has several workers.
  void run_start(const harness::detail::RunStart&) override {
    events.push_back("run");
  }
  void case_start(const CaseDescriptor& c) override {
    events.push_back("start " + std::string(c.name));
  }
  void case_running_long(const CaseDescriptor& c) override {
    events.push_back("long " + std::string(c.name));
  }
  void case_finish(const CaseOutcome& outcome) override {
    events.push_back("finish " + std::string(outcome.descriptor->name));
    // Keeps a copy, so a test can look at the outcome and its output after the run has ended.
    outcomes.push_back(outcome);
  }
  void run_finish(const harness::detail::RunSummary&) override {
    events.push_back("end");
  }

  std::vector<std::string> events;
  std::vector<CaseOutcome> outcomes;
};

// Turns an array of descriptors into a plan and runs it. The plan holds pointers to the caller's
// descriptors, so the array must live until run_cases returns; the arrays used here are static.
harness::detail::RunSummary run(std::span<const CaseDescriptor> cases,
                                std::size_t workers,
                                RecordingReporter& reporter) {
  harness::detail::RunPlan plan;
  // The loop variable has to be a reference: the address of a copy would dangle after each step.
  for (const auto& c : cases) plan.cases.push_back({&c, false});
  plan.workers = workers;
  // Short enough for the 400 ms case to pass it by a factor of eight, while the whole test stays
  // quick.
  plan.long_running_notice = std::chrono::milliseconds(50);
  return harness::detail::run_cases(plan, reporter);
}

void sleeps() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
void returns() {}

constexpr std::array kSlowAndQuick{
    harness::make_case<&sleeps>("slow"),
    harness::make_case<&returns>("quick"),
};

// Compares whole strings, so "long slow" does not count an event for a case whose name merely
// begins with slow.
std::size_t count(const std::vector<std::string>& events,
                  std::string_view event) {
  return static_cast<std::size_t>(
      std::count(events.begin(), events.end(), event));
}

void notice_for_long_case_only_with_several_workers() {
  RecordingReporter several;
  run(kSlowAndQuick, 2, several);
  // The case sleeps for eight notice periods, so a notice repeated each period would give a count
  // above one.
  harness::check_eq(count(several.events, "long slow"), std::size_t{1},
                    "notice for the slow case, once");
  harness::check_eq(count(several.events, "long quick"), std::size_t{0},
                    "no notice for the quick case");

  RecordingReporter one;
  run(kSlowAndQuick, 1, one);
  harness::check_eq(count(one.events, "long slow"), std::size_t{0},
                    "no notice with one worker");
  // A start and a finish for each of the two cases make four events, and "run" and "end" bring
  // them to six; a notice would be a seventh.
  harness::check_eq(one.events.size(), std::size_t{6}, "run, 2 x 2, end");
}

// Leaves three things that could leak: text without a line end, a stream switched to hexadecimal,
// and a failure.
void leaves_state_behind() {
  harness::out() << "leftover" << std::hex;
  harness::fail("first case fails");
}

// Shows whether the hexadecimal flag leaked: 255 would then print as ff.
void prints_a_number() { harness::out() << 255 << '\n'; }

void checks_its_thread() {
  // Room for the 15 bytes Linux keeps of a thread name and the terminating null.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  harness::check_eq(std::string_view(name), std::string_view("a_case_with_a_l"),
                    "thread named after the case, cut to 15 bytes");
  // On Linux the two ids are equal only on a process's main thread, so this proves that the case
  // ran on another one.
  HARNESS_ASSERT(gettid() != getpid());
}

// The order matters: the case that leaves state behind must come directly before the one that
// would show it.
constexpr std::array kSequential{
    harness::make_case<&leaves_state_behind>("first"),
    harness::make_case<&prints_a_number>("second"),
    harness::make_case<&checks_its_thread>("a_case_with_a_long_name"),
};

void nothing_of_one_case_reaches_the_next() {
  RecordingReporter reporter;
  // One worker makes the three cases follow each other on the same thread and fixes the order of
  // the outcomes.
  const auto summary = run(kSequential, 1, reporter);
  harness::check_eq(reporter.outcomes.size(), std::size_t{3}, "outcomes");
  const std::string& first = reporter.outcomes[0].output;
  // A line end is put between the unfinished text and the failure report. The comparison stops at
  // the parenthesis, since the text behind it can vary.
  harness::check(first.starts_with("leftover\nthread 'first' ("),
                 "first case's output ends in its failure report: " + first);
  harness::check_eq(reporter.outcomes[1].output, std::string("255\n"),
                    "second case sees fresh streams and no failure");
  // Checks inside the nested run report into that case's output, so empty output means they held;
  // otherwise the message shows what failed.
  harness::check_eq(reporter.outcomes[2].output, std::string(),
                    "thread check passes: " + reporter.outcomes[2].output);
  harness::check_eq(summary.failed, std::size_t{1}, "one failure");
}

// A thread that serves the whole process, started from within a case, is
// not one that the case leaves behind (which would retire an isolated run's
// worker after every case).
void threads_of_the_process_are_not_the_case_s() {
  std::atomic<bool> done{false};
  const auto wait = [&] {
    while (!done.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const std::size_t before = harness::detail::case_threads_alive_now();
  std::thread of_the_process;
  {
    const harness::ThreadsOfTheProcess scope;
    of_the_process = std::thread(wait);
  }
  std::thread of_the_case(wait);
  const std::size_t during = harness::detail::case_threads_alive_now();
  done.store(true);
  of_the_process.join();
  of_the_case.join();
  harness::check_eq(during, before + 1, "threads counted on the case");
}

constexpr std::array kCases{
    harness::make_case<&notice_for_long_case_only_with_several_workers>(
        "runner_notice_for_long_case_only_with_several_workers"),
    harness::make_case<&nothing_of_one_case_reaches_the_next>(
        "runner_nothing_of_one_case_reaches_the_next"),
    harness::make_case<&threads_of_the_process_are_not_the_case_s>(
        "runner_threads_of_the_process_are_not_the_case_s"),
};

}  // namespace

// Lies outside the unnamed namespace so that other source files can link to it. The span refers to
// a static array and stays valid for the whole program.
std::span<const harness::CaseDescriptor> runner_cases() { return kCases; }
