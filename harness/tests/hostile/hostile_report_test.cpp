// File: harness/tests/hostile/hostile_report_test.cpp
//
// The machine-readable reports stay well-formed whatever the case names,
// messages and output hold: hostile_text_demo is run with each report format,
// colour choice, --show-output and thread count, and its json lines are
// read back by nlohmann::json and its junit document by expat. The names,
// the failure messages and the captured output must come through, made
// valid UTF-8 and with the characters XML cannot carry escaped, never
// dropped whole. (--no-capture is left out: then the cases write to the
// console themselves, and their output is not part of the report.)

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness/text.hpp"
#include "testkit/child_process.hpp"

namespace {

using testkit::CapturedOutput;
using testkit::Command;

const std::string kDemo = HOSTILE_TEXT_DEMO_PATH;

using namespace std::string_literals;

// What each case of hostile_text_demo must show of its hostile text: raw output
// and messages keep these pieces (invalid UTF-8 as U+FFFD); the equality
// failure shows the text quoted; an exception's message ends at the NUL,
// since what() is a C string.
const std::vector<std::string> kRawPieces{"<b a=\"1\" b='2'>&amp; ]]> ]]]]>> ",
                                          "[31mred", " bad \xEF\xBF\xBD",
                                          " end"};
const std::vector<std::string> kQuotedPieces{
    R"(<b a=\"1\" b='2'>&amp; ]]> ]]]]>> \u{1b}[31mred)", " bad \xEF\xBF\xBD",
    R"( end")"};
const std::vector<std::string> kExceptionPieces{
    "what: <b a=\"1\" b='2'>&amp; ]]> ]]]]>> ", "[31mred", " nul\n"};

struct HostileCase {
  //! The name after lossy decoding; junit also escapes what XML cannot
  //! carry (see `xml_visible`).
  std::string name;
  enum class Ends { failed, passed, ignored } ends;
  const std::vector<std::string>* pieces;
};

const std::vector<HostileCase> kCases{
    {harness::decode_utf8_lossy("\x1b[31mcolour_escape\x1b[0m_in_name"),
     HostileCase::Ends::failed, &kRawPieces},
    {"cdata_end_]]>_in_name", HostileCase::Ends::failed, &kQuotedPieces},
    {"control_\x01\x08\x0b_and_nul_\0_in_name"s, HostileCase::Ends::failed,
     &kExceptionPieces},
    {"ignored_<with>_&_\"quotes\"", HostileCase::Ends::ignored, &kRawPieces},
    {harness::decode_utf8_lossy(
         "invalid_utf8_\xff\xc0\xaf_\xef\xbf\xbe_in_name"),
     HostileCase::Ends::passed, &kRawPieces},
    {"markup_<b>&amp;</b>_in_name", HostileCase::Ends::failed, &kRawPieces},
    {"tab\tnew\nline\rcarriage_in_name", HostileCase::Ends::passed,
     &kRawPieces},
};

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const HostileCase& c : kCases) names.push_back(c.name);
  return names;
}

void expect_pieces(std::string_view text, const HostileCase& c) {
  for (const std::string& piece : *c.pieces) {
    EXPECT_NE(text.find(piece), std::string_view::npos)
        << harness::quoted(c.name) << " lacks " << harness::quoted(piece)
        << " in: " << text;
  }
}

CapturedOutput run_demo(const std::vector<std::string>& args) {
  Command command(kDemo);
  for (const std::string& arg : args) command.arg(arg);
  command.set_env("VOR_UNSTABLE", "1");
  for (const char* name :
       {"VOR_TEST_THREADS", "VOR_TEST_NOCAPTURE", "VOR_BACKTRACE",
        "VOR_TEST_SHUFFLE", "VOR_TEST_SHUFFLE_SEED"}) {
    command.remove_env(name);
  }
  return testkit::start_and_capture(command, "hostile_text_demo");
}

bool has_raw_control(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// json

std::vector<nlohmann::json> json_lines(std::string_view text) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream{std::string(text)};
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
  std::map<std::string, std::string> skip_messages;
  //! The character data inside each case's elements.
  std::map<std::string, std::string> outputs;
  std::string current;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& doc = *static_cast<JunitDocument*>(data);
  std::map<std::string, std::string> attrs;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    attrs[attributes[i]] = attributes[i + 1];
  }
  const std::string element = name;
  if (element == "testcase") {
    doc.current = attrs["name"];
    doc.cases.push_back(doc.current);
    doc.outputs[doc.current];
  } else if (element == "failure") {
    doc.failure_messages[doc.current] = attrs["message"];
  } else if (element == "skipped") {
    doc.skip_messages[doc.current] = attrs["message"];
  }
}

