// File: tests/hostile_report/hostile_report_test.cpp
//
// The machine-readable reports stay well-formed whatever the case names,
// messages and output hold: hostile_demo is run with each report format,
// colour choice, --show-output and thread count, and its json lines are
// read back by nlohmann::json and its junit document by expat. The names,
// the failure messages and the captured output must come through, made
// valid UTF-8 and with the characters XML cannot carry escaped, never
// dropped whole. (--no-capture is left out: then the cases write to the
// console themselves, and their output is not part of the report.)

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.hpp"
#include "harness/text.hpp"

namespace {

using version_changelog::CapturedOutput;
using version_changelog::Command;

// The build must define this macro as a string literal that names the demo executable.
const std::string kDemo = HOSTILE_DEMO_PATH;

// The case names after lossy decoding; the junit report also escapes what
// XML cannot carry, so it is compared through `xml_visible` below.
const std::vector<std::string> kNames{
    harness::decode_utf8_lossy("\x1b[31mcolour_escape\x1b[0m_in_name"),
    "cdata_end_]]>_in_name",
    std::string("control_\x01\x08\x0b_and_nul_\0_in_name", 32),
    "ignored_<with>_&_\"quotes\"",
    harness::decode_utf8_lossy(
        "invalid_utf8_\xff\xc0\xaf_\xef\xbf\xbe_in_name"),
    "markup_<b>&amp;</b>_in_name",
    "tab\tnew\nline\rcarriage_in_name",
};

// Pieces of the hostile text that every format keeps as they are.
const std::vector<std::string> kKeptPieces{
    "<b a=\"1\" b='2'>&amp; ]]> ]]]]>> ", "[31mred", " bad \xEF\xBF\xBD",
    " end"};

CapturedOutput run_demo(const std::vector<std::string>& args) {
  Command command(kDemo);
  for (const std::string& arg : args) command.arg(arg);
  command.set_env("VOR_UNSTABLE", "1");
  // Settings inherited from the surrounding run are removed, so that the thread count and output
  // choices come from the arguments alone.
  for (const char* name :
       {"VOR_TEST_THREADS", "VOR_TEST_NOCAPTURE", "VOR_BACKTRACE",
        "VOR_TEST_SHUFFLE", "VOR_TEST_SHUFFLE_SEED"}) {
    command.remove_env(name);
  }
  return version_changelog::start_and_capture(command, "hostile_demo");
}

bool has_raw_control(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // cast keeps UTF-8 sequences from being taken for controls.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// json

std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(text);
  // getline removes only the line feed, so a tab or carriage return left inside a line is reported
  // as a raw control byte.
  for (std::string line; std::getline(stream, line);) {
    EXPECT_FALSE(has_raw_control(line)) << "raw control byte in: " << line;
    lines.push_back(nlohmann::json::parse(line));  // throws on a bad line
  }
  return lines;
}

// ---------------------------------------------------------------------------
// junit

struct JunitDocument {
  std::vector<std::string> cases;
  std::map<std::string, std::string> failure_messages;
  std::string text;
  // Name of the testcase element started last; a failure element carries no case name that is read
  // here, so its message is filed under this one.
  std::string current;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& doc = *static_cast<JunitDocument*>(data);
  std::map<std::string, std::string> attrs;
  // Expat passes names and values alternately, ended by a null pointer, with entities already
  // decoded: a value written as &amp;amp; arrives as &amp;.
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    attrs[attributes[i]] = attributes[i + 1];
  }
  const std::string element = name;
  if (element == "testcase") {
    doc.current = attrs["name"];
    doc.cases.push_back(doc.current);
  } else if (element == "failure") {
    doc.failure_messages[doc.current] = attrs["message"];
  }
}

// An end tag changes nothing: current stays until the next testcase replaces it.
void on_end(void*, const XML_Char*) {}

// Expat may split one run of text over several calls and does not terminate it with a NUL, so each
// piece is appended by its length. The text of all cases ends up in one string.
void on_text(void* data, const XML_Char* text, int length) {
  static_cast<JunitDocument*>(data)->text.append(
      text, static_cast<std::size_t>(length));
}

JunitDocument parse_junit(const std::string& xml) {
  JunitDocument doc;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &doc);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  // The last argument marks this buffer as the final one, so a document that is cut short is an
  // error and not a wait for more input.
  const auto status =
      XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
  const std::string error = XML_ErrorString(XML_GetErrorCode(parser));
  const auto line = XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  EXPECT_EQ(status, XML_STATUS_OK) << error << " at line " << line << "\n"
                                   << xml;
  return doc;
}

