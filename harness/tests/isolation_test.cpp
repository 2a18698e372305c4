// Runs of the process-ending demo in the isolated mode (VOR_TEST_ISOLATE=1):
// every case runs in a worker process that the run owns, so a case that
// crashes, exits, execs, stops or hangs fails alone, with what it printed
// and what ended it, and the run goes on to a complete report written by the
// process the user started.

#include <expat.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_process.hpp"
#include "testkit/child_process.hpp"
#include "testkit/scratch_folder.hpp"

namespace {

const std::map<std::string, std::string> kIsolated{{"VOR_TEST_ISOLATE", "1"}};
const std::map<std::string, std::string> kIsolatedUnstable{
    {"VOR_TEST_ISOLATE", "1"}, {"VOR_UNSTABLE", "1"}};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The failure block of `name` in a pretty report: from its heading to the
// next block or the list of names.
std::string block_of(const std::string& report, const std::string& name) {
  const std::string heading = "---- " + name + " stdout ----\n";
  const auto begin = report.find(heading);
  if (begin == std::string::npos) return {};
  auto end = report.find("\n---- ", begin + heading.size());
  end = std::min(end, report.find("\nfailures:\n", begin));
  return report.substr(begin, end == std::string::npos ? end : end - begin);
}

struct LoneEnd {
  const char* name;
  //! What follows "note: the process running it ".
  const char* note;
  //! Text the case's block must hold: what it printed, what ended it.
  const char* evidence;
};

class LoneEndTest : public testing::TestWithParam<LoneEnd> {};

// Whatever ends a worker process, its case fails alone, the cases after it
// pass on a fresh worker, and the report is complete: with one worker and
// with several.
TEST_P(LoneEndTest, FailsOnlyThatCaseWithItsEvidence) {
  const LoneEnd& end = GetParam();
  for (const char* threads : {"1", "3"}) {
    const DemoRun run =
        run_demo({"--test-threads", threads, "--exact", end.name,
                  "passes_quickly", "writes_characters_one_at_a_time"},
                 {kIsolated, std::nullopt});
    SCOPED_TRACE(std::string(end.name) + " with " + threads + " workers");
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(has(run.out, std::string("test ") + end.name + " ... FAILED"))
        << run.out;
    EXPECT_TRUE(has(run.out, "test passes_quickly ... ok")) << run.out;
    EXPECT_TRUE(has(run.out, "test writes_characters_one_at_a_time ... ok"))
        << run.out;
    EXPECT_TRUE(has(run.out, "test result: FAILED. 2 passed; 1 failed;"))
        << run.out;
    const std::string block = block_of(run.out, end.name);
    EXPECT_TRUE(
        has(block, std::string("note: the process running it ") + end.note))
        << run.out;
    EXPECT_TRUE(has(block, end.evidence)) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Isolated, LoneEndTest,
    testing::Values(
        LoneEnd{"asserts_after_printing", "exited with status 101",
                "before the assertion\n"},
        LoneEnd{"asserts_after_printing", "exited with status 101",
                "Assertion `answer == 42 && \"the probe's assertion\"' "
                "failed."},
        LoneEnd{"calls_abort", "exited with status 101",
                "error: test calls_abort failed: it died of signal SIGABRT; "
                "its process ends here\n"},
        LoneEnd{"calls_exit", "exited with status 101",
                "error: test calls_exit failed: it called std::exit(0)"},
        LoneEnd{"calls_exit_group", "exited with status 0",
                "before exit_group\n"},
        LoneEnd{"calls_quick_exit", "exited with status 101",
                "it called std::quick_exit"},
        LoneEnd{"calls_terminate", "exited with status 101",
                "it called std::terminate"},
        LoneEnd{"calls_underscore_exit", "exited with status 0",
                "before _exit\nand by printf\n"},
        LoneEnd{"dies_of_sigbus", "exited with status 101",
                "it died of signal SIGBUS"},
        LoneEnd{"dies_of_sigsegv", "exited with status 101",
                "before the signal\n"},
        LoneEnd{"execs_true", "exited with status 0", "before exec\n"},
        LoneEnd{"fails_in_a_destructor", "exited with status 101",
                "before the destructor\n\nerror: test fails_in_a_destructor "
                "failed: it called std::terminate after a failed check "
                "(checked in a destructor)"},
        LoneEnd{"kills_itself", "was killed by signal SIGKILL",
                "before SIGKILL\n"},
        LoneEnd{"throws_past_noexcept", "exited with status 101",
                "(std::runtime_error: thrown past noexcept)"},
        LoneEnd{"writes_a_report_then_exits", "exited with status 1",
                "before the report\n==4242==ERROR: AddressSanitizer: a report "
                "the probe writes\n"}),
    [](const auto& row) {
      return std::string(row.param.name) + "_" + std::to_string(row.index);
    });

// AddressSanitizer's own report of a case reaches that case's block.
TEST(Isolated, SanitizerReportLandsInTheCase) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
  const DemoRun run = run_demo(
      {"--test-threads", "2", "--exact", "uses_freed_memory", "passes_quickly"},
      {kIsolated, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "test result: FAILED. 1 passed; 1 failed;"))
      << run.out;
  EXPECT_TRUE(has(block_of(run.out, "uses_freed_memory"),
                  "ERROR: AddressSanitizer: heap-use-after-free"))
      << run.out;
}

const std::vector<std::string> kRawAndStreamTexts{
    "via write(1)\n", "via write(2)\n", "via std::cout\n", "via printf 7\n",
    "via fprintf stderr\n"};

// Raw writes to descriptors 1 and 2 are the case's own, with any number of
// workers: each text once, in its case's block.
TEST(Isolated, DescriptorWritesLandInTheirCaseUnderManyWorkers) {
  const DemoRun run =
      run_demo({"--test-threads", "4", "--exact", "prints_to_descriptors",
                "prints_through_streams_and_stdio", "passes_quickly",
                "writes_characters_one_at_a_time"},
               {kIsolated, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  const std::string raw = block_of(run.out, "prints_to_descriptors");
  const std::string streams =
      block_of(run.out, "prints_through_streams_and_stdio");
  for (const std::string& text : kRawAndStreamTexts) {
    EXPECT_EQ(occurrences(run.out, text), 1u) << text << " in\n" << run.out;
    const bool is_raw = text.starts_with("via write");
    EXPECT_TRUE(has(is_raw ? raw : streams, text)) << text << "\n" << run.out;
  }
}

// Without capture the cases write to the console themselves.
TEST(Isolated, NoCaptureLetsTheCaseWriteToTheConsole) {
  const DemoRun run =
      run_demo({"--no-capture", "--test-threads", "1", "--exact",
                "writes_characters_one_at_a_time", "prints_to_descriptors"},
               {kIsolated, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "a\n42\n")) << run.out;
  EXPECT_TRUE(has(run.out, "via write(1)\n")) << run.out;
  EXPECT_TRUE(has(run.err, "via write(2)\n")) << run.err;
}

// --case-timeout ends just the case past it, stopped or not; the run does
// not wait the case out (it would sleep 20 s) and goes on.
TEST(Isolated, CaseTimeoutEndsJustThatCase) {
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(std::string(threads) + " workers");
    const auto started = std::chrono::steady_clock::now();
    const DemoRun run = run_demo(
        {"-Z", "unstable-options", "--case-timeout", "1", "--test-threads",
         threads, "--exact", "sleeps_past_any_limit", "stops_itself",
         "passes_quickly", "writes_characters_one_at_a_time"},
        {kIsolatedUnstable, std::nullopt});
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(15));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(has(run.out, "test result: FAILED. 2 passed; 2 failed;"))
        << run.out;
    const std::string note =
        "note: timed out after 1 s, and the process running it was killed\n";
    EXPECT_TRUE(has(block_of(run.out, "sleeps_past_any_limit"), note))
        << run.out;
    const std::string stopped = block_of(run.out, "stops_itself");
    EXPECT_TRUE(has(stopped, note)) << run.out;
    EXPECT_TRUE(has(stopped, "before SIGSTOP\n")) << run.out;
  }
}

// A passing case that leaves a thread behind, which ends the process later,
// is not allowed to take the next case down with it.
TEST(Isolated, ThreadLeftBehindIsNotBlamedOnTheNextCase) {
  const DemoRun run =
      run_demo({"--test-threads", "1", "--exact", "exits_from_a_late_thread",
                "sleeps_one_second"},
               {kIsolated, std::nullopt});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(has(run.out, "test sleeps_one_second ... ok")) << run.out;
  EXPECT_TRUE(has(run.out, "test result: ok. 2 passed; 0 failed;")) << run.out;
}

// Every case of the demo at once, in the machine-read formats: every event
// reaches the report whole, each case ends once, and the counts add up.
TEST(Isolated, JsonReportOfEveryCaseIsComplete) {
  const DemoRun run = run_demo({"-Z", "unstable-options", "--case-timeout", "2",
                                "--format", "json", "--test-threads", "2"},
                               {kIsolatedUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::string line;
  std::map<std::string, int> started;
  std::map<std::string, int> ended;
  nlohmann::json summary;
  while (std::getline(lines, line)) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << line << "\nin\n" << run.out;
    if (event.value("type", "") == "suite" &&
        event.value("event", "") != "started") {
      summary = event;
    }
    if (event.value("type", "") != "test") continue;
    const std::string name = event.value("name", "");
    if (event.value("event", "") == "started") {
      ++started[name];
    } else {
      ++ended[name];
    }
  }
  EXPECT_EQ(started.size(), ended.size());
  for (const auto& [name, count] : ended) {
    EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(started[name], 1) << name;
  }
  ASSERT_FALSE(summary.is_null()) << run.out;
  EXPECT_EQ(summary.value("passed", 0) + summary.value("failed", 0) +
                summary.value("ignored", 0),
            static_cast<int>(ended.size()))
      << summary.dump();
  EXPECT_EQ(summary.value("event", ""), "failed");
}

TEST(Isolated, TerseReportOfEveryCaseCountsThemAll) {
  const DemoRun run = run_demo({"-Z", "unstable-options", "--case-timeout", "2",
                                "--format", "terse", "--test-threads", "2"},
                               {kIsolatedUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  unsigned passed = 0;
  unsigned failed = 0;
  unsigned ignored = 0;
  const auto summary = run.out.find("test result: FAILED. ");
  ASSERT_NE(summary, std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + summary,
                        "test result: FAILED. %u passed; %u failed; %u "
                        "ignored;",
                        &passed, &failed, &ignored),
            3)
      << run.out;
  EXPECT_EQ(passed + failed + ignored, 28u) << run.out;
}

TEST(Isolated, JunitReportOfEveryCaseIsWellFormed) {
  const DemoRun run = run_demo({"-Z", "unstable-options", "--case-timeout", "2",
                                "--format", "junit", "--test-threads", "2"},
                               {kIsolatedUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const auto status =
      XML_Parse(parser, run.out.data(), static_cast<int>(run.out.size()), 1);
  EXPECT_EQ(status, XML_STATUS_OK)
      << XML_ErrorString(XML_GetErrorCode(parser)) << "\n"
      << run.out;
  XML_ParserFree(parser);
  EXPECT_EQ(occurrences(run.out, "<testcase "), 28u) << run.out;
}

// The "test ..." lines of a pretty report: each case's verdict and the
// summary's counts, without its time.
std::vector<std::string> verdicts(const std::string& report) {
  std::istringstream lines(report);
  std::string line;
  std::vector<std::string> kept;
  while (std::getline(lines, line)) {
    if (line.starts_with("test "))
      kept.push_back(line.substr(0, line.find("; finished in")));
  }
  return kept;
}

// The verdict on each case that misbehaves inside its process (catches its
// own failure, forks, leaves the streams broken, overflows its stack, ...)
// is the same in a worker process as in the default run, with one worker.
TEST(Isolated, MisbehavingCasesGetTheirInProcessVerdicts) {
  const std::vector<std::string> args{"--test-threads", "1", "--skip",
                                      "sleeps_past_any_limit"};
  const DemoRun in_process =
      run_harness_program(HARNESS_MISBEHAVING_DEMO_PATH, args);
  const DemoRun isolated = run_harness_program(HARNESS_MISBEHAVING_DEMO_PATH,
                                               args, {kIsolated, std::nullopt});
  EXPECT_EQ(isolated.status, in_process.status);
  ASSERT_GT(verdicts(in_process.out).size(), 20u) << in_process.out;
  EXPECT_EQ(verdicts(isolated.out), verdicts(in_process.out));
}

// The same for the plain demo's quick cases, which a worker process takes
// in growing batches with the ignored ones among them: each is reported
// once, in its place, with its verdict.
TEST(Isolated, BatchedCasesGetTheirInProcessVerdicts) {
  const std::vector<std::string> args{"--test-threads", "1"};
  const DemoRun in_process = run_harness_program(HARNESS_PLAIN_DEMO_PATH, args);
  const DemoRun isolated = run_harness_program(HARNESS_PLAIN_DEMO_PATH, args,
                                               {kIsolated, std::nullopt});
  EXPECT_EQ(isolated.status, in_process.status);
  ASSERT_EQ(verdicts(in_process.out).size(), 20u) << in_process.out;
  EXPECT_EQ(verdicts(isolated.out), verdicts(in_process.out));
}

// Without pidfd_open (Linux before 5.3, valgrind), a worker's end is still
// seen while a child it left holds its pipes: the run does not wait for
// that child (twenty seconds), and the outcomes are those of any run. (No
// time limit here: under ThreadSanitizer a process takes a second to exit.)
TEST(Isolated, WorkersAreWatchedWithoutPidfd) {
  const auto started = std::chrono::steady_clock::now();
  const DemoRun run = run_harness_program(
      WITHOUT_PIDFD_EXEC_PATH,
      {HARNESS_DEMO_PATH, "--test-threads", "2", "--exact",
       "aborts_leaving_a_child", "calls_exit", "passes_quickly"},
      {kIsolated, std::nullopt});
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(10));
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(has(run.out, "test result: FAILED. 1 passed; 2 failed;"))
      << run.out;
  const std::string aborted = block_of(run.out, "aborts_leaving_a_child");
  EXPECT_TRUE(has(aborted, "it died of signal SIGABRT")) << run.out;
  for (const char* name : {"aborts_leaving_a_child", "calls_exit"}) {
    EXPECT_TRUE(has(block_of(run.out, name),
                    "note: the process running it exited with status 101"))
        << run.out;
  }
}

// SIGTERM to the process the user started ends it, and its workers with it:
// none is left running the case.
TEST(Isolated, SigtermEndsTheRunAndItsWorkers) {
  const testkit::ScratchFolder folder("harness_isolated");
  RecordingRun run = start_recording_case(folder.path() / "pids", kIsolated);
  const long worker = run.runner;
  const long supervisor = run.parent;
  testkit::StartedChild& child = run.child;
  ASSERT_NE(supervisor, 0) << "the case never recorded its process ids";
  ASSERT_NE(worker, supervisor) << "the case ran in the process started";
  ASSERT_EQ(::kill(static_cast<pid_t>(supervisor), SIGTERM), 0);
  const testkit::CapturedOutput output = child.wait();
  EXPECT_EQ(output.status.signal(), SIGTERM) << output.stderr_bytes;
  // The worker's end follows its parent's asynchronously.
  bool gone = false;
  const auto wait_until =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gone && std::chrono::steady_clock::now() < wait_until) {
    gone = ::kill(static_cast<pid_t>(worker), 0) == -1 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "worker " << worker << " still runs";
}

TEST(Isolated, UnknownSettingIsRefused) {
  const DemoRun run = run_demo({"passes_quickly"},
                               {{{"VOR_TEST_ISOLATE", "yes"}}, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "error: VOR_TEST_ISOLATE must be 0 or 1, not \"yes\"\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
