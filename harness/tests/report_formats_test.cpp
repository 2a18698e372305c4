// The machine-readable formats, read back by real parsers: every json line
// parses and the counts add up; the junit document is well-formed XML for
// expat even though the demo's names, messages and output hold markup,
// "]]>", terminal escapes, control characters and invalid UTF-8.

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "demo_process.hpp"

namespace {

// Runs the demo with a machine-readable format and hands its standard output to a parser,
// nlohmann::json for each line and expat for the whole document, so a syntax error ends the test
// before any event or element is compared. The JSON tests walk the parsed events and tally them.
// In the junit test, expat's callbacks fill a JunitDocument through the user data pointer. The
// totals a report states are then compared with what the test counted itself. These runs need both
// this environment and the -Z unstable-options arguments.
const DemoSettings kUnstable{{{"VOR_UNSTABLE", "1"}}, std::nullopt};

// Splits at line feeds. The last line's own line feed adds no extra entry, but an empty line in
// between goes to the parser and throws, because empty text is not JSON.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    events.push_back(nlohmann::json::parse(line));  // throws on a bad line
  }
  return events;
}

TEST(JsonReport, EveryLineParsesAndCountsMatchTheEvents) {
  const DemoRun run = run_demo(
      {"-Z", "unstable-options", "--format", "json", "--test-threads", "4"},
      kUnstable);
  EXPECT_EQ(run.status, 101);
  std::vector<nlohmann::json> events;
  // The vector is declared outside the macro so that it outlives the statement; a parse exception
  // becomes a fatal failure that prints the report.
  ASSERT_NO_THROW(events = json_lines(run.out)) << run.out;
  // front() and back() below need a non-empty vector, and two entries make the opening and closing
  // events distinct.
  ASSERT_GE(events.size(), 2u);

  std::map<std::string, int> results;
  int started = 0;
  for (const auto& event : events) {
    // Suite events also use the words "started" and "failed", so counting them would make both
    // tallies one too high.
    if (event["type"] != "test") continue;
    if (event["event"] == "started") {
      ++started;
    } else {
      ++results[event["event"].get<std::string>()];
    }
    if (event["event"] == "failed") {
      // contains() is used because operator[] on a const json object requires that the key exists.
      EXPECT_TRUE(event.contains("stdout"));
    }
  }
  const auto& first = events.front();
  EXPECT_EQ(first["event"], "started");
  EXPECT_EQ(first["test_count"], started);

  const auto& last = events.back();
  EXPECT_EQ(last["type"], "suite");
  EXPECT_EQ(last["event"], "failed");
  // An outcome that never occurred reads as 0 here, since the map's operator[] inserts a zero.
  EXPECT_EQ(last["passed"], results["ok"]);
  EXPECT_EQ(last["failed"], results["failed"]);
  EXPECT_EQ(last["ignored"], results["ignored"]);
  EXPECT_EQ(last["filtered_out"], 0);
  // Each started case must end in one of these three outcomes; a case without an end, or with
  // another word, makes the sum differ from started.
  EXPECT_EQ(results["ok"] + results["failed"] + results["ignored"], started);
  EXPECT_EQ(results["failed"], 11);
}

TEST(JsonReport, FailedEventCarriesCapturedOutputAsValidText) {
  const DemoRun run =
      run_demo({"-Zunstable-options", "--format=json", "markup"}, kUnstable);
  std::vector<nlohmann::json> events;
  ASSERT_NO_THROW(events = json_lines(run.out)) << run.out;
  bool seen = false;
  for (const auto& event : events) {
    if (event["event"] != "failed" || event["type"] != "test") continue;
    // Without this flag the test would pass when no failed event matched and the loop checked
    // nothing.
    seen = true;
    const auto out = event["stdout"].get<std::string>();
    // JSON forbids a raw escape byte inside a string, so the report has to write it escaped; it is
    // a real \x1b again only after parsing.
    EXPECT_NE(out.find("]]> \x1b[31mred"), std::string::npos) << out;
    // EF BF BD is U+FFFD, the replacement character, in UTF-8; two of them stand where the output
    // held invalid bytes.
    EXPECT_NE(out.find("bad \xEF\xBF\xBD\xEF\xBF\xBD end"), std::string::npos);
    EXPECT_NE(out.find("message with <, &, ]]>"), std::string::npos);
  }
  EXPECT_TRUE(seen);
}

