// The test-sharding protocol that Bazel speaks through the environment, on
// runs of the demo: which shard runs which case, the shard status file, the
// junit copy in XML_OUTPUT_FILE, the engine's filter and the marker of a run
// that died.

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_process.hpp"
#include "testkit/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;

// A path in `folder` for a file the engine names.
std::string file_in(const testkit::ScratchFolder& folder,
                    const std::string& name) {
  return (folder.path() / name).string();
}

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, which
// parse_junit then reports as a failure because a document needs a root element.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names `--list` prints, in table order.
std::vector<std::string> listed_cases(const std::vector<std::string>& args) {
  std::vector<std::string> listing = args;
  listing.push_back("--list");
  const DemoRun run = run_demo(listing);
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // The suffix ": test" is 6 characters long, so "passes_quietly: test" yields "passes_quietly".
    // Other lines of the listing are skipped.
    if (line.ends_with(": test"))
      names.push_back(line.substr(0, line.size() - 6));
  }
  return names;
}

// The index counts from 0, so the last of `total` shards is total - 1.
std::map<std::string, std::string> shard_env(std::size_t index,
                                             std::size_t total) {
  return {{"TEST_TOTAL_SHARDS", std::to_string(total)},
          {"TEST_SHARD_INDEX", std::to_string(index)}};
}

std::size_t filtered_out(const std::string& report) {
  static const std::regex summary("; ([0-9]+) filtered out;");
  std::smatch found;
  // A report without the summary gives SIZE_MAX rather than 0, so it cannot pass for a run that
  // filtered nothing out.
  if (!std::regex_search(report, found, summary)) return SIZE_MAX;
  return std::stoul(found[1]);
}

// One way to split the demo: the number of shards, and the command-line arguments that select
// cases before the split.
struct ShardCount {
  std::size_t total;
  std::vector<std::string> filters;
};

class ShardAssignmentTest : public testing::TestWithParam<ShardCount> {};

// Every selected case runs in exactly one shard, the one its position in
// the table names, and each shard counts the others as filtered out.
TEST_P(ShardAssignmentTest, EveryCaseRunsInExactlyOneShard) {
  const ShardCount& param = GetParam();
  const std::vector<std::string> table = listed_cases(param.filters);
  // The size of the whole table, without filters: the summary's count covers the cases the filters
  // drop as well as those left to other shards.
  const std::size_t table_size = listed_cases({}).size();
  ASSERT_FALSE(table.empty());

  std::multiset<std::string> ran;
  for (std::size_t index = 0; index < param.total; ++index) {
    std::vector<std::string> args = param.filters;
    // One thread makes the cases report in table order, which the comparison with `expected`
    // relies on.
    args.insert(args.end(), {"--test-threads", "1"});
    const DemoRun run =
        run_demo(args, {shard_env(index, param.total), std::nullopt});
    const std::vector<std::string> shard = reported_cases(run.out);
    std::vector<std::string> expected;
    // Position i belongs to shard i % total. With 7 cases and 3 shards, shard 1 expects positions
    // 1 and 4; a shard whose index is past the end of the table expects nothing.
    for (std::size_t i = index; i < table.size(); i += param.total) {
      expected.push_back(table[i]);
    }
    EXPECT_EQ(shard, expected) << "shard " << index << " of " << param.total;
    EXPECT_EQ(filtered_out(run.out), table_size - shard.size()) << run.out;
    ran.insert(shard.begin(), shard.end());
  }
  // The multiset keeps duplicates, so a case that ran in two shards makes the list too long, and a
  // case that ran in none makes it too short. It iterates in byte order, so this also needs the
  // listing to be sorted that way.
  EXPECT_EQ(std::vector<std::string>(ran.begin(), ran.end()), table);
}

