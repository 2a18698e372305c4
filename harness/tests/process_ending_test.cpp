// Runs of the process-ending demo: cases that end the whole process (exit,
// crash, exec, stop, a thread left behind), print past the case streams,
// write to descriptors 1 and 2 or never finish, and reports that cannot be
// written. Each run checks how the process ended and what reached the
// console.

#include <expat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_process.hpp"
#include "testkit/child_process.hpp"
#include "testkit/scratch_folder.hpp"

namespace {

const std::map<std::string, std::string> kUnstable{{"VOR_UNSTABLE", "1"}};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct FatalEnd {
  const char* name;
  const char* what;
};

class FatalEndTest : public testing::TestWithParam<FatalEnd> {};

// Whatever ends the process, the run ends with 101 and says which case ended
// it and how, with one worker or several; with one, the case after it
// still runs.
TEST_P(FatalEndTest, FailsTheRunNamingTheCase) {
  const FatalEnd& end = GetParam();
  for (const char* threads : {"1", "3"}) {
    const DemoRun run = run_demo(
        {"--test-threads", threads, "--exact", end.name, "passes_quickly"});
    EXPECT_EQ(run.status, 101) << end.name << " with " << threads;
    EXPECT_NE(
        run.err.find(std::string("error: test ") + end.name + " failed: it " +
                     end.what + "; its process ends here\n"),
        std::string::npos)
        << run.err;
    // With several workers the other case may be running too, and fail
    // with it.
    if (std::string_view(threads) == "1") {
      EXPECT_TRUE(has(run.out, "test result: FAILED. 1 passed; 1 failed;"))
          << run.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FatalEndTest,
    testing::Values(FatalEnd{"calls_exit", "called std::exit(0)"},
                    FatalEnd{"calls_quick_exit", "called std::quick_exit"},
                    FatalEnd{"calls_abort", "died of signal SIGABRT"},
                    FatalEnd{"calls_terminate", "called std::terminate"},
                    FatalEnd{"dies_of_sigbus", "died of signal SIGBUS"},
                    FatalEnd{"dies_of_sigfpe", "died of signal SIGFPE"},
                    FatalEnd{"dies_of_sigill", "died of signal SIGILL"},
                    FatalEnd{"dies_of_sigsegv", "died of signal SIGSEGV"},
                    FatalEnd{"fails_in_a_destructor",
                             "called std::terminate after a failed check "
                             "(checked in a destructor)"}),
    [](const auto& row) { return std::string(row.param.name); });

const std::vector<std::string> kStreamTexts{
    "via std::cout\n",      "via std::cerr\n",
    "via std::clog\n",      "c42\n",
    "via printf 7\n",       "via puts\n",
    "via fprintf stdout\n", "via fprintf stderr\n"};

// Every case runs at once on its own worker; what each prints by C++ or C
// streams lands in its own block, once, and nowhere else.
TEST(Capture, StreamsAndStdioLandInTheCaseUnderManyWorkers) {
  const DemoRun run =
      run_demo({"--test-threads", "4", "prints_through_streams_and_stdio",
                "passes_quickly", "writes_characters_one_at_a_time"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  const auto block =
      run.out.find("---- prints_through_streams_and_stdio stdout ----\n");
  ASSERT_NE(block, std::string::npos) << run.out;
  for (const auto& text : kStreamTexts) {
    EXPECT_EQ(occurrences(run.out, text), 1u) << text << " in\n" << run.out;
    EXPECT_GT(run.out.find(text), block) << text << " in\n" << run.out;
  }
}

TEST(Capture, JsonReportStaysParseableAndCarriesTheOutput) {
  const DemoRun run =
      run_demo({"-Z", "unstable-options", "--format", "json", "--test-threads",
                "3", "prints_through_streams_and_stdio", "passes_quickly"},
               {kUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::string line;
  std::string captured;
  while (std::getline(lines, line)) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << line << "\nin\n" << run.out;
    if (event.value("type", "") == "test" &&
        event.value("event", "") == "failed") {
      captured = event.value("stdout", "");
    }
  }
  for (const auto& text : kStreamTexts) {
    EXPECT_NE(captured.find(text), std::string::npos) << text;
  }
}

TEST(Capture, JunitReportStaysWellFormed) {
  const DemoRun run =
      run_demo({"-Z", "unstable-options", "--format", "junit", "--test-threads",
                "3", "prints_through_streams_and_stdio", "passes_quickly"},
               {kUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const auto status =
      XML_Parse(parser, run.out.data(), static_cast<int>(run.out.size()), 1);
  XML_ParserFree(parser);
  EXPECT_EQ(status, XML_STATUS_OK) << run.out;
}

// Descriptors are the process's, so they are captured with one worker.
TEST(Capture, DescriptorWritesLandInTheCaseWithOneWorker) {
  const DemoRun run =
      run_demo({"--test-threads", "1", "--exact", "prints_to_descriptors"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("---- prints_to_descriptors stdout ----\n"
                         "via write(1)\nvia write(2)\n\nthread "),
            std::string::npos)
      << run.out;
}

// The characters a case writes one by one are the path std::endl, a single
// character and a number take.
TEST(NoCapture, SingleCharactersReachTheConsole) {
  const DemoRun run = run_demo({"--no-capture", "--test-threads", "1",
                                "--exact", "writes_characters_one_at_a_time"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(
      run.out.find("test writes_characters_one_at_a_time ... a\n42\nok\n"),
      std::string::npos)
      << run.out;
}

struct TimeoutFormat {
  const char* format;
  const char* shows;
};

class CaseTimeoutTest : public testing::TestWithParam<TimeoutFormat> {};

TEST_P(CaseTimeoutTest, FailsTheCaseWithoutWaitingForIt) {
  const auto started = std::chrono::steady_clock::now();
  const DemoRun run =
      run_demo({"-Z", "unstable-options", "--case-timeout", "1",
                "--test-threads", "1", "--format", GetParam().format,
                "passes_quickly", "sleeps_past_any_limit"},
               {kUnstable, std::nullopt});
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(10));
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.out.find(GetParam().shows), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("timed out after 1 s"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, CaseTimeoutTest,
    testing::Values(
        TimeoutFormat{"pretty", "test sleeps_past_any_limit ... FAILED\n"},
        TimeoutFormat{"terse", "sleeps_past_any_limit --- FAILED\n"},
        TimeoutFormat{"json",
                      R"("name":"sleeps_past_any_limit","event":"failed")"},
        TimeoutFormat{"junit", R"(name="sleeps_past_any_limit")"}),
    [](const auto& row) { return std::string(row.param.format); });

// Every report, the usage text included, fails loudly on a full device.
TEST(ReportOutput, FullDeviceEndsEveryReportWithTheIoError) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"},
           {"-q", "passes_quickly"},
           {"-Z", "unstable-options", "--format", "json", "passes_quickly"},
           {"-Z", "unstable-options", "--format", "junit", "passes_quickly"}}) {
    const DemoRun run = run_demo(args, {kUnstable, "/dev/full"});
    EXPECT_EQ(run.status, 101) << args.front();
    const std::string writing =
        args.front() == "--help" ? "writing the usage text" : "listing tests";
    EXPECT_EQ(run.err, "error: io error when " + writing +
                           ": No space left on device (os error 28)\n")
        << args.front();
  }
}

TEST(Listing, TerseListsNamesThenTheCount) {
  for (const char* terse : {"-q", "--format=terse"}) {
    const DemoRun run = run_demo({"--list", terse, "calls_"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "calls_abort: test\ncalls_exit: test\ncalls_exit_group: test\n"
              "calls_quick_exit: test\ncalls_terminate: test\n"
              "calls_underscore_exit: test\n\n6 tests, 0 benchmarks\n");
  }
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's exit and _exit wait a second (atexit_sleep_ms) and end
// with a status of its own (66) when they find threads still running.
constexpr bool kThreadSanitizer = true;
const std::map<std::string, std::string> kPromptExit{
    {"TSAN_OPTIONS", "atexit_sleep_ms=0"}};
#else
constexpr bool kThreadSanitizer = false;
const std::map<std::string, std::string> kPromptExit;
#endif

// Whether `text` holds `before` + "exited with status " + `code` + `after`;
// under ThreadSanitizer any status will do.
bool has_exit(const std::string& text, const std::string& before, int code,
              const std::string& after) {
  const std::string lead = before + "exited with status ";
  for (auto at = text.find(lead); at != std::string::npos;
       at = text.find(lead, at + 1)) {
    const std::size_t digits = at + lead.size();
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits) continue;
    if (!kThreadSanitizer &&
        text.compare(digits, end - digits, std::to_string(code)) != 0) {
      continue;
    }
    if (text.compare(end, after.size(), after) == 0) return true;
  }
  return false;
}

struct EarlyEnd {
  const char* name;
  //! The status it exits with, or -1 when a signal ends it (`signal`).
  int code;
  const char* signal;
};

class EarlyEndTest : public testing::TestWithParam<EarlyEnd> {};

// No handler runs in a process that ends this way, and nothing unwinds; the
// supervisor still fails the case that was running and names it, with one
// worker or several; with one, the case after it runs in a fresh process.
TEST_P(EarlyEndTest, FailsTheRunNamingTheCase) {
  const EarlyEnd& end = GetParam();
  for (const char* threads : {"1", "3"}) {
    const DemoRun run = run_demo(
        {"--test-threads", threads, "--exact", end.name, "passes_quickly"});
    EXPECT_EQ(run.status, 101) << end.name << " with " << threads;
    const std::string before = std::string("error: test ") + end.name +
                               " failed: the process running it ";
    const std::string after = "; the run goes on without it\n";
    if (end.code >= 0) {
      EXPECT_TRUE(has_exit(run.err, before, end.code, after)) << run.err;
    } else {
      EXPECT_TRUE(
          has(run.err, before + "was killed by signal " + end.signal + after))
          << run.err;
    }
    // With several workers the other case may be running too, and fail
    // with it.
    if (std::string_view(threads) == "1") {
      EXPECT_TRUE(has(run.out, "test result: FAILED. 1 passed; 1 failed;"))
          << run.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ProcessEnding, EarlyEndTest,
    testing::Values(EarlyEnd{"calls_underscore_exit", 0, ""},
                    EarlyEnd{"calls_exit_group", 0, ""},
                    EarlyEnd{"execs_true", 0, ""},
                    EarlyEnd{"kills_itself", -1, "SIGKILL"},
                    EarlyEnd{"writes_a_report_then_exits", 1, ""}),
    [](const auto& row) { return std::string(row.param.name); });

struct Evidence {
  const char* name;
  const char* threads;
  std::vector<std::string> shown;
};

class CrashEvidenceTest : public testing::TestWithParam<Evidence> {};

// What a case printed before it ended the process lands in its block of the
// report; the crash's own text reaches standard error with the case named.
TEST_P(CrashEvidenceTest, ShowsWhatTheCasePrintedAndWhatEndedIt) {
  const Evidence& evidence = GetParam();
  const DemoRun run =
      run_demo({"--test-threads", evidence.threads, "--exact", evidence.name});
  EXPECT_EQ(run.status, 101);
  const std::string both = run.out + run.err;
  for (const std::string& text : evidence.shown) {
    EXPECT_TRUE(has(both, text)) << text << "\nnot in\n" << both;
  }
}

const std::string kAssertion =
    "Assertion `answer == 42 && \"the probe's assertion\"' failed.";
const std::string kTerminate =
    "error: test throws_past_noexcept failed: it called std::terminate with "
    "an exception in flight (std::runtime_error: thrown past noexcept); its "
    "process ends here\n";
const std::string kWrittenReport =
    "==4242==ERROR: AddressSanitizer: a report the probe writes\n";

INSTANTIATE_TEST_SUITE_P(
    ProcessEnding, CrashEvidenceTest,
    testing::Values(
        Evidence{"asserts_after_printing",
                 "1",
                 {"error: test asserts_after_printing failed: it died of "
                  "signal SIGABRT",
                  "---- asserts_after_printing stdout ----\n"
                  "before the assertion\n",
                  kAssertion}},
        Evidence{"asserts_after_printing",
                 "3",
                 {"---- asserts_after_printing stdout ----\n"
                  "before the assertion\n",
                  kAssertion}},
        Evidence{"throws_past_noexcept",
                 "1",
                 {kTerminate,
                  "---- throws_past_noexcept stdout ----\n"
                  "before the throw\n"}},
        Evidence{"dies_of_sigsegv",
                 "3",
                 {"error: test dies_of_sigsegv failed: it died of signal "
                  "SIGSEGV",
                  "---- dies_of_sigsegv stdout ----\n"
                  "before the signal\n"}},
        Evidence{"calls_underscore_exit",
                 "1",
                 {"---- calls_underscore_exit stdout ----\n"
                  "before _exit\nand by printf\n"}},
        // With one worker the report went into the case's descriptor
        // capture; it follows the case's stream output.
        Evidence{"writes_a_report_then_exits",
                 "1",
                 {"---- writes_a_report_then_exits stdout ----\n"
                  "before the report\n" +
                  kWrittenReport}},
        Evidence{"writes_a_report_then_exits",
                 "3",
                 {kWrittenReport, "before the report\n"}}),
    [](const auto& row) {
      return std::string(row.param.name) + "_" + row.param.threads;
    });

// AddressSanitizer writes its report to descriptor 2, then ends the process
// with _exit: with one worker that report is in the case's capture, which
// the report shows under the case.
TEST(CrashEvidence, SanitizerReportOfTheRunningCaseIsShown) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
  // With one worker the sanitizer's report is captured into the case's
  // block of the report; with two it goes through the forwarding of raw
  // output, which must put it out before the sanitizer ends the process.
  for (const char* threads : {"1", "2"}) {
    const DemoRun run =
        run_demo({"--test-threads", threads, "--exact", "uses_freed_memory"});
    EXPECT_EQ(run.status, 101);
    const std::string seen =
        std::string(threads) == "1" ? run.out : run.out + run.err;
    EXPECT_TRUE(has(seen, "ERROR: AddressSanitizer: heap-use-after-free"))
        << threads << "\n"
        << run.out << run.err;
    EXPECT_TRUE(has(run.err,
                    "error: test uses_freed_memory failed: the process "
                    "running it exited with status 1"))
        << threads << "\n"
        << run.err;
  }
}

// The switch is read as strictly as VOR_TEST_ISOLATE: a value that is
// neither 0 nor 1 is refused before any case runs, supervised or not.
TEST(Supervisor, UnknownSettingIsRefused) {
  for (const char* value : {"yes", "2", "00"}) {
    const DemoRun run = run_demo(
        {"passes_quickly"}, {{{"VOR_TEST_SUPERVISOR", value}}, std::nullopt});
    EXPECT_EQ(run.status, 101) << value;
    EXPECT_EQ(run.err, std::string("error: VOR_TEST_SUPERVISOR must be 0 or "
                                   "1, not \"") +
                           value + "\"\n");
    EXPECT_EQ(run.out, "");
  }
}

// A thread that a passing case left behind ends the process while the next
// case runs: that case fails, as the one running.
TEST(Supervisor, LateExitFromAThreadFailsTheCaseRunning) {
  const DemoRun run =
      run_demo({"--test-threads", "1", "--exact", "exits_from_a_late_thread",
                "sleeps_one_second"},
               {kPromptExit, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "test exits_from_a_late_thread ... ok\n"))
      << run.out;
  EXPECT_TRUE(has_exit(
      run.err, "error: test sleeps_one_second failed: the process running it ",
      0, "; the run goes on without it\n"))
      << run.err;
}

// The report says FAILED; a thread's std::exit(0) after it (while main
// lingers) must not turn the run's status into success.
TEST(Supervisor, ExitFromAThreadAfterAFailingReportKeepsTheFailure) {
  std::map<std::string, std::string> env = kPromptExit;
  env["VOR_PROBE_LINGER_MS"] = "1000";
  const DemoRun run =
      run_demo({"--exact", "fails_then_exits_from_a_thread"}, {env, {}});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.out, "test result: FAILED. 0 passed; 1 failed;"))
      << run.out;
  EXPECT_TRUE(has_exit(run.err, "error: the process running the tests ", 0,
                       " after its report was complete\n"))
      << run.err;
}

// A process stopped inside a case cannot report the case's time limit
// itself. `timeout` bounds the run, so a run that hangs fails the test.
TEST(Supervisor, StopThatOutlivesTheCaseTimeLimitFailsTheCase) {
  const auto started = std::chrono::steady_clock::now();
  const DemoRun run = run_harness_program(
      "/usr/bin/timeout",
      {"-s", "KILL", "60", HARNESS_DEMO_PATH, "-Z", "unstable-options",
       "--case-timeout", "1", "--exact", "stops_itself"},
      {kUnstable, std::nullopt});
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(30));
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.err,
                  "error: test stops_itself failed: timed out after 1 s, and "
                  "the process running it was stopped, so it was killed; "
                  "the run goes on without it\n"))
      << run.err;
  EXPECT_TRUE(has(run.out, "before SIGSTOP\n")) << run.out;
}

// SIGTERM to the process the user started reaches the process running the
// cases, and the run ends by it only once that process is gone.
TEST(Supervisor, PassesSigtermOnAndEndsByItOnceTheCasesAreGone) {
  const testkit::ScratchFolder folder("harness_supervisor");
  RecordingRun run = start_recording_case(folder.path() / "pids");
  const long runner = run.runner;
  const long supervisor = run.parent;
  testkit::StartedChild& child = run.child;
  ASSERT_NE(supervisor, 0) << "the case never recorded its process ids";
  ASSERT_NE(runner, supervisor) << "the cases ran in the process started";
  ASSERT_EQ(::kill(static_cast<pid_t>(supervisor), SIGTERM), 0);
  const testkit::CapturedOutput output = child.wait();
  EXPECT_EQ(output.status.signal(), SIGTERM) << output.stderr_bytes;
  EXPECT_EQ(::kill(static_cast<pid_t>(runner), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A supervisor that cannot fork says why and runs the cases itself, as an
// unsupervised run does: a case that ends the process ends the run.
TEST(Supervisor, RunThatCannotForkGoesOnInTheProcessStarted) {
  const DemoRun run = run_harness_program(
      WITHOUT_FORK_EXEC_PATH, {HARNESS_DEMO_PATH, "--test-threads=1", "--exact",
                               "calls_exit", "passes_quickly"});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(has(run.err,
                  "error: cannot supervise the run, so the tests run in this "
                  "process: cannot start the process to run them: Resource "
                  "temporarily unavailable"))
      << run.err;
  EXPECT_TRUE(has(run.err, "; the run ends here\n")) << run.err;
  EXPECT_FALSE(has(run.out, "test passes_quickly ...")) << run.out;
}

// What a process holds, read from /proc: each descriptor's target (pipe
// and inode numbers left out), and the process's thread count and which
// of the signals a supervisor passes on it blocks, ignores or catches.
struct HeldByProcess {
  std::map<int, std::string> descriptors;
  int threads = 0;
  std::string passed_on_signals;
};

HeldByProcess held_by(long pid) {
  HeldByProcess held;
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  static const std::regex inode("\\[[0-9]+\\]");
  for (const auto& entry : std::filesystem::directory_iterator(proc / "fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    held.descriptors[std::stoi(entry.path().filename().string())] =
        std::regex_replace(target.string(), inode, "[]");
  }
  std::ifstream status(proc / "status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    std::string value;
    fields >> name >> value;
    if (name == "Threads:") held.threads = std::stoi(value);
    if (name != "SigBlk:" && name != "SigIgn:" && name != "SigCgt:") continue;
    const unsigned long long bits = std::stoull(value, nullptr, 16);
    if (!held.passed_on_signals.empty()) held.passed_on_signals += ' ';
    held.passed_on_signals += name;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      if ((bits >> (signal - 1)) & 1) {
        held.passed_on_signals += " " + std::to_string(signal);
      }
    }
  }
  return held;
}

// A fresh runner is forked from the supervisor after a case ended the one
// before: it holds what the first runner held (no descriptor of the runner
// that is gone), and none of the supervisor's signal handling, while the
// supervisor keeps one thread.
TEST(Supervisor, FreshRunnerHoldsWhatTheFirstRunnerHeld) {
  const testkit::ScratchFolder folder("harness_supervisor");
  std::vector<HeldByProcess> runners;
  for (const std::vector<std::string>& before :
       {std::vector<std::string>{"--test-threads=1"},
        std::vector<std::string>{"--test-threads=1", "calls_abort"}}) {
    std::filesystem::remove(folder.path() / "pids");
    RecordingRun run = start_recording_case(folder.path() / "pids", {}, before);
    ASSERT_NE(run.parent, 0) << "the case never recorded its process ids";
    ASSERT_NE(run.runner, run.parent) << "the cases ran in the process started";
    runners.push_back(held_by(run.runner));
    EXPECT_EQ(held_by(run.parent).threads, 1);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.parent), SIGTERM), 0);
    EXPECT_EQ(run.child.wait().status.signal(), SIGTERM);
  }
  EXPECT_EQ(runners[1].descriptors, runners[0].descriptors);
  for (const HeldByProcess& runner : runners) {
    EXPECT_EQ(runner.passed_on_signals, "SigBlk: SigIgn: SigCgt:");
  }
}

}  // namespace

namespace {

// Cases that end their process by a handler, by a signal no handler sees,
// by _exit, between a pass and an ordinary failure.
const std::vector<std::string> kEndingMix{"--exact",
                                          "passes_quickly",
                                          "calls_abort",
                                          "kills_itself",
                                          "calls_exit",
                                          "calls_underscore_exit",
                                          "throws_past_noexcept",
                                          "prints_through_streams_and_stdio"};
constexpr int kEndingMixCases = 7;

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Supervised, every case a case ended the process before is run by a fresh
// process: the report names each case once and adds up in every format.
TEST(Resume, EveryCaseIsCountedOnceInEveryFormat) {
  const auto args = [](const char* format) {
    return with(
        {"-Z", "unstable-options", "--format", format, "--test-threads", "1"},
        kEndingMix);
  };
  const DemoRun pretty = run_demo(args("pretty"), {kUnstable, std::nullopt});
  EXPECT_EQ(pretty.status, 101);
  EXPECT_EQ(reported_cases(pretty.out),
            (std::vector<std::string>{
                "calls_abort", "calls_exit", "calls_underscore_exit",
                "kills_itself", "passes_quickly",
                "prints_through_streams_and_stdio", "throws_past_noexcept"}))
      << pretty.out;
  EXPECT_EQ(occurrences(pretty.out, "\nrunning 7 tests\n"), 1u) << pretty.out;
  EXPECT_TRUE(has(pretty.out, "test result: FAILED. 1 passed; 6 failed;"))
      << pretty.out;
  EXPECT_TRUE(has(pretty.out,
                  "---- kills_itself stdout ----\n"
                  "before SIGKILL\n"
                  "note: the process running it was killed by "
                  "signal SIGKILL\n"))
      << pretty.out;

  const DemoRun terse = run_demo(args("terse"), {kUnstable, std::nullopt});
  EXPECT_EQ(terse.status, 101);
  EXPECT_TRUE(has(terse.out, "test result: FAILED. 1 passed; 6 failed;"))
      << terse.out;
  EXPECT_EQ(occurrences(terse.out, "\nfailures:\n"), 2u) << terse.out;

  const DemoRun json = run_demo(args("json"), {kUnstable, std::nullopt});
  EXPECT_EQ(json.status, 101);
  std::istringstream lines(json.out);
  std::string line;
  std::map<std::string, int> started;
  std::map<std::string, std::string> ended;
  int suites = 0;
  nlohmann::json summary;
  while (std::getline(lines, line)) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << line << "\nin\n" << json.out;
    if (event.value("type", "") == "suite") {
      ++suites;
      summary = event;
      continue;
    }
    const std::string name = event.value("name", "");
    if (event.value("event", "") == "started") {
      ++started[name];
    } else {
      EXPECT_EQ(ended.count(name), 0u) << name << " ended twice";
      ended[name] = event.value("event", "");
    }
  }
  EXPECT_EQ(suites, 2) << json.out;
  EXPECT_EQ(ended.size(), static_cast<std::size_t>(kEndingMixCases));
  for (const auto& [name, count] : started) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(ended["passes_quickly"], "ok");
  EXPECT_EQ(ended["calls_abort"], "failed");
  EXPECT_EQ(summary.value("passed", -1), 1) << summary.dump();
  EXPECT_EQ(summary.value("failed", -1), 6) << summary.dump();

  const DemoRun junit = run_demo(args("junit"), {kUnstable, std::nullopt});
  EXPECT_EQ(junit.status, 101);
  XML_Parser parser = XML_ParserCreate(nullptr);
  EXPECT_EQ(XML_Parse(parser, junit.out.data(),
                      static_cast<int>(junit.out.size()), 1),
            XML_STATUS_OK)
      << junit.out;
  XML_ParserFree(parser);
  EXPECT_EQ(occurrences(junit.out, "<testcase "),
            static_cast<std::size_t>(kEndingMixCases))
      << junit.out;
  EXPECT_EQ(occurrences(junit.out, "<failure "), 6u) << junit.out;
  EXPECT_EQ(occurrences(junit.out, "name=\"calls_abort\""), 1u) << junit.out;
}

// The lines written just as a case ends the process (the finish of the case
// before it, its own start) are neither lost nor written again by the
// process that goes on, whether a handler ends it or nothing can.
TEST(Resume, LinesWrittenJustBeforeTheEndAreKeptOnce) {
  for (const char* ending : {"calls_exit", "kills_itself"}) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      // Seed 2 runs passes_quickly first.
      const DemoRun run = run_demo(
          {"-Z", "unstable-options", "--shuffle", "--shuffle-seed", "2",
           "--test-threads", "1", "--exact", "passes_quickly", ending},
          {kUnstable, std::nullopt});
      ASSERT_EQ(reported_cases(run.out),
                (std::vector<std::string>{"passes_quickly", ending}))
          << ending << ", attempt " << attempt << "\n"
          << run.out;
      ASSERT_TRUE(has(run.out, "test result: FAILED. 1 passed; 1 failed;"))
          << run.out;
    }
  }
}

// The process that goes on runs the same selection in the same order: a
// shuffle's seed (drawn from the clock when none is given) and a shard hold.
TEST(Resume, KeepsTheShuffleAndTheShard) {
  const std::vector<std::string> args =
      with({"-Z", "unstable-options", "--shuffle", "--test-threads", "1"},
           kEndingMix);
  const DemoRun supervised = run_demo(args, {kUnstable, std::nullopt});
  const auto seed_at = supervised.out.find("(shuffle seed: ");
  ASSERT_NE(seed_at, std::string::npos) << supervised.out;
  const std::string seed = supervised.out.substr(
      seed_at + 15, supervised.out.find(')', seed_at) - seed_at - 15);
  std::map<std::string, std::string> isolated = kUnstable;
  isolated["VOR_TEST_ISOLATE"] = "1";
  const DemoRun alone =
      run_demo(with(args, {"--shuffle-seed", seed}), {isolated, std::nullopt});
  EXPECT_EQ(reported_cases(supervised.out).size(),
            static_cast<std::size_t>(kEndingMixCases));
  EXPECT_EQ(reported_cases(supervised.out), reported_cases(alone.out))
      << supervised.out << alone.out;

  std::map<std::string, std::string> shard = kUnstable;
  shard["TEST_TOTAL_SHARDS"] = "2";
  shard["TEST_SHARD_INDEX"] = "1";
  const DemoRun sharded =
      run_demo(with(args, {"--shuffle-seed", seed}), {shard, std::nullopt});
  shard["VOR_TEST_ISOLATE"] = "1";
  const DemoRun sharded_alone =
      run_demo(with(args, {"--shuffle-seed", seed}), {shard, std::nullopt});
  EXPECT_FALSE(reported_cases(sharded.out).empty()) << sharded.out;
  EXPECT_LT(reported_cases(sharded.out).size(),
            static_cast<std::size_t>(kEndingMixCases));
  EXPECT_EQ(reported_cases(sharded.out), reported_cases(sharded_alone.out))
      << sharded.out << sharded_alone.out;
}

// Case by case, a supervised run and an isolated one agree on every case of
// the demo that ends on its own, with one worker.
TEST(Resume, VerdictsMatchTheIsolatedRun) {
  // Left out: cases that never end, stop, outlive the process by threads or
  // children, or depend on which case runs after them.
  const std::vector<std::string> args{
      "--test-threads", "1",
      "--skip",         "records_pid_then_sleeps",
      "--skip",         "sleeps_past_any_limit",
      "--skip",         "stops_itself",
      "--skip",         "exits_from_a_late_thread",
      "--skip",         "fails_then_exits_from_a_thread",
      "--skip",         "aborts_leaving_a_child"};
  std::map<std::string, std::string> isolated = kUnstable;
  isolated["VOR_TEST_ISOLATE"] = "1";
  const DemoRun supervised = run_demo(args, {kUnstable, std::nullopt});
  const DemoRun alone = run_demo(args, {isolated, std::nullopt});
  EXPECT_EQ(supervised.status, 101);
  EXPECT_EQ(alone.status, 101);
  const auto verdicts = [](const std::string& report) {
    std::map<std::string, std::string> kept;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.starts_with("test ") || line.starts_with("test result")) {
        continue;
      }
      const auto dots = line.find(" ... ");
      if (dots == std::string::npos) continue;
      kept[line.substr(5, dots - 5)] = line.substr(dots + 5);
    }
    return kept;
  };
  const auto in_supervised = verdicts(supervised.out);
  EXPECT_GT(in_supervised.size(), 20u) << supervised.out;
  EXPECT_EQ(in_supervised, verdicts(alone.out)) << supervised.out << "\n----\n"
                                                << alone.out;
}

}  // namespace
