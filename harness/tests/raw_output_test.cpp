// Runs of the raw-output probe: cases write raw lines to descriptors 1 and 2
// from threads of their own while others fail with outputs longer than a
// pipe takes at once. Whatever the format and the number of workers, every
// line of the report reaches the reader (a pipe) whole, and raw lines that
// no case could be given appear whole beside it, none lost. A thread or a
// child left writing does not hold up the run's end.

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

constexpr std::size_t kHugeOutput = 256 * 1024;
constexpr int kFailing = 4;
constexpr int kPassing = 10;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Raw lines by stream ("out", "err") and writer: the numbers seen, how
// often, and the count the writer's last line announced.
struct RawLines {
  std::map<std::string, std::map<int, std::map<int, int>>> seen;
  std::map<std::string, std::map<int, int>> announced;
};

// True for a whole raw line, which it records.
bool take_raw_line(const std::string& line, RawLines& raw) {
  static const std::regex numbered(
      "raw (out|err) ([0-9]+) ([0-9]+)( x{20000})?");
  static const std::regex last("raw (out|err) ([0-9]+) end ([0-9]+)");
  std::smatch match;
  if (std::regex_match(line, match, numbered)) {
    ++raw.seen[match[1]][std::stoi(match[2])][std::stoi(match[3])];
    return true;
  }
  if (std::regex_match(line, match, last)) {
    raw.announced[match[1]][std::stoi(match[2])] = std::stoi(match[3]);
    return true;
  }
  return false;
}

// Each line the writer wrote to `stream` appears exactly once.
void expect_every_raw_line_once(RawLines& raw, const std::string& stream,
                                int writer) {
  const auto count = raw.announced[stream].find(writer);
  ASSERT_NE(count, raw.announced[stream].end()) << stream;
  ASSERT_GT(count->second, 0) << stream;
  const std::map<int, int>& seen = raw.seen[stream][writer];
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(count->second)) << stream;
  for (const auto& [number, times] : seen) {
    EXPECT_LT(number, count->second) << stream;
    EXPECT_EQ(times, 1) << stream << " line " << number;
  }
}

// Parsed with expat, which refuses a document that any other text cut.
struct JunitCounts {
  int cases = 0;
  int failures = 0;
};

JunitCounts parse_junit(const std::string& document) {
  JunitCounts counts;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &counts);
  XML_SetStartElementHandler(
      parser, [](void* data, const XML_Char* name, const XML_Char**) {
        auto* into = static_cast<JunitCounts*>(data);
        if (std::string(name) == "testcase") ++into->cases;
        if (std::string(name) == "failure") ++into->failures;
      });
  const bool parsed =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  EXPECT_TRUE(parsed) << "the junit document is not whole";
  return counts;
}

bool is_huge_output_line(const std::string& line) {
  return line.size() == kHugeOutput &&
         line.find_first_not_of(line.front()) == std::string::npos;
}

// The lines of a pretty or terse report: each failed case's output line is
// there whole, and each line of outcome characters too.
void expect_whole_text_report(const std::vector<std::string>& report,
                              const std::string& format) {
  static const std::regex characters("[.i]+ [0-9]+/[0-9]+");
  int huge = 0;
  for (const std::string& line : report) {
    if (is_huge_output_line(line)) ++huge;
    if (format == "terse" && !line.empty() && line.front() == '.') {
      EXPECT_TRUE(std::regex_match(line, characters)) << "a cut line: " << line;
    }
  }
  EXPECT_EQ(huge, kFailing);
}

void expect_whole_json_report(const std::vector<std::string>& report) {
  int failed = 0;
  int passed = 0;
  for (const std::string& line : report) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << "a cut line: " << line.substr(0, 200);
    if (event.value("type", "") != "test") continue;
    if (event.value("event", "") == "ok") ++passed;
    if (event.value("event", "") == "failed") {
      ++failed;
      EXPECT_GE(event.value("stdout", "").size(), kHugeOutput);
    }
  }
  EXPECT_EQ(failed, kFailing);
  EXPECT_EQ(passed, kPassing);
}

struct ProbeRun {
  const char* name;
  const char* format;
  const char* threads;
  //! Runs each case in a worker process (VOR_TEST_ISOLATE=1).
  bool isolated = false;
  //! Raw lines reach the console: none of them can be given to a case.
  bool raw_on_console = true;
};

class RawOutputTest : public testing::TestWithParam<ProbeRun> {};

