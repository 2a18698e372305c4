// How a run goes: shuffled order and its seed, fail-fast, worker threads and
// per-case capture, backtraces, and a report that cannot be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

// Starts the demo with different options and variables and reads from its output, error stream and
// exit status how the run was carried out. Tests that depend on order use one worker, so that the
// report lists cases in the order they ran; the tests of workers and capture use several and check
// content instead of order. Options that are still experimental go through run_unstable, which
// adds the arguments that unlock them, while the others call run_demo directly. The expected
// totals rest on the demo's 19 cases: 6 pass, 11 fail and 2 are ignored.
const std::map<std::string, std::string> kUnstable{{"VOR_UNSTABLE", "1"}};

// Takes the arguments by value, so a caller can reuse its vector. An env that is passed in
// replaces the default instead of adding to it, so it has to contain VOR_UNSTABLE itself.
DemoRun run_unstable(std::vector<std::string> args,
                     std::map<std::string, std::string> env = kUnstable) {
  args.insert(args.begin(), {"-Z", "unstable-options"});
  return run_demo(args, {std::move(env), std::nullopt});
}

// Works on its own copy, which lets a test compare an order with its sorted form.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Shuffle, SameSeedGivesSameOrderAndNamesTheSeed) {
  const std::vector<std::string> args{"--shuffle-seed", "12345",
                                      "--test-threads", "1"};
  const DemoRun first = run_unstable(args);
  const DemoRun second = run_unstable(args);
  const auto order = reported_cases(first.out);
  EXPECT_EQ(order.size(), 19u);
  EXPECT_EQ(order, reported_cases(second.out));
  // Two runs that never shuffled would also agree with each other, so the order must differ from
  // name order as well.
  EXPECT_NE(order, sorted(order)) << "a shuffled order of 19 cases";
  EXPECT_NE(first.out.find("running 19 tests (shuffle seed: 12345)\n"),
            std::string::npos)
      << first.out;

  // The variable gives the same order as the option.
  auto env = kUnstable;
  // No seed option is passed in this run, so the order can only come from the variable.
  env["VOR_TEST_SHUFFLE_SEED"] = "12345";
  const DemoRun from_variable = run_unstable({"--test-threads", "1"}, env);
  EXPECT_EQ(reported_cases(from_variable.out), order);
}

TEST(Shuffle, PrintedSeedRepeatsTheRun) {
  const DemoRun shuffled = run_unstable({"--shuffle", "--test-threads=1"});
  std::smatch seed;
  // The match holds iterators into shuffled.out, so that string must stay alive and unchanged
  // while seed is used.
  ASSERT_TRUE(std::regex_search(shuffled.out, seed,
                                std::regex("\\(shuffle seed: ([0-9]+)\\)")))
      << shuffled.out;
  const DemoRun repeated =
      run_unstable({"--shuffle-seed", seed[1], "--test-threads=1"});
  EXPECT_EQ(reported_cases(repeated.out), reported_cases(shuffled.out));
}

// The run gets neither -Z unstable-options nor VOR_UNSTABLE, and the variable must then have no
// effect on the report.
TEST(Shuffle, VariableNeedsExperimentalOptions) {
  const DemoRun run = run_demo({"--test-threads=1", "passes"},
                               {{{"VOR_TEST_SHUFFLE", "1"}}, std::nullopt});
  EXPECT_EQ(run.out.find("shuffle seed"), std::string::npos) << run.out;
}

TEST(FailFast, StartsNoCaseAfterTheFirstFailure) {
  // With more workers, other cases could already be running when the first one fails, and the list
  // below would vary.
  const DemoRun run = run_unstable({"--fail-fast", "--test-threads=1"});
  EXPECT_EQ(run.status, 101);
  // expected_failure_passes is the first case to fail in name order.
  EXPECT_EQ(reported_cases(run.out),
            (std::vector<std::string>{"expected_failure_any_fails",
                                      "expected_failure_passes"}));
  // The two ignored cases come later in name order, so they are neither reached nor counted.
  EXPECT_NE(run.out.find("1 passed; 1 failed; 0 ignored"), std::string::npos)
      << run.out;
}

