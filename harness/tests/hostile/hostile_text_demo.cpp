// File: harness/tests/hostile/hostile_text_demo.cpp
//
// A harness executable whose case names, failure messages, ignore message
// and output hold everything a report format must survive: markup ("<",
// "&", quotes), the CDATA end "]]>", ANSI colour escapes, other control
// characters, a NUL, invalid UTF-8 and U+FFFE. hostile_report_test runs it
// with every format and colour option and reads the reports back with real
// parsers. Most cases fail on purpose; none is registered with CTest.

#include <array>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Every hostile piece at once; the test looks for parts of it.
constexpr std::string_view kHostile =
    "<b a=\"1\" b='2'>&amp; ]]> ]]]]>> \x1b[31mred\x1b[0m \x01\x07\x08\x0b\x0c"
    "\x7f \xc2\x85 nul\0 bad \xff\xfe\xc3 \xef\xbf\xbe end"sv;

void fails_with_hostile_message() {
  harness::out() << "out: " << kHostile << "\n";
  harness::err() << "err: " << kHostile << "\n";
  harness::fail("message: " + std::string(kHostile));
}

void fails_equality_of_hostile_texts() {
  harness::check_eq(std::string(kHostile), std::string("calm"),
                    "hostile equality");
}

void throws_hostile_exception() {
  throw std::runtime_error("what: " + std::string(kHostile));
}

void passes_with_hostile_output() { harness::out() << kHostile << "\n"; }

void never_runs() { harness::fail("an ignored case must not run"); }

// Names sorted by bytes, as the harness lists them.
constexpr std::array kCases{
    harness::make_case<&fails_with_hostile_message>(
        "\x1b[31mcolour_escape\x1b[0m_in_name"),
    harness::make_case<&fails_equality_of_hostile_texts>(
        "cdata_end_]]>_in_name"),
    harness::make_case<&throws_hostile_exception>(
        "control_\x01\x08\x0b_and_nul_\0_in_name"sv),
    harness::make_case<&never_runs>("ignored_<with>_&_\"quotes\"")
        .ignore(kHostile),
    harness::make_case<&passes_with_hostile_output>(
        "invalid_utf8_\xff\xc0\xaf_\xef\xbf\xbe_in_name"),
    harness::make_case<&fails_with_hostile_message>(
        "markup_<b>&amp;</b>_in_name"),
    harness::make_case<&passes_with_hostile_output>(
        "tab\tnew\nline\rcarriage_in_name"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
