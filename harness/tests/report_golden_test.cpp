// Reports of the demo compared with stored ones under golden/. Run with
// VOR_UPDATE_GOLDEN=1 to rewrite the stored reports after a deliberate
// change, then review the difference.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

// Runs the demo once for each table row, replaces the parts of its report that vary between runs
// or machines, and compares the result with a stored text file. The row's name picks that file and
// also names the test, so it must be unique. Arguments and environment go to the demo, and the
// exit status is checked against the row. In update mode the scrubbed report overwrites the file
// and the comparison is skipped, though the status is still checked.
struct GoldenCase {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int status;
};

std::string golden_path(const std::string& name) {
  return std::string(HARNESS_GOLDEN_DIR) + "/" + name + ".txt";
}

// A file that cannot be opened yields an empty string, so an absent stored report shows up as a
// plain mismatch. Binary mode keeps line ends as they are.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Machine-dependent parts that the pretty scrub does not know: the demo's
// path and the times in json and junit.
std::string scrub_all(std::string report) {
  report = scrub(std::move(report));
  // The character class takes exponents as well: "exec_time":1.2e-05 becomes "exec_time":<time>.
  static const std::regex exec_time("\"exec_time\":[0-9.e+-]+");
  static const std::regex xml_time("time=\"[0-9.]+\"");
  report = std::regex_replace(report, exec_time, "\"exec_time\":<time>");
  report = std::regex_replace(report, xml_time, "time=\"<time>\"");
  const std::string demo = HARNESS_DEMO_PATH;
  // Each search starts again from the beginning, so the loop ends only as long as "<demo>" does
  // not itself contain the demo's path.
  for (auto at = report.find(demo); at != std::string::npos;
       at = report.find(demo)) {
    report.replace(at, demo.size(), "<demo>");
  }
  return report;
}

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const GoldenCase& row, std::ostream* os) { *os << row.name; }

// Adds nothing to the base class; it ties the parameter type to the test body and to the table of
// rows.
class GoldenReport : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenReport, MatchesStoredReport) {
  const GoldenCase& golden = GetParam();
  std::vector<std::string> args = golden.args;
  // One worker keeps the order of the cases the same from run to run, without which the stored
  // text could not match.
  args.insert(args.begin(), "--test-threads=1");
  const DemoRun run = run_demo(args, {golden.env, std::nullopt});
  EXPECT_EQ(run.status, golden.status) << run.err;
  const std::string actual = scrub_all(run.out);
  const std::string path = golden_path(golden.name);
  const char* update = std::getenv("VOR_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites files; an unset variable or another value compares.
  if (update != nullptr && std::string(update) == "1") {
    // The temporary stream truncates the old file and closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, read_file(path)) << "stored report: " << path;
}

// Just the environment map here, since a row stores its environment and the test body wraps it for
// run_demo.
const std::map<std::string, std::string> kUnstable{{"VOR_UNSTABLE", "1"}};

// Rows whose cases include a failing one expect 101; listings and help expect 0. In
// report_ensure_time both selected cases pass in an ordinary run, so its 101 comes from the time
// limits. A new row needs a stored report of the same name.
INSTANTIATE_TEST_SUITE_P(
    Demo, GoldenReport,
    testing::Values(
        GoldenCase{"report_pretty_all", {}, {}, 101},
        GoldenCase{"report_terse_all", {"-q"}, {}, 101},
        GoldenCase{"report_show_output",
                   {"--show-output", "print", "fails_with_own_message"},
                   {},
                   101},
        GoldenCase{"report_color_always",
                   {"--color", "always", "passes_quietly", "ignored_with",
                    "fails_step"},
                   {},
                   101},
        GoldenCase{"report_no_capture",
                   {"--no-capture", "passes_and_prints", "fails_step"},
                   {},
                   101},
        GoldenCase{"report_bench", {"--bench", "passes"}, {}, 0},
        GoldenCase{"report_time",
                   {"-Z", "unstable-options", "--report-time", "passes_quietly",
                    "ignored_without"},
                   kUnstable,
                   0},
        GoldenCase{"report_ensure_time",
                   {"-Z", "unstable-options", "--ensure-time", "sleeps",
                    "passes_quietly"},
                   {{"VOR_UNSTABLE", "1"}, {"VOR_TEST_TIME_UNIT", "10,20"}},
                   101},
        GoldenCase{"report_json_all",
                   {"-Z", "unstable-options", "--format=json"},
                   kUnstable,
                   101},
        GoldenCase{"report_junit_all",
                   {"-Z", "unstable-options", "--format", "junit"},
                   kUnstable,
                   101},
        GoldenCase{"list_all", {"--list"}, {}, 0},
        GoldenCase{"list_terse", {"--list", "-q", "passes"}, {}, 0},
        GoldenCase{"list_json",
                   {"-Zunstable-options", "--list", "--format=json", "ignored"},
                   kUnstable,
                   0},
        GoldenCase{"usage_help", {"--help"}, {}, 0}),
    [](const testing::TestParamInfo<GoldenCase>& param) {
      // GoogleTest puts this after the last slash of the test name, as in
      // Demo/GoldenReport.MatchesStoredReport/report_time, and accepts only letters, digits and
      // underscores.
      return param.param.name;
    });

}  // namespace