// What XML can show of a name: the characters it forbids (controls other
// than tab, line feed and carriage return; U+FFFE) stand as \u{..}.
std::string xml_visible(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%02x}", byte);
      out += escape;
    } else if (name.compare(i, 3, "\xEF\xBF\xBE") == 0) {
      out += "\\u{fffe}";
      // U+FFFE takes three bytes in UTF-8: two are skipped here and the third by the loop's own
      // step.
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// ---------------------------------------------------------------------------

using Options = std::tuple<std::string, std::string, bool, std::string>;

class HostileReport : public ::testing::TestWithParam<Options> {
 protected:
  std::vector<std::string> args() const {
    const auto& [format, color, show_output, threads] = GetParam();
    std::vector<std::string> words{"-Z",      "unstable-options",
                                   "--format", format,
                                   "--color",  color,
                                   "--test-threads", threads};
    if (show_output) words.emplace_back("--show-output");
    return words;
  }
};

TEST_P(HostileReport, ParsesAndKeepsNamesMessagesAndOutput) {
  const CapturedOutput run = run_demo(args());
  // The demo has cases that fail on purpose, so 101 is the expected end of a complete run; with
  // any other status the report is not worth parsing.
  ASSERT_EQ(run.status.code(), 101) << run.status.diagnostic() << "\n"
                                    << run.stderr_bytes;
  const bool show_output = std::get<2>(GetParam());

  if (std::get<0>(GetParam()) == "json") {
    std::vector<nlohmann::json> events;
    ASSERT_NO_THROW(events = json_lines(run.stdout_bytes)) << run.stdout_bytes;
    std::map<std::string, nlohmann::json> outcomes;
    for (const auto& event : events) {
      if (event["type"] == "test" && event["event"] != "started") {
        // With three threads the outcomes may arrive in any order. The map sorts them by bytes,
        // the order kNames is written in, so the comparison below does not depend on timing.
        outcomes[event["name"].get<std::string>()] = event;
      }
    }
    std::vector<std::string> names;
    for (const auto& [name, event] : outcomes) names.push_back(name);
    EXPECT_EQ(names, kNames);
    for (const auto& [name, event] : outcomes) {
      const std::string event_name = event["event"];
      // An ignored case never runs and has no output to search; its ignore message must carry the
      // hostile text instead.
      if (event_name == "ignored") {
        EXPECT_NE(event["message"].get<std::string>().find(kKeptPieces[0]),
                  std::string::npos);
        continue;
      }
      // Output of a passing case is only demanded when --show-output was given, while a failed
      // case must have it either way.
      if (event_name == "ok" && !show_output) continue;
      // The event is const, and operator[] on a const json object requires the key to exist, so
      // this check must stop the test before the lookup.
      ASSERT_TRUE(event.contains("stdout")) << name;
      const std::string out = event["stdout"];
      for (const std::string& piece : kKeptPieces) {
        EXPECT_NE(out.find(piece), std::string::npos)
            << name << " lacks " << piece << " in: " << out;
      }
    }
    return;
  }

  const JunitDocument doc = parse_junit(run.stdout_bytes);
  std::vector<std::string> expected;
  for (const std::string& name : kNames) expected.push_back(xml_visible(name));
  // The cases are compared in document order, so the junit report must list them sorted by name,
  // ignored one included, even when three threads ran them.
  EXPECT_EQ(doc.cases, expected);
  // Four cases fail: colour_escape and markup through harness::fail, cdata_end through check_eq
  // and control through an exception. The two that pass and the ignored one must have no failure
  // element.
  EXPECT_EQ(doc.failure_messages.size(), 4u);
  for (const auto& [name, message] : doc.failure_messages) {
    // This is the text after expat's decoding, so a report that left the ampersand unescaped would
    // show a bare & here and not match.
    EXPECT_NE(message.find("&amp; ]]>"), std::string::npos) << message;
  }
  for (const std::string& piece : kKeptPieces) {
    EXPECT_NE(doc.text.find(piece), std::string::npos)
        << "output lacks " << piece << " in: " << doc.text;
  }
  // XML cannot carry the escape byte, so the colour code must appear in the output as visible
  // text.
  EXPECT_NE(doc.text.find("\\u{1b}[31mred"), std::string::npos);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so every option takes part: json, auto, true and 3 give json_auto_show_output_threads_3.
std::string options_name(const ::testing::TestParamInfo<Options>& param) {
  const auto& [format, color, show_output, threads] = param.param;
  return format + "_" + color + (show_output ? "_show_output" : "") +
         "_threads_" + threads;
}

// Two formats, three colours, two output choices and two thread counts make 24 runs of the demo.
INSTANTIATE_TEST_SUITE_P(
    EveryFormatAndColour, HostileReport,
    ::testing::Combine(::testing::Values("json", "junit"),
                       ::testing::Values("auto", "always", "never"),
                       ::testing::Bool(), ::testing::Values("1", "3")),
    options_name);

TEST(HostileListing, JsonLinesParseAndNameEveryCase) {
  const CapturedOutput run = run_demo(
      {"-Z", "unstable-options", "--format", "json", "--list"});
  // Listing runs no case, so the status is 0 although a real run of the same cases fails.
  ASSERT_EQ(run.status.code(), 0) << run.stderr_bytes;
  std::vector<nlohmann::json> events;
  ASSERT_NO_THROW(events = json_lines(run.stdout_bytes)) << run.stdout_bytes;
  std::vector<std::string> names;
  for (const auto& event : events) {
    // Names are kept in the order they are printed, unlike in the run test above, so the listing
    // itself must be sorted.
    if (event["event"] == "discovered") names.push_back(event["name"]);
  }
  EXPECT_EQ(names, kNames);
}

}  // namespace