TEST_P(RawOutputTest, ReportLinesStayWholeAndRawLinesAppear) {
  const ProbeRun& row = GetParam();
  std::map<std::string, std::string> env{{"VOR_UNSTABLE", "1"}};
  if (row.isolated) env["VOR_TEST_ISOLATE"] = "1";
  const DemoRun run = run_harness_program(
      HARNESS_RAW_OUTPUT_PROBE_PATH,
      {"-Z", "unstable-options", "--format", row.format, "--test-threads",
       row.threads, "emits_raw_lines_from_threads", "fails_with_huge_output",
       "passes_after_a_while", "leaves_a_thread_writing"},
      {env, std::nullopt});
  EXPECT_EQ(run.status, 101) << run.err;

  RawLines raw;
  std::vector<std::string> report;
  // Where each report line stood among all the lines, for the junit
  // document, which is one write of the report.
  std::vector<std::size_t> at;
  const std::vector<std::string> out_lines = lines_of(run.out);
  for (std::size_t index = 0; index < out_lines.size(); ++index) {
    if (take_raw_line(out_lines[index], raw)) continue;
    report.push_back(out_lines[index]);
    at.push_back(index);
  }
  for (const std::string& line : lines_of(run.err)) {
    EXPECT_TRUE(take_raw_line(line, raw))
        << "a cut line on standard error: " << line.substr(0, 200);
  }
  if (row.raw_on_console) {
    expect_every_raw_line_once(raw, "out", 0);
    expect_every_raw_line_once(raw, "err", 1);
  } else {
    EXPECT_EQ(raw.seen["out"].count(0) + raw.seen["err"].count(1), 0u);
  }

  for (const std::string& line : report) {
    EXPECT_EQ(line.find("raw "), std::string::npos)
        << "a cut line: " << line.substr(0, 200);
  }
  const std::string format = row.format;
  if (format == "json") {
    expect_whole_json_report(report);
  } else if (format == "junit") {
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.back() - at.front() + 1, at.size())
        << "raw lines inside the junit document";
    std::string document;
    for (const std::string& line : report) document += line + "\n";
    for (int failing = 0; failing < kFailing; ++failing) {
      EXPECT_NE(document.find(
                    std::string(kHugeOutput, static_cast<char>('a' + failing))),
                std::string::npos)
          << "the output of a failed case is cut";
    }
    const JunitCounts counts = parse_junit(document);
    EXPECT_EQ(counts.cases, kFailing + kPassing);
    EXPECT_EQ(counts.failures, kFailing);
  } else {
    expect_whole_text_report(report, format);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RawOutputTest,
    testing::Values(ProbeRun{"pretty_four_workers", "pretty", "4", false, true},
                    ProbeRun{"terse_four_workers", "terse", "4", false, true},
                    ProbeRun{"json_four_workers", "json", "4", false, true},
                    ProbeRun{"json_two_workers", "json", "2", false, true},
                    ProbeRun{"junit_four_workers", "junit", "4", false, true},
                    ProbeRun{"json_one_worker", "json", "1", false, false},
                    ProbeRun{"json_isolated", "json", "4", true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// A thread or a child a case leaves writing holds descriptors 1 and 2 past
// the run: its end must not wait for them. The child lives until the
// process running the cases ends, so a wait would never end; timeout(1)
// ends such a run with 124.
TEST(RawOutput, LeftWritersDoNotHoldTheRunsEnd) {
  for (const char* name :
       {"leaves_a_thread_writing", "leaves_a_child_holding_the_output"}) {
    const DemoRun run = run_harness_program(
        "/usr/bin/timeout",
        {"120", HARNESS_RAW_OUTPUT_PROBE_PATH, "--test-threads", "2", "--exact",
         name, "passes_after_a_while_1"});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
    EXPECT_NE(run.out.find("test result: ok. 2 passed;"), std::string::npos)
        << name << "\n"
        << run.out.substr(0, 2000);
  }
}

// What a case wrote raw just before it ended the process still appears,
// before the line that tells of the end.
TEST(RawOutput, LinesBeforeAProcessEndAppear) {
  const DemoRun run =
      run_harness_program(HARNESS_RAW_OUTPUT_PROBE_PATH,
                          {"--test-threads", "2", "--exact",
                           "writes_raw_then_exits", "passes_after_a_while_8"});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.out.find("raw out 7 0\n"), std::string::npos) << run.out;
  const auto raw = run.err.find("raw err 7 0\n");
  const auto end = run.err.find(
      "error: test writes_raw_then_exits failed: it called std::exit(3)");
  ASSERT_NE(raw, std::string::npos) << run.err;
  ASSERT_NE(end, std::string::npos) << run.err;
  EXPECT_LT(raw, end) << run.err;
}

}  // namespace