INSTANTIATE_TEST_SUITE_P(
    Shards, ShardAssignmentTest,
    testing::Values(ShardCount{1, {}}, ShardCount{2, {}}, ShardCount{3, {}},
                    ShardCount{4, {}}, ShardCount{5, {}},
                    // More shards than cases: some shards run nothing.
                    ShardCount{23, {}},
                    // Shards split what the filters select, not the table.
                    ShardCount{3, {"fails", "--skip", "step"}}),
    [](const auto& row) {
      // The suffix keeps the names distinct, which GoogleTest requires: the total 3 appears twice,
      // as "3_shards" and "3_shards_of_a_selection".
      return std::to_string(row.param.total) + "_shards" +
             (row.param.filters.empty() ? "" : "_of_a_selection");
    });

TEST(ShardStatusFile, IsTouchedSoTheEngineKnowsTheProgramShards) {
  const testkit::ScratchFolder folder("harness_engine");
  const std::string status = file_in(folder, "shard_status");
  auto env = shard_env(1, 2);
  env["TEST_SHARD_STATUS_FILE"] = status;
  // The selection holds a single case, at position 0, which falls to shard 0. This run is shard 1,
  // so the file must appear and the status must be 0 even though the shard has no case to run.
  const DemoRun run =
      run_demo({"--exact", "passes_quietly"}, {env, std::nullopt});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(status));
}

TEST(ShardStatusFile, ThatCannotBeMadeFailsTheRunBeforeAnyCase) {
  const testkit::ScratchFolder folder("harness_engine");
  auto env = shard_env(0, 2);
  // The folder "missing" is not created, so the file in it cannot be made. The empty standard
  // output checked below shows that no report was begun.
  env["TEST_SHARD_STATUS_FILE"] = file_in(folder, "missing/shard_status");
  const DemoRun run = run_demo({}, {env, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  // Compared only up to the colon; the system's reason that follows is left open.
  EXPECT_TRUE(
      run.err.starts_with("error: cannot touch TEST_SHARD_STATUS_FILE " +
                          file_in(folder, "missing/shard_status") + ": "))
      << run.err;
}

// What expat saw of a junit document: its case names and the failed ones.
struct JunitCases {
  std::vector<std::string> cases;
  std::vector<std::string> failed;
  std::string tests_attribute;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& doc = *static_cast<JunitCases*>(data);
  std::map<std::string, std::string> attrs;
  // Expat passes names and values alternately in one array that ends with a null pointer, hence
  // the step of 2.
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    attrs[attributes[i]] = attributes[i + 1];
  }
  const std::string element = name;
  if (element == "testsuite") doc.tests_attribute = attrs["tests"];
  if (element == "testcase") doc.cases.push_back(attrs["name"]);
  // A failure element stands inside its testcase, so the case opened last is the one that failed.
  // This relies on a testcase having been seen before the failure.
  if (element == "failure") doc.failed.push_back(doc.cases.back());
}

// Nothing has to be closed, because on_start assigns a failure to the latest case without tracking
// depth.
void on_end(void*, const XML_Char*) {}

::testing::AssertionResult parse_junit(const std::string& xml,
                                       JunitCases& doc) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &doc);
  XML_SetElementHandler(parser, on_start, on_end);
  // The final 1 says that this buffer is the whole document, so a report cut off in the middle
  // counts as an error instead of as input still to be continued.
  const auto status =
      XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
  // The error and the line number are taken from the parser, so both must be read before it is
  // freed.
  const XML_LChar* error = XML_ErrorString(XML_GetErrorCode(parser));
  const auto line = XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  if (status == XML_STATUS_OK) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (error != nullptr ? error : "") << " at line " << line << "\n"
         << xml;
}

// The names under the report's last "failures:" heading.
std::vector<std::string> failed_in_report(const std::string& report) {
  std::vector<std::string> names;
  const std::string heading = "\nfailures:\n";
  // Searches from the end, since the same heading can stand earlier in a report, above the failed
  // cases' output. Without a heading the result is empty.
  const auto at = report.rfind(heading);
  if (at == std::string::npos) return names;
  std::istringstream lines(report.substr(at + heading.size()));
  // Names are indented by four spaces; the first line that is not, such as a blank one, ends the
  // list.
  for (std::string line;
       std::getline(lines, line) && line.starts_with("    ");) {
    names.push_back(line.substr(4));
  }
  return names;
}

