// Which cases a run takes: filters, --exact, --skip, the ignored options and
// --exclude-should-fail, read from the demo's report.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

// Runs the demo with each row's arguments and checks which cases the report names, the outcome
// word of each, the header's count, the filtered-out count and the exit status. The report is read
// twice, once by reported_cases for the names and once by outcome_words for the results, so both
// expectations follow report order. A single worker keeps that order fixed. The demo has 19 cases,
// so in each row the expected cases and filtered_out add up to 19, and adding a case to the demo
// changes the rows' numbers.
struct SelectionCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> expected_cases;  // in report order
  std::string expected_outcomes;            // "ok", "FAILED", "ignored" ...
  int filtered_out;
  int status;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const SelectionCase& row, std::ostream* os) { *os << row.name; }

// Adds nothing of its own; it connects the row type with the test body and the table.
class Selection : public testing::TestWithParam<SelectionCase> {};

// Takes the run of non-space characters after each " ... ". A comma directly behind the word
// belongs to it, so a case ignored with a message gives "ignored," and one without gives
// "ignored".
std::vector<std::string> outcome_words(const std::string& report) {
  static const std::regex line(" \\.\\.\\. (\\S+)");
  std::vector<std::string> words;
  // The iterators point into report, which outlives the loop, and a default-constructed iterator
  // marks the end.
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it) {
    // Element 1 is the captured word alone; element 0 would include the dots.
    words.push_back((*it)[1]);
  }
  return words;
}

TEST_P(Selection, RunsExactlyTheSelectedCases) {
  const SelectionCase& row = GetParam();
  std::vector<std::string> args = row.args;
  args.push_back("--test-threads=1");
  // The variable is set for all rows, though just the row with -Z makes use of an experimental
  // option.
  const DemoRun run = run_demo(args, {{{"VOR_UNSTABLE", "1"}}, std::nullopt});
  // Fatal, because after a wrong status the comparisons below would only repeat the same trouble.
  ASSERT_EQ(run.status, row.status) << run.out << run.err;
  EXPECT_EQ(reported_cases(run.out), row.expected_cases);

  std::string outcomes;
  for (const auto& word : outcome_words(run.out)) {
    // The space goes in front of each word but the first, which gives "FAILED ok ok" with none at
    // the ends.
    outcomes += (outcomes.empty() ? "" : " ") + word;
  }
  EXPECT_EQ(outcomes, row.expected_outcomes);

  const std::size_t count = row.expected_cases.size();
  // Only a count of 1 takes the singular; an empty selection still prints "running 0 tests".
  const std::string header = "\nrunning " + std::to_string(count) +
                             (count == 1 ? " test\n" : " tests\n");
  // Matches at position 0 only, so nothing may come before the header's empty line.
  EXPECT_EQ(run.out.rfind(header, 0), 0u) << run.out;
  // The leading "; " fixes where the number begins; without it, an expected 6 would also be found
  // inside 16.
  const std::string filtered =
      "; " + std::to_string(row.filtered_out) + " filtered out;";
  EXPECT_NE(run.out.find(filtered), std::string::npos) << run.out;
}

// A selection that matches nothing still ends with status 0. Skips are applied after filters and
// follow --exact too: in skip_exact_whole_name, "passes" skips nothing, while "passes_quietly"
// removes a case that a filter had named. Ignored cases that are only reported count as selected,
// not as filtered out.
INSTANTIATE_TEST_SUITE_P(
    Demo, Selection,
    testing::Values(
        SelectionCase{"substring_filter",
                      {"passes"},
                      {"expected_failure_passes",
                       "passes_and_prints_to_both_streams", "passes_quietly"},
                      "FAILED ok ok",
                      16,
                      101},
        SelectionCase{"any_filter_selects",
                      {"passes_quietly", "sleeps"},
                      {"passes_quietly", "sleeps_briefly"},
                      "ok ok",
                      17,
                      0},
        SelectionCase{
            "exact_needs_whole_name", {"--exact", "passes"}, {}, "", 19, 0},
        SelectionCase{"exact_whole_name",
                      {"passes_quietly", "--exact"},
                      {"passes_quietly"},
                      "ok",
                      18,
                      0},
        SelectionCase{"no_match", {"no_such_case"}, {}, "", 19, 0},
        SelectionCase{"skip_after_filter",
                      {"passes", "--skip", "expected"},
                      {"passes_and_prints_to_both_streams", "passes_quietly"},
                      "ok ok",
                      17,
                      0},
        SelectionCase{"skip_repeated",
                      {"--skip", "fails", "--skip=throws", "--skip", "expected",
                       "--skip", "returns"},
                      {"ignored_with_message", "ignored_without_message",
                       "passes_and_prints_to_both_streams", "passes_quietly",
                       "prints_its_thread_name", "sleeps_briefly"},
                      "ignored, ignored ok ok ok ok",
                      13,
                      0},
        SelectionCase{"skip_exact_whole_name",
                      {"--exact", "--skip", "passes", "--skip",
                       "passes_quietly", "passes_quietly", "sleeps_briefly"},
                      {"sleeps_briefly"},
                      "ok",
                      18,
                      0},
        SelectionCase{"ignored_reported_not_run",
                      {"ignored"},
                      {"ignored_with_message", "ignored_without_message"},
                      "ignored, ignored",
                      17,
                      0},
        // The demo's ignored cases fail when run, which proves they ran.
        SelectionCase{"ignored_only",
                      {"--ignored"},
                      {"ignored_with_message", "ignored_without_message"},
                      "FAILED FAILED",
                      17,
                      101},
        SelectionCase{"include_ignored",
                      {"--include-ignored", "ignored", "passes_quietly"},
                      {"ignored_with_message", "ignored_without_message",
                       "passes_quietly"},
                      "FAILED FAILED ok",
                      16,
                      101},
        SelectionCase{"exclude_should_fail",
                      {"-Z", "unstable-options", "--exclude-should-fail",
                       "expected", "passes_quietly"},
                      {"passes_quietly"},
                      "ok",
                      18,
                      0}),
    [](const testing::TestParamInfo<SelectionCase>& param) {
      // The row's name becomes the last part of the test's name, so it must be unique and hold
      // only letters, digits and underscores.
      return param.param.name;
    });

}  // namespace