void on_end(void* data, const XML_Char* name) {
  if (std::string_view(name) == "testcase") {
    static_cast<JunitDocument*>(data)->current.clear();
  }
}

void on_text(void* data, const XML_Char* text, int length) {
  auto& doc = *static_cast<JunitDocument*>(data);
  if (doc.current.empty()) return;
  doc.outputs[doc.current].append(text, static_cast<std::size_t>(length));
}

JunitDocument parse_junit(std::string_view xml) {
  JunitDocument doc;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &doc);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  const auto status =
      XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
  const XML_LChar* error_text = XML_ErrorString(XML_GetErrorCode(parser));
  const std::string error = error_text != nullptr ? error_text : "";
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
    std::vector<std::string> words{
        "-Z",  "unstable-options", "--format", format, "--color",
        color, "--test-threads",   threads};
    if (show_output) words.emplace_back("--show-output");
    return words;
  }
};

TEST_P(HostileReport, ParsesAndKeepsNamesMessagesAndOutput) {
  const CapturedOutput run = run_demo(args());
  ASSERT_EQ(run.status.code(), 101) << run.status.diagnostic() << "\n"
                                    << run.stderr_bytes;
  const bool show_output = std::get<2>(GetParam());

  if (std::get<0>(GetParam()) == "json") {
    std::vector<nlohmann::json> events;
    ASSERT_NO_THROW(events = json_lines(run.stdout_bytes)) << run.stdout_bytes;
    std::map<std::string, nlohmann::json> outcomes;
    std::vector<std::string> names;
    for (const auto& event : events) {
      if (event["type"] == "test" && event["event"] != "started") {
        names.push_back(event["name"]);
        outcomes[names.back()] = event;
      }
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, case_names());
    for (const HostileCase& c : kCases) {
      const nlohmann::json& event = outcomes[c.name];
      switch (c.ends) {
        case HostileCase::Ends::ignored:
          EXPECT_EQ(event["event"], "ignored");
          expect_pieces(event.value("message", ""), c);
          break;
        case HostileCase::Ends::passed:
          EXPECT_EQ(event["event"], "ok");
          if (show_output) expect_pieces(event.value("stdout", ""), c);
          break;
        case HostileCase::Ends::failed:
          EXPECT_EQ(event["event"], "failed");
          expect_pieces(event.value("stdout", ""), c);
          break;
      }
    }
    return;
  }

  const JunitDocument doc = parse_junit(run.stdout_bytes);
  std::vector<std::string> expected;
  for (const HostileCase& c : kCases) expected.push_back(xml_visible(c.name));
  // With several threads the cases are listed as they finished.
  std::vector<std::string> listed = doc.cases;
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  for (const HostileCase& c : kCases) {
    const std::string name = xml_visible(c.name);
    switch (c.ends) {
      case HostileCase::Ends::ignored:
        ASSERT_TRUE(doc.skip_messages.contains(name));
        expect_pieces(doc.skip_messages.at(name), c);
        break;
      case HostileCase::Ends::passed:
        if (show_output) expect_pieces(doc.outputs.at(name), c);
        break;
      case HostileCase::Ends::failed:
        ASSERT_TRUE(doc.failure_messages.contains(name));
        expect_pieces(doc.outputs.at(name), c);
        break;
    }
  }
  // XML cannot carry ESC: it stands escaped, visibly.
  EXPECT_NE(doc.outputs.at(xml_visible(kCases[0].name)).find("\\u{1b}[31mred"),
            std::string::npos);
}

std::string options_name(const ::testing::TestParamInfo<Options>& param) {
  const auto& [format, color, show_output, threads] = param.param;
  return format + "_" + color + (show_output ? "_show_output" : "") +
         "_threads_" + threads;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormatAndColour, HostileReport,
    ::testing::Combine(::testing::Values("json", "junit"),
                       ::testing::Values("auto", "always", "never"),
                       ::testing::Bool(), ::testing::Values("1", "3")),
    options_name);

TEST(HostileListing, JsonLinesParseAndNameEveryCase) {
  const CapturedOutput run =
      run_demo({"-Z", "unstable-options", "--format", "json", "--list"});
  ASSERT_EQ(run.status.code(), 0) << run.stderr_bytes;
  std::vector<nlohmann::json> events;
  ASSERT_NO_THROW(events = json_lines(run.stdout_bytes)) << run.stdout_bytes;
  std::vector<std::string> names;
  for (const auto& event : events) {
    if (event["event"] == "discovered") names.push_back(event["name"]);
  }
  EXPECT_EQ(names, case_names());
}

}  // namespace
