/*
 * Table-driven checks of parse_payload and read_payload. One table fixes which texts are accepted
 * and which fields come out of them; the others fix where reading from a stream ends: at the byte
 * limit, after the first closed object or array, or at the end of input. The cases are listed by
 * name in a constexpr array that payload_cases hands out as a span.
 */
#include "yeb/payload.hpp"

#include <sstream>
#include <string>

#include "harness/case.hpp"
#include "test_cases.hpp"

namespace yeb::test {

// A member of the wrong type counts as absent, not as an error: the text "true" leaves
// stop_hook_active false, and the number 42 leaves the session empty. Text after the object, or a
// byte that is not UTF-8 such as \xff, makes the whole payload fail.
void payload_parse_takes_session_and_stop_hook_flag() {
  struct Row {
    std::string_view text;
    bool ok;
    std::optional<std::string_view> session_id;
    bool stop_hook_active;
  };
  const Row rows[] = {
      {R"({"session_id":"test-session"})", true, "test-session", false},
      {R"({"session_id":"s","stop_hook_active":true})", true, "s", true},
      {R"({"session_id":"s","stop_hook_active":false})", true, "s", false},
      {R"({"stop_hook_active":"true"})", true, std::nullopt, false},
      {R"({"session_id":42})", true, std::nullopt, false},
      {"{}", true, std::nullopt, false},
      {" {\"session_id\":\"s\"}\n", true, "s", false},
      {"", false, std::nullopt, false},
      {"not json", false, std::nullopt, false},
      {"[1,2]", false, std::nullopt, false},
      {"null", false, std::nullopt, false},
      {R"({"session_id":"s"} trailing)", false, std::nullopt, false},
      {"{\"session_id\":\"\xff\"}", false, std::nullopt, false},
  };
  for (const Row& row : rows) {
    const std::string what(row.text);
    const auto payload = parse_payload(row.text);
    harness::check_eq(payload.ok(), row.ok, what + ": accepted");
    // A rejected payload has no value to look into.
    if (!payload.ok()) continue;
    harness::check_eq(payload->session_id.has_value(),
                      row.session_id.has_value(), what + ": session present");
    if (row.session_id) {
      harness::check_eq(*payload->session_id, *row.session_id,
                        what + ": session");
    }
    harness::check_eq(payload->stop_hook_active, row.stop_hook_active,
                      what + ": stop_hook_active");
  }
}

// The limit is inclusive: 100000 bytes are read, one more is an error. The filler 'x' opens no
// object or array, so the read cannot end early at a closing bracket.
void payload_read_stops_past_the_limit() {
  constexpr std::size_t kLimit = 100000;
  struct Row {
    std::size_t size;
    bool ok;
  };
  static constexpr Row kRows[] = {
      {0, true}, {kLimit, true}, {kLimit + 1, false}};
  for (const Row& row : kRows) {
    std::istringstream input(std::string(row.size, 'x'));
    const auto text = read_payload(input, kLimit);
    harness::check_eq(text.ok(), row.ok,
                      "payload of " + std::to_string(row.size));
    if (text.ok()) harness::check_eq(text->size(), row.size, "bytes read");
  }
}

// An input that starts with something other than an object or array, or whose object never closes,
// is read to its end and still succeeds, since judging the JSON is left to parse_payload.
void payload_read_ends_with_the_first_object() {
  struct Row {
    std::string_view name;
    std::string_view input;
    std::string_view read;
  };
  // In the row with the escaped backslash, the second backslash is used up by the first, so the
  // quote after it closes the string and the brace ends the object before "rest".
  static constexpr Row kRows[] = {
      {"object, then more", R"({"session_id":"s"}{"x":1})",
       R"({"session_id":"s"})"},
      {"leading white space, line end after", " \n{\"a\":1}\n", " \n{\"a\":1}"},
      {"braces and quotes inside strings",
       R"({"a":"}\"{","b":{"c":[1,{"d":"]"}]}} tail)",
       R"({"a":"}\"{","b":{"c":[1,{"d":"]"}]}})"},
      {"escaped backslash before a quote", R"({"a":"\\"}rest)",
       R"({"a":"\\"})"},
      {"array", "[1,[2]] x", "[1,[2]]"},
      {"not an object: to the end", "null x", "null x"},
      {"unfinished object: to the end", R"({"a":"b")", R"({"a":"b")"},
  };
  for (const Row& row : kRows) {
    std::istringstream input{std::string(row.input)};
    const auto text = read_payload(input, 1000);
    harness::check(text.ok(), std::string(row.name) + ": not read");
    harness::check_eq(*text, row.read, std::string(row.name));
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<&payload_parse_takes_session_and_stop_hook_flag>(
        "payload_parse_takes_session_and_stop_hook_flag"),
    harness::make_case<&payload_read_ends_with_the_first_object>(
        "payload_read_ends_with_the_first_object"),
    harness::make_case<&payload_read_stops_past_the_limit>(
        "payload_read_stops_past_the_limit"),
};
// A new case goes in at its place by name, or the build stops here.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> payload_cases() { return kCases; }

}  // namespace yeb::test
