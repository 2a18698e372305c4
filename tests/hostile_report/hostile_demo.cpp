// File: tests/hostile_report/hostile_demo.cpp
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

constexpr harness::CaseDescriptor hostile_case(
    std::string_view name, harness::CaseProcedure procedure) {
  harness::CaseDescriptor descriptor;
  descriptor.name = name;
  descriptor.source = {"tests/hostile_report/hostile_demo.cpp", 1, 1, 1, 1};
  descriptor.procedure = procedure;
  return descriptor;
}

constexpr harness::CaseDescriptor ignored(harness::CaseDescriptor descriptor) {
  descriptor.ignored = true;
  descriptor.ignore_message = kHostile;
  return descriptor;
}

// Names sorted by bytes, as the harness lists them.
constexpr std::array kCases{
    hostile_case("\x1b[31mcolour_escape\x1b[0m_in_name",
                 harness::adapt<fails_with_hostile_message>),
    hostile_case("cdata_end_]]>_in_name",
                 harness::adapt<fails_equality_of_hostile_texts>),
    hostile_case("control_\x01\x08\x0b_and_nul_\0_in_name"sv,
                 harness::adapt<throws_hostile_exception>),
    ignored(hostile_case("ignored_<with>_&_\"quotes\"",
                         harness::adapt<never_runs>)),
    hostile_case("invalid_utf8_\xff\xc0\xaf_\xef\xbf\xbe_in_name",
                 harness::adapt<passes_with_hostile_output>),
    hostile_case("markup_<b>&amp;</b>_in_name",
                 harness::adapt<fails_with_hostile_message>),
    hostile_case("tab\tnew\nline\rcarriage_in_name",
                 harness::adapt<passes_with_hostile_output>),
};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