TEST(Workers, ManyThreadsReportEveryCaseOnce) {
  // 2 and 7 make workers share the 19 cases; 64 leaves more workers than cases.
  for (const std::string threads : {"2", "7", "64"}) {
    const DemoRun run = run_demo({"--test-threads", threads});
    EXPECT_EQ(run.status, 101);
    const auto names = reported_cases(run.out);
    EXPECT_EQ(names.size(), 19u) << run.out;
    // 19 names in the list and 19 in the set together mean that no case was reported twice and
    // none was left out.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 19u);
    EXPECT_NE(run.out.find("6 passed; 11 failed; 2 ignored; 0 measured; 0 "
                           "filtered out"),
              std::string::npos)
        << run.out;
  }
}

TEST(Workers, ThreadCountVariableIsUsed) {
  const DemoRun run =
      run_demo({"passes_quietly"}, {{{"VOR_TEST_THREADS", "3"}}, std::nullopt});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(reported_cases(run.out),
            std::vector<std::string>{"passes_quietly"});
}

// Each case's block holds its own output and nothing of any other case, and
// names the worker thread that ran it, not the main thread.
TEST(Capture, EachCaseKeepsItsOwnOutputAcrossThreads) {
  const DemoRun run = run_demo({"--test-threads=4", "--show-output"});
  // Cuts one case's block out of the report, heading included. It returns an empty string when the
  // case has no block, which the last check of this test relies on.
  const auto section = [&](const std::string& name) {
    const std::string head = "---- " + name + " stdout ----\n";
    const auto start = run.out.find(head);
    if (start == std::string::npos) return std::string();
    auto end = run.out.size();
    // A section ends with its own line break: before the next section, or
    // before the empty line that opens the list of names.
    for (const char* next :
         {"\n---- ", "\n\nsuccesses:\n", "\n\nfailures:\n"}) {
      // find returns npos, the largest value, when a marker is absent, so min keeps the earlier
      // end. The search begins behind the heading, and the nearest of the three markers wins.
      end = std::min(end, run.out.find(next, start + head.size()));
    }
    return run.out.substr(start, end - start);
  };
  const std::string printer = section("passes_and_prints_to_both_streams");
  EXPECT_EQ(printer,
            "---- passes_and_prints_to_both_streams stdout ----\n"
            "to standard output\nto standard error\n");
  const std::string failing = section("fails_with_own_message");
  // The expected text stops at the parenthesis because what follows it can differ between runs.
  EXPECT_NE(failing.find("printed before the failure\n\nthread "
                         "'fails_with_own_message' ("),
            std::string::npos)
      << failing;
  EXPECT_EQ(failing.find("to standard"), std::string::npos);
  // Linux keeps at most 15 bytes of a thread name, so prints_its_thread_name appears as
  // prints_its_thre.
  EXPECT_NE(
      section("prints_its_thread_name").find("thread name: prints_its_thre\n"),
      std::string::npos);
  // A passing case that printed nothing gets no block, even with --show-output.
  EXPECT_EQ(section("passes_quietly"), "");
}