// The parameter holds the extra arguments that choose the console format.
class XmlOutputFileTest
    : public testing::TestWithParam<std::vector<std::string>> {};

// The file holds the junit report of the run, whatever the console shows,
// and the console report is what it is without the variable.
TEST_P(XmlOutputFileTest, HoldsTheJunitReportBesideTheConsoleOne) {
  const testkit::ScratchFolder folder("harness_engine");
  const std::string xml_path = file_in(folder, "test.xml");
  std::vector<std::string> args = GetParam();
  // One thread keeps the order of the cases the same in both runs, so the scrubbed reports can be
  // compared as whole texts.
  args.insert(args.end(), {"--test-threads", "1"});

  const DemoRun plain = run_demo(args);
  const DemoRun run =
      run_demo(args, {{{"XML_OUTPUT_FILE", xml_path}}, std::nullopt});
  EXPECT_EQ(run.status, plain.status);
  EXPECT_EQ(scrub(run.out), scrub(plain.out));

  JunitCases doc;
  ASSERT_TRUE(parse_junit(read_file(xml_path), doc));
  // A separate run in the default format supplies the names to compare with, so the same check
  // serves the "-q" row, whose own console report is not relied on for names.
  const DemoRun pretty = run_demo({"--test-threads", "1"});
  EXPECT_EQ(doc.cases, reported_cases(pretty.out));
  // The document gives failures in the order the cases ran; the report's list is expected to be
  // sorted.
  std::sort(doc.failed.begin(), doc.failed.end());
  EXPECT_EQ(doc.failed, failed_in_report(pretty.out));
  // Pins the number of failing cases in the demo, so two empty lists cannot pass as equal. It has
  // to change when a failing case is added to the demo or removed.
  EXPECT_EQ(doc.failed.size(), 11u);
  EXPECT_EQ(doc.tests_attribute, std::to_string(doc.cases.size()));
}

INSTANTIATE_TEST_SUITE_P(ConsoleFormats, XmlOutputFileTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"-q"}),
                         [](const auto& row) {
                           return std::string(row.param.empty() ? "pretty"
                                                                : "terse");
                         });

TEST(XmlOutputFile, ThatCannotBeWrittenFailsTheRunBeforeAnyCase) {
  const testkit::ScratchFolder folder("harness_engine");
  const std::string xml_path = file_in(folder, "missing/test.xml");
  const DemoRun run =
      run_demo({}, {{{"XML_OUTPUT_FILE", xml_path}}, std::nullopt});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  // The whole of standard error is compared here, including the system's reason: error 2 is
  // ENOENT, from the folder that does not exist.
  EXPECT_EQ(run.err, "error: cannot write XML_OUTPUT_FILE " + xml_path +
                         ": No such file or directory (os error 2)\n");
}

// Bazel's --test_filter arrives as TESTBRIDGE_TEST_ONLY and selects as a
// filter on the command line does, alone or beside the shards.
TEST(TestbridgeTestOnly, SelectsAsACommandLineFilter) {
  const DemoRun by_variable =
      run_demo({"--test-threads", "1"},
               {{{"TESTBRIDGE_TEST_ONLY", "passes"}}, std::nullopt});
  const DemoRun by_argument = run_demo({"--test-threads", "1", "passes"});
  EXPECT_EQ(reported_cases(by_variable.out), reported_cases(by_argument.out));
  // Spelled out as well, because two runs that both ignored the filter would also agree with each
  // other.
  EXPECT_EQ(reported_cases(by_variable.out),
            (std::vector<std::string>{"expected_failure_passes",
                                      "passes_and_prints_to_both_streams",
                                      "passes_quietly"}));

  // The filter applies before the split: of the three names above, at positions 0 to 2, shard 1 of
  // 2 gets position 1 alone.
  auto env = shard_env(1, 2);
  env["TESTBRIDGE_TEST_ONLY"] = "passes";
  const DemoRun sharded =
      run_demo({"--test-threads", "1"}, {env, std::nullopt});
  EXPECT_EQ(reported_cases(sharded.out),
            (std::vector<std::string>{"passes_and_prints_to_both_streams"}));
}