// What expat saw of a junit document.
struct JunitDocument {
  std::map<std::string, std::string> suite;
  std::vector<std::string> cases;
  std::vector<std::string> failed;
  std::vector<std::string> skipped;
  std::vector<std::string> skip_messages;
  std::string text;  // character data of all elements
  // Name of the testcase opened last. The failure and skipped elements are attributed to it, so it
  // must be set before they start.
  std::string current_case;
};

// expat passes attributes as one array of alternating names and values that ends in a null
// pointer, hence the step of two. The strings are copied because expat owns them.
void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& doc = *static_cast<JunitDocument*>(data);
  std::map<std::string, std::string> attrs;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    attrs[attributes[i]] = attributes[i + 1];
  }
  const std::string element = name;
  if (element == "testsuite") doc.suite = attrs;
  if (element == "testcase") {
    doc.current_case = attrs["name"];
    doc.cases.push_back(doc.current_case);
  }
  if (element == "failure") doc.failed.push_back(doc.current_case);
  if (element == "skipped") {
    doc.skipped.push_back(doc.current_case);
    // Without a message attribute this stores an empty string, which is the "" expected for the
    // case ignored without a reason.
    doc.skip_messages.push_back(attrs["message"]);
  }
}

void on_end(void*, const XML_Char*) {}

// The text is not null-terminated and may arrive in several pieces. Appending joins them, so a
// "]]>" split over two CDATA sections is whole again.
void on_text(void* data, const XML_Char* text, int length) {
  static_cast<JunitDocument*>(data)->text.append(
      text, static_cast<std::size_t>(length));
}

TEST(JunitReport, IsWellFormedXmlWithTheCounts) {
  const DemoRun run = run_demo(
      {"-Z", "unstable-options", "--format", "junit", "--test-threads", "3"},
      kUnstable);
  EXPECT_EQ(run.status, 101);

  JunitDocument doc;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &doc);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  // The final 1 marks this as the last piece of input, so a document that stops early is an error
  // too.
  const auto status =
      XML_Parse(parser, run.out.data(), static_cast<int>(run.out.size()), 1);
  // The error and the line number are read before XML_ParserFree, which ends the parser's life;
  // the assertion comes after it so that a failure does not leak the parser.
  const XML_LChar* error_text = XML_ErrorString(XML_GetErrorCode(parser));
  const std::string error = error_text != nullptr ? error_text : "";
  const auto line = XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  ASSERT_EQ(status, XML_STATUS_OK) << error << " at line " << line << "\n"
                                   << run.out;

  EXPECT_EQ(doc.suite["tests"], std::to_string(doc.cases.size()));
  EXPECT_EQ(doc.suite["failures"], std::to_string(doc.failed.size()));
  EXPECT_EQ(doc.suite["skipped"], std::to_string(doc.skipped.size()));
  EXPECT_EQ(doc.failed.size(), 11u);
  EXPECT_EQ(doc.skipped.size(), 2u);
  // Three workers finish cases in any order, so compare the messages as a set.
  std::sort(doc.skip_messages.begin(), doc.skip_messages.end());
  EXPECT_EQ(doc.skip_messages,
            (std::vector<std::string>{"", "needs a <network> & \"luck\""}));
  // The captured output survives, split CDATA and all.
  EXPECT_NE(doc.text.find("<tag attr=\"&\"> ]]> "), std::string::npos)
      << doc.text;
  EXPECT_NE(doc.text.find("message with <, &, ]]> and"), std::string::npos);
}

}  // namespace
