/*
 * Runs shown_on_terminal over a table of inputs and compares each result with the exact expected
 * bytes. The rows pair neighbours on both sides of a rule, such as U+009B, which is escaped, and
 * U+00A0, which is kept.
 */
#include "yeb/terminal_text.hpp"

#include <array>
#include <string>

#include "harness/case.hpp"
#include "test_cases.hpp"

namespace yeb::test {

void terminal_text_escapes_what_a_terminal_could_act_on() {
  struct Row {
    std::string_view name;
    std::string_view text;
    std::string_view shown;
  };
  // A hex escape in a literal swallows every hex digit after it, so "\x9b" and "31m" must stay
  // separate pieces. The NUL row passes its length because a plain literal would end at the NUL.
  static constexpr Row kRows[] = {
      {"plain text and a backslash", "a/b c\\d", "a/b c\\d"},
      {"escape sequence", "perch\x1b[31mred", "perch\\x1b[31mred"},
      {"bell, line end, carriage return, tab", "a\ab\nc\rd\te",
       "a\\x07b\\x0ac\\x0dd\\x09e"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"NUL", std::string_view("a\0b", 3), "a\\x00b"},
      {"UTF-8 letters kept", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x90\xa6",
       "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x90\xa6"},
      {"C1 control CSI as UTF-8",
       "a\xc2\x9b"
       "31m",
       "a\\xc2\\x9b31m"},
      {"U+00A0 is no control",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"lone C1 byte",
       "a\x9b"
       "31m",
       "a\\x9b31m"},
      {"overlong ESC", "a\xc0\x9b", "a\\xc0\\x9b"},
      {"truncated sequence", "a\xe2\x82", "a\\xe2\\x82"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const Row& row : kRows) {
    harness::check_eq(shown_on_terminal(row.text), row.shown,
                      std::string(row.name));
  }
}

namespace {

constexpr std::array kCases{
    harness::make_case<&terminal_text_escapes_what_a_terminal_could_act_on>(
        "terminal_text_escapes_what_a_terminal_could_act_on"),
};
// An entry added out of name order stops the build.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> terminal_text_cases() {
  return kCases;
}

}  // namespace yeb::test