// One way for a run to end, with the exit status and the state of the marker file expected
// afterwards. `what` describes the row and also supplies the test's name.
struct PrematureExitRow {
  const char* what;
  std::vector<std::string> args;
  bool use_process_ending_demo;
  int status;
  bool marker_left;
  //! VOR_TEST_SUPERVISOR=0: no fresh process goes on after a case ends it.
  bool unsupervised = false;
};

class PrematureExitFileTest : public testing::TestWithParam<PrematureExitRow> {
};

// The marker exists while the run is in progress and only a run that ends
// with its report complete, passed or failed, removes it: supervised, a run
// that a case ended goes on to its end.
TEST_P(PrematureExitFileTest, IsLeftOnlyByARunThatDied) {
  const PrematureExitRow& row = GetParam();
  const testkit::ScratchFolder folder("harness_engine");
  const std::string marker = file_in(folder, "premature_exit");
  DemoSettings settings{{{"TEST_PREMATURE_EXIT_FILE", marker}}, std::nullopt};
  // Set through the test's own environment, which is applied after the inherited VOR_ variables
  // are cleared.
  if (row.unsupervised) settings.env["VOR_TEST_SUPERVISOR"] = "0";
  const DemoRun run = run_harness_program(row.use_process_ending_demo
                                              ? HARNESS_PROCESS_ENDING_DEMO_PATH
                                              : HARNESS_DEMO_PATH,
                                          row.args, settings);
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_EQ(fs::exists(marker), row.marker_left) << row.what;
}

// Supervised, a case that ends its process counts as a failure, even with _exit(0): the status is
// 101 and the marker is gone. Unsupervised, the status is the same but the marker stays, so the
// marker is what tells the two apart. The SIGSEGV rows also expect 101, not the 139 that
// run_harness_program would give for a program killed by that signal.
INSTANTIATE_TEST_SUITE_P(
    Ends, PrematureExitFileTest,
    testing::Values(
        PrematureExitRow{
            "passed", {"--exact", "passes_quietly"}, false, 0, false},
        PrematureExitRow{"failed", {"--test-threads", "2"}, false, 101, false},
        PrematureExitRow{"listed", {"--list"}, false, 0, false},
        PrematureExitRow{
            "bad command line", {"--frobnicate"}, false, 101, false},
        PrematureExitRow{"case called std::exit",
                         {"--exact", "calls_exit"},
                         true,
                         101,
                         false},
        PrematureExitRow{"case called _exit(0)",
                         {"--exact", "calls_underscore_exit"},
                         true,
                         101,
                         false},
        PrematureExitRow{"case died of SIGSEGV",
                         {"--exact", "dies_of_sigsegv"},
                         true,
                         101,
                         false},
        PrematureExitRow{"unsupervised case called std::exit",
                         {"--exact", "calls_exit"},
                         true,
                         101,
                         true,
                         true},
        PrematureExitRow{"unsupervised case died of SIGSEGV",
                         {"--exact", "dies_of_sigsegv"},
                         true,
                         101,
                         true,
                         true}),
    [](const auto& row) {
      // "case called _exit(0)" -> "case_called__exit_0_"
      std::string name = row.param.what;
      // GoogleTest accepts only letters, digits and underscores in these names. The cast is needed
      // because isalnum is undefined for negative char values. Rows whose texts differ only in
      // punctuation would end up with the same name.
      for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
      }
      return name;
    });

}  // namespace