TEST(Capture, VariableTurnsCaptureOff) {
  const DemoRun run = run_demo({"--test-threads=1", "passes_and_prints"},
                               {{{"VOR_TEST_NOCAPTURE", "1"}}, std::nullopt});
  // Without capture the text goes straight to standard output and lands between the "... " of the
  // case's line and its result.
  EXPECT_NE(run.out.find("... to standard output\nok\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "to standard error\n");

  const DemoRun captured =
      run_demo({"--test-threads=1", "passes_and_prints"},
               {{{"VOR_TEST_NOCAPTURE", "0"}}, std::nullopt});
  // The value "0" leaves capture on, so being set is not enough to turn it off.
  EXPECT_EQ(captured.err, "");
  EXPECT_EQ(captured.out.find("to standard output"), std::string::npos);
}

TEST(FailureReport, BacktraceNamesTheFailingFunction) {
  const DemoRun run = run_demo({"--exact", "fails_with_own_message"},
                               {{{"VOR_BACKTRACE", "1"}}, std::nullopt});
  EXPECT_EQ(run.status, 101);
  // This position is the start of the later searches. The case's name also appears earlier in the
  // report, and finding it there would prove nothing about the backtrace.
  const auto trace =
      run.out.find("expected one row, found 2\nstack backtrace:\n");
  ASSERT_NE(trace, std::string::npos) << run.out;
  // A symbolised frame of the case body: the function itself, or, where the
  // optimiser inlined it, the adapter instantiated for it.
  EXPECT_NE(run.out.find("fails_with_own_message", trace), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("harness::fail(", trace), std::string::npos)
      << run.out;
  // The hint is only of use when no backtrace was printed; the second run, with the value 0, must
  // show it.
  EXPECT_EQ(run.out.find("note: run with `VOR_BACKTRACE=1`"),
            std::string::npos);

  const DemoRun off = run_demo({"--exact", "fails_with_own_message"},
                               {{{"VOR_BACKTRACE", "0"}}, std::nullopt});
  EXPECT_NE(off.out.find("note: run with `VOR_BACKTRACE=1` environment "
                         "variable to display a backtrace\n"),
            std::string::npos);
}

TEST(ReportOutput, WriteErrorEndsTheRunWithStatus101) {
  const DemoRun list = run_demo({"--list"}, {{}, "/dev/full"});
  EXPECT_EQ(list.status, 101);
  EXPECT_EQ(list.err,
            "error: io error when listing tests: No space left on device "
            "(os error 28)\n");
  const DemoRun report = run_demo({"passes_quietly"}, {{}, "/dev/full"});
  EXPECT_EQ(report.status, 101);
  EXPECT_EQ(report.err,
            "error: io error when listing tests: No space left on device "
            "(os error 28)\n");
}

struct ClosedPipe {
  const char* name;
  std::vector<std::string> args;
  //! What the error says was being written.
  const char* writing;
};

class ClosedPipeTest : public testing::TestWithParam<ClosedPipe> {};

// `program | head` once head has gone: the run ends with 101 and says what
// it was writing, whatever path wrote it.
TEST_P(ClosedPipeTest, ErrorNamesWhatWasBeingWritten) {
  const ClosedPipe& row = GetParam();
  std::vector<std::string> args{HARNESS_DEMO_PATH, "-Z", "unstable-options"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const DemoRun run = run_harness_program(CLOSED_STDOUT_EXEC_PATH, args,
                                          {kUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, std::string("error: io error when ") + row.writing +
                         ": Broken pipe (os error 32)\n");
}

INSTANTIATE_TEST_SUITE_P(
    ReportOutput, ClosedPipeTest,
    testing::Values(
        ClosedPipe{"help", {"--help"}, "writing the usage text"},
        ClosedPipe{"list", {"--list"}, "listing tests"},
        ClosedPipe{"list_terse", {"--list", "-q"}, "listing tests"},
        ClosedPipe{"pretty_one_worker",
                   {"--test-threads", "1", "passes_quietly"},
                   "listing tests"},
        ClosedPipe{"pretty_two_workers",
                   {"--test-threads", "2", "passes_quietly"},
                   "listing tests"},
        ClosedPipe{"terse", {"-q", "passes_quietly"}, "listing tests"},
        ClosedPipe{"json",
                   {"--format", "json", "--test-threads", "2", "passes_"},
                   "listing tests"},
        ClosedPipe{"junit", {"--format", "junit", "passes_"}, "listing tests"},
        ClosedPipe{
            "no_capture", {"--no-capture", "passes_quietly"}, "listing tests"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReportOutput, HelpGoesToStandardOutput) {
  const DemoRun run = run_demo({"--list", "-h"});
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(run.out.rfind("Usage: " + std::string(HARNESS_DEMO_PATH) +
                              " [OPTIONS] [FILTERS...]\n",
                          0),
            0u);
  EXPECT_EQ(run.err, "");
}

}  // namespace
