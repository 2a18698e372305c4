// Runs of the misbehaving demo: cases that catch their own failures, fail
// on threads they start, fork, leave the standard streams broken, change the
// working folder, throw odd exceptions, overflow their stack or write raw
// lines beside the report. Each run checks the verdicts, the exit status and
// that the report stays whole.

#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

const std::map<std::string, std::string> kUnstable{{"VOR_UNSTABLE", "1"}};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct CaughtFailure {
  const char* name;
  const char* message;
};

class CaughtFailureTest : public testing::TestWithParam<CaughtFailure> {};

// A failure the case catches, raises on a thread of its own or hides behind
// an odd exception still fails the case, with the first message, and the
// run goes on to the next case.
TEST_P(CaughtFailureTest, FailsTheCaseWithItsFirstMessage) {
  const CaughtFailure& row = GetParam();
  const DemoRun run =
      run_demo({"--test-threads", "1", "--exact", row.name, "passes_quickly"});
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(
      contains(run.out, std::string("test ") + row.name + " ... FAILED\n"))
      << run.out;
  EXPECT_TRUE(contains(run.out, row.message)) << run.out;
  EXPECT_TRUE(contains(run.out, "test passes_quickly ... ok\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "1 passed; 1 failed;")) << run.out;
  EXPECT_EQ(run.err, "");

  const DemoRun alone = run_demo({"--test-threads", "3", "--exact", row.name});
  EXPECT_EQ(alone.status, 101);
  EXPECT_TRUE(contains(alone.out, row.message)) << alone.out;
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaving, CaughtFailureTest,
    testing::Values(CaughtFailure{"catches_its_failure_as_exception",
                                  "\ncaught as std::exception\n"},
                    CaughtFailure{
                        "catches_its_failure_with_catch_all",
                        "assertion `left == right` failed: caught by catch "
                        "(...)\n  left: 1\n right: 2\n"},
                    CaughtFailure{"fails_on_a_thread_it_started",
                                  "\nfailed on a helper thread\n"},
                    CaughtFailure{"fails_on_a_thread_without_catching",
                                  "\nfailed on a helper thread, uncaught\n"},
                    CaughtFailure{"throws_an_exception_without_message",
                                  "NullMessage: (no message)\n"}),
    [](const auto& row) { return std::string(row.param.name); });

class ForkTest : public testing::TestWithParam<const char*> {};

// A child the case forks ends as it chooses: its exit, abort or SIGPIPE
// reaches its parent untouched, and a child that returns from the case
// runs nothing else of the table.
TEST_P(ForkTest, ChildEndsAsItChooses) {
  // LeakSanitizer would judge a forked child's exit by the memory of threads
  // the child does not have, and change its status.
  const DemoSettings no_leak_check{{{"ASAN_OPTIONS", "detect_leaks=0"}},
                                   std::nullopt};
  for (const char* threads : {"1", "3"}) {
    const DemoRun run = run_demo(
        {"--test-threads", threads, "--exact", GetParam(), "passes_quickly"},
        no_leak_check);
    EXPECT_EQ(run.status, 0) << threads << "\n" << run.out << run.err;
    EXPECT_EQ(run.err, "") << threads;
    EXPECT_EQ(occurrences(run.out, "test passes_quickly ... ok\n"), 1u)
        << threads << "\n"
        << run.out;
    EXPECT_EQ(occurrences(run.out, "test result: "), 1u) << run.out;
    EXPECT_TRUE(contains(run.out, "2 passed; 0 failed;")) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaving, ForkTest,
    testing::Values("forked_child_exits_with_zero", "forked_child_aborts",
                    "forked_child_returns", "children_get_default_sigpipe"),
    [](const auto& row) { return std::string(row.param); });

struct LeftBroken {
  const char* name;
  const char* message;
};

class LeftBrokenTest : public testing::TestWithParam<LeftBroken> {};

// What a case leaves broken fails that case; the next case prints through
// std::cout and stdout into its own block and fails only for its own
// reason, and the junit report stays well-formed.
TEST_P(LeftBrokenTest, FailsThatCaseNeverTheNext) {
  const LeftBroken& row = GetParam();
  const DemoRun run = run_demo({"--test-threads", "1", "--exact", row.name,
                                "writes_to_cout_and_stdout"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(
      contains(run.out, std::string("test ") + row.name + " ... FAILED\n"))
      << run.out;
  const auto next = run.out.find("---- writes_to_cout_and_stdout stdout ----");
  ASSERT_NE(next, std::string::npos) << run.out;
  const auto own = run.out.find(std::string("---- ") + row.name + " stdout");
  ASSERT_NE(own, std::string::npos) << run.out;
  EXPECT_TRUE(contains(run.out.substr(own, next - own), row.message))
      << run.out;
  EXPECT_EQ(run.out.substr(next).find(row.message), std::string::npos)
      << run.out;
  EXPECT_TRUE(
      contains(run.out.substr(next),
               "cout still reaches the case\nstdout still reaches the case\n"))
      << run.out;
  EXPECT_TRUE(contains(run.out, "0 passed; 2 failed;")) << run.out;

  const DemoRun junit =
      run_demo({"-Z", "unstable-options", "--format", "junit", "--test-threads",
                "1", "--exact", row.name, "writes_to_cout_and_stdout"},
               {kUnstable, std::nullopt});
  EXPECT_EQ(junit.status, 101);
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const auto status = XML_Parse(parser, junit.out.data(),
                                static_cast<int>(junit.out.size()), 1);
  XML_ParserFree(parser);
  EXPECT_EQ(status, XML_STATUS_OK) << junit.out;
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaving, LeftBrokenTest,
    testing::Values(
        LeftBroken{"leaves_cout_redirected",
                   "it left std::cout writing to another buffer"},
        LeftBroken{"redirects_cout_then_fails",
                   "fails before putting std::cout back"},
        LeftBroken{"makes_stdout_buffered",
                   "text held in the case's buffer\n\nthread "},
        LeftBroken{"turns_stdio_sync_off",
                   "it called std::ios_base::sync_with_stdio(false)"},
        LeftBroken{"closes_stdout", "it closed stdout (fclose)"},
        LeftBroken{"reopens_stdout", "freopen of stdout failed under capture"}),
    [](const auto& row) { return std::string(row.param.name); });

// On the worker's alternate stack the handler still runs when the stack
// is gone.
TEST(StackOverflow, IsReportedLikeAnyOtherCrash) {
  for (const char* threads : {"1", "3"}) {
    const DemoRun run = run_demo({"--test-threads", threads, "--exact",
                                  "overflows_its_stack", "passes_quickly"});
    EXPECT_EQ(run.status, 101) << threads;
    EXPECT_TRUE(contains(run.err,
                         "error: test overflows_its_stack failed: it died of "
                         "signal SIGSEGV; its process ends here\n"))
        << threads << "\n"
        << run.err;
  }
}

// Raw lines a case writes to descriptor 1 under two workers never cut an
// event of the json report: every line is one or the other, whole. The
// report goes to a file, where each write(2) lands whole; a pipe keeps
// writes of up to PIPE_BUF whole, and these events are longer.
TEST(ReportEvents, ReachTheDescriptorWhole) {
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() /
      ("misbehaving_report_" + std::to_string(getpid()) + ".json");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DemoRun run = run_demo(
        {"-Z", "unstable-options", "--format", "json", "--test-threads", "2",
         "emits_raw_lines_for_a_while", "fails_with_long_output"},
        {kUnstable, report.string()});
    EXPECT_EQ(run.status, 101);
    std::ifstream lines(report);
    std::string line;
    std::size_t failed = 0;
    while (std::getline(lines, line)) {
      if (line == "raw line from a case") continue;
      const auto event = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(event.is_discarded()) << "a cut line: " << line;
      if (event.value("event", "") == "failed" &&
          event.value("type", "") == "test") {
        ++failed;
      }
    }
    EXPECT_EQ(failed, 6u);
  }
  std::filesystem::remove(report);
}

// With one worker, the cases a timeout kept from starting still count.
TEST(CaseTimeout, CountsTheCasesNeverStarted) {
  const DemoRun run =
      run_demo({"-Z", "unstable-options", "--format", "json", "--case-timeout",
                "1", "--test-threads", "1", "--exact", "passes_quickly",
                "sleeps_past_any_limit", "throws_an_exception_without_message"},
               {kUnstable, std::nullopt});
  EXPECT_EQ(run.status, 101);
  nlohmann::json suite;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << line;
    if (event.value("type", "") == "suite" &&
        event.value("event", "") != "started") {
      suite = event;
    }
  }
  ASSERT_FALSE(suite.is_null()) << run.out;
  EXPECT_EQ(suite.value("passed", 0), 1) << run.out;
  EXPECT_EQ(suite.value("failed", 0), 1) << run.out;
  EXPECT_EQ(suite.value("ignored", 0), 1) << run.out;
}

// The engine's marker named relative to the starting folder goes at the
// end of the run, though a case changed the working folder.
TEST(PrematureExitFile, RelativePathSurvivesChdir) {
  const std::string name = "premature_exit_marker_" + std::to_string(getpid());
  const DemoRun run =
      run_demo({"--exact", "changes_working_folder"},
               {{{"TEST_PREMATURE_EXIT_FILE", name}}, std::nullopt});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(name));
  std::filesystem::remove(name);
}

}  // namespace
