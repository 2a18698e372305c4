// The text forms: quoted values, lossy UTF-8, white-space trimming, and the
// messages the checks build from them.

#include <array>
#include <harness/case.hpp>
#include <harness/text.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "unit_cases.hpp"

namespace {

using namespace std::string_view_literals;

// Pins down the harness's text functions and the failure messages its checks build from them. The
// quoting, decoding and trimming cases each walk a constexpr table, pass every input through the
// function under test and compare the result with the expected column. The remaining cases provoke
// failures on purpose, catch them, and compare the message or the recorded position. A table at
// the end pairs each case function with its name, and text_cases hands that table out.
struct TextRow {
  std::string_view input;
  std::string_view expected;
};

void quoted_escapes_quotes_backslashes_and_controls() {
  constexpr std::array rows{
      TextRow{"", R"("")"},
      TextRow{"plain text", R"("plain text")"},
      TextRow{R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      TextRow{"\n\r\t"sv, R"("\n\r\t")"},
      TextRow{"a\0b"sv, R"("a\0b")"},
      TextRow{"\x01\x1b[0m\x7f", R"("\u{01}\u{1b}[0m\u{7f}")"},
      TextRow{"next\xC2\x85line", R"("next\u{85}line")"},
      TextRow{"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
              "\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\""},
  };
  for (const auto& row : rows) {
    harness::check_eq(harness::quoted(row.input), std::string(row.expected),
                      "quoted form");
  }
}

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// Expands the table shorthand: "end?" becomes "end" followed by the bytes EF BF BD, six bytes in
// all.
std::string replaced(std::string_view pattern) {
  std::string out;
  for (const char c : pattern) {
    if (c == '?') {
      out += kFffd;
    } else {
      out += c;
    }
  }
  return out;
}

// Each maximal ill-formed subpart becomes one U+FFFD ("?" in the expected
// column).
void lossy_decoding_replaces_each_maximal_ill_formed_subpart() {
  constexpr std::array rows{
      TextRow{"valid \xE2\x9C\x93", "valid \xE2\x9C\x93"},
      TextRow{"\xFF", "?"},
      TextRow{"a\xF1\x80\x80\xE1\x80\xC2"
              "b\x80"
              "c\x80\xBF"
              "d",
              "a???b?c??d"},
      TextRow{"end\xE2\x82", "end?"},
      TextRow{"\xC0\xAF", "??"},
      TextRow{"\xED\xA0\x80", "???"},
      TextRow{"\xF4\x90\x80\x80", "????"},
      TextRow{"\xF0\x9F\x98"
              "a",
              "?a"},
      TextRow{"\xE0\x80\x80", "???"},
      TextRow{"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80?"},
  };
  for (const auto& row : rows) {
    // Every "?" in the expected column turns into U+FFFD, so no row can expect a literal question
    // mark.
    const std::string expected = row.expected.find('?') == std::string::npos
                                     ? std::string(row.expected)
                                     : replaced(row.expected);
    harness::check_eq(harness::decode_utf8_lossy(row.input), expected,
                      "lossy decoding");
    // Input is valid exactly when decoding leaves it unchanged: "\xFF" decodes to three other
    // bytes, so it must be reported invalid.
    harness::check_eq(harness::is_valid_utf8(row.input),
                      harness::decode_utf8_lossy(row.input) == row.input,
                      "validity agrees with decoding");
  }
}

void trimming_removes_unicode_white_space_only() {
  // U+200B and U+FEFF look blank but lack the White_Space property, so they stay. A lone A0 byte
  // is ill-formed, not U+00A0 (C2 A0), so it stays too and shields the space before it.
  constexpr std::array rows{
      TextRow{"  \t\n x y \r\n", "x y"},
      TextRow{"\xE3\x80\x80x\xC2\xA0", "x"},
      TextRow{"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x"},
      TextRow{"\x0B\x0C"
              "x"
              "\xE1\x9A\x80\xE2\x80\xAF\xE2\x81\x9F",
              "x"},
      TextRow{" \xE2\x80\x80\xE2\x80\x8A ", ""},
      TextRow{"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
      TextRow{"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      TextRow{"", ""},
      TextRow{" \xFF ", "\xFF"},
      TextRow{"x \xA0", "x \xA0"},
  };
  for (const auto& row : rows) {
    harness::check_eq(harness::trim_white_space(row.input), row.expected,
                      "trimmed");
  }
}

constexpr std::string_view kNoFailure = "(no failure)";

// The message of the failure a check raises, or kNoFailure when it passes.
template <typename Check>
std::string failure_of(Check check) {
  // Declared outside the try block so that it is still alive while the failure is thrown and
  // caught; it ends on return, before the caller compares the message. Exceptions of other types
  // pass through.
  const harness::FailureExpected expected;
  try {
    check();
  } catch (const harness::CaseFailure& failure) {
    return failure.what();
  }
  return std::string(kNoFailure);
}

void checks_build_the_message_forms() {
  harness::check_eq(
      failure_of([] { harness::check_eq(std::string("a\"b"), "c", "texts"); }),
      std::string(
          "assertion `left == right` failed: texts\n  left: \"a\\\"b\"\n "
          "right: \"c\""),
      "equality of texts");
  // An empty message drops the colon after "failed" as well, and numbers appear without the quotes
  // that texts get.
  harness::check_eq(
      failure_of([] { harness::check_eq(-1, 1, ""); }),
      std::string("assertion `left == right` failed\n  left: -1\n right: 1"),
      "equality without a message of its own");
  harness::check_eq(failure_of([] { harness::check_eq(7, 7, "same"); }),
                    kNoFailure, "equal values pass");
  // The message carries the expression's source text, so respacing the expression means changing
  // the expected string too.
  harness::check_eq(failure_of([] { HARNESS_ASSERT(1 + 1 == 3); }),
                    std::string("assertion failed: 1 + 1 == 3"), "assertion");
  harness::check_eq(failure_of([] {
                      (void)harness::require(std::optional<int>(),
                                             "the spool body");
                    }),
                    std::string("expected a value, found none: the spool body"),
                    "missing value");
  harness::check_eq(
      failure_of([] { harness::fail_step("scratch folder", "EACCES"); }),
      std::string("scratch folder: EACCES"), "failed step");
}

void failure_records_where_the_check_is() {
  const harness::FailureExpected expected;
  // The offset is the distance down to the fail call: adding or removing a line between them
  // breaks the case.
  const auto line = std::source_location::current().line() + 2;
  try {
    harness::fail("here");
  } catch (const harness::CaseFailure& failure) {
    harness::check_eq(failure.where().line(), line, "line of the check");
    // Wrapping both names in views compares characters rather than pointers. The expected path
    // also depends on the build giving the compiler a path relative to the root.
    harness::check_eq(std::string_view(failure.where().file_name()),
                      std::string_view("harness/tests/text_test.cpp"),
                      "file of the check, relative to the project root");
    return;
  }
  harness::fail("fail() must throw");
}

constexpr std::array kCases{
    harness::make_case<&quoted_escapes_quotes_backslashes_and_controls>(
        "text_quoted_escapes_quotes_backslashes_and_controls"),
    harness::make_case<
        &lossy_decoding_replaces_each_maximal_ill_formed_subpart>(
        "text_lossy_decoding_replaces_each_maximal_ill_formed_subpart"),
    harness::make_case<&trimming_removes_unicode_white_space_only>(
        "text_trimming_removes_unicode_white_space_only"),
    harness::make_case<&checks_build_the_message_forms>(
        "checks_build_the_message_forms"),
    harness::make_case<&failure_records_where_the_check_is>(
        "checks_failure_records_where_the_check_is"),
};

}  // namespace

// The span stays valid after the return because kCases has static storage duration.
std::span<const harness::CaseDescriptor> text_cases() { return kCases; }
