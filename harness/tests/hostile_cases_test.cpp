// Runs of the hostile demo: cases that end the whole process, print past the
// case streams, write to descriptors 1 and 2 or never finish, and reports
// that cannot be written. Each run checks how the process ended and what
// reached the console.

#include <expat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

// The harness takes -Z unstable-options along with this variable, so each run below that passes -Z
// sets it too.
const std::map<std::string, std::string> kUnstable{{"VOR_UNSTABLE", "1"}};

// Counts occurrences that do not overlap, since each search resumes behind the last match: "aa" is
// found twice in "aaaa". The part must not be empty, or the position would never advance and the
// loop would not end.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++found;
  }
  return found;
}

// The name selects the case and also labels the test; what is the text expected between "failed:
// it " and "; the run ends here".
struct FatalEnd {
  const char* name;
  const char* what;
};

class FatalEndTest : public testing::TestWithParam<FatalEnd> {};

// Whatever ends the process, the run ends with 101 and says which case ended
// it and how, with one worker or several.
TEST_P(FatalEndTest, FailsTheRunNamingTheCase) {
  const FatalEnd& end = GetParam();
  for (const char* threads : {"1", "3"}) {
    // --exact keeps the filters from matching longer names. The passing case runs alongside, so
    // the run has other work when the process ends.
    const DemoRun run = run_demo(
        {"--test-threads", threads, "--exact", end.name, "passes_quickly"});
    // calls_exit asks for status 0, which would look like success to the caller, so the harness
    // has to turn it into 101.
    EXPECT_EQ(run.status, 101) << end.name << " with " << threads;
    // For calls_exit the line sought is "error: test calls_exit failed: it called std::exit(0);
    // the run ends here". It is searched for, not compared whole, so other text on stderr is
    // tolerated.
    EXPECT_NE(run.err.find(std::string("error: test ") + end.name +
                           " failed: it " + end.what + "; the run ends here\n"),
              std::string::npos)
        << run.err;
  }
}

// The case names become the test name suffixes, so they must stay unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Hostile, FatalEndTest,
    testing::Values(FatalEnd{"calls_exit", "called std::exit(0)"},
                    FatalEnd{"calls_quick_exit", "called std::quick_exit"},
                    FatalEnd{"calls_abort", "died of signal SIGABRT"},
                    FatalEnd{"calls_terminate", "called std::terminate"},
                    FatalEnd{"dies_of_sigbus", "died of signal SIGBUS"},
                    FatalEnd{"dies_of_sigfpe", "died of signal SIGFPE"},
                    FatalEnd{"dies_of_sigill", "died of signal SIGILL"},
                    FatalEnd{"dies_of_sigsegv", "died of signal SIGSEGV"}),
    [](const auto& row) { return std::string(row.param.name); });

// No text here is part of another, which the count of exactly one below relies on. A new entry
// must keep to that.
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
  // An empty stderr shows that nothing written to cerr, clog or stderr slipped past the capture.
  EXPECT_EQ(run.err, "");
  const auto block =
      run.out.find("---- prints_through_streams_and_stdio stdout ----\n");
  ASSERT_NE(block, std::string::npos) << run.out;
  for (const auto& text : kStreamTexts) {
    EXPECT_EQ(count(run.out, text), 1u) << text << " in\n" << run.out;
    // The count above proved a single occurrence, so comparing its position with the heading's is
    // enough to show that it comes after the heading.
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
    // With exceptions turned off, a bad line yields a discarded value, and the assertion below can
    // then print the line with the whole report.
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << line << "\nin\n" << run.out;
    if (event.value("type", "") == "test" &&
        event.value("event", "") == "failed") {
      // If no failed event arrives, this stays empty and every search below fails, so a lost event
      // cannot pass unnoticed.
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
  // The final 1 marks the end of the document, so a truncated report or an unclosed element is an
  // error too. No handlers are set because just the well-formedness matters here.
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
  // The text is matched as one piece to pin the order: both descriptors share the block in the
  // order written, and the failure message follows after a blank line.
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
  // The name is printed before the case runs and its line is left open, so the case's "a" lands
  // right behind the dots and the verdict follows the case's last newline.
  EXPECT_NE(
      run.out.find("test writes_characters_one_at_a_time ... a\n42\nok\n"),
      std::string::npos)
      << run.out;
}

// The second field is what that format prints for the timed-out case; the junit row checks just
// the name, and the reason is checked separately for every format.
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
  // The limit is 1 s and the case would sleep about 20 s, so a bound of 10 s tolerates a slow
  // machine yet still catches a run that waits the case out.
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
    // On Linux, /dev/full fails each write with ENOSPC, which is error 28 in the expected message.
    const DemoRun run = run_demo(args, {kUnstable, "/dev/full"});
    EXPECT_EQ(run.status, 101) << args.front();
    // The wording is the same for help, test runs and both machine formats, even though none of
    // them lists tests.
    EXPECT_EQ(run.err,
              "error: io error when listing tests: No space left on device "
              "(os error 28)\n")
        << args.front();
  }
}

TEST(Listing, TerseListsNamesThenTheCount) {
  for (const char* terse : {"-q", "--format=terse"}) {
    const DemoRun run = run_demo({"--list", terse, "calls_"});
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so a further listed case matching "calls_" changes both the
    // names and the count here.
    EXPECT_EQ(run.out,
              "calls_abort: test\ncalls_exit: test\ncalls_quick_exit: test\n"
              "calls_terminate: test\n\n4 tests, 0 benchmarks\n");
  }
}

}  // namespace
