// XML escaping for the junit report: markup, CDATA ends, characters XML 1.0
// cannot carry, and invalid UTF-8.

#include "report/xml_text.hpp"

#include <array>
#include <harness/case.hpp>
#include <string>
#include <string_view>

#include "unit_cases.hpp"

namespace {

// Checks how arbitrary captured text becomes XML attribute text and CDATA sections. Each case runs
// its rows through one escaping function and compares the whole output. The cases reach the runner
// through the table that xml_text_cases returns.
struct XmlRow {
  std::string_view input;
  std::string_view expected;
};

void attribute_escapes_markup_and_line_ends() {
  // Line ends and tabs become character references because a parser turns literal ones in
  // attributes into spaces. XML 1.0 forbids ESC even as a reference, so it is spelled out as plain
  // text.
  constexpr std::array rows{
      XmlRow{"plain", "plain"},
      XmlRow{"<a href=\"x\">&'</a>",
             "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
      XmlRow{"one\ntwo\tthree\r", "one&#10;two&#9;three&#13;"},
      XmlRow{"\x1b[31mred\x1b[0m", "\\u{1b}[31mred\\u{1b}[0m"},
      XmlRow{"nul\x01\x08", "nul\\u{01}\\u{08}"},
      XmlRow{"bad \xFF", "bad \xEF\xBF\xBD"},
      XmlRow{"\xEF\xBF\xBE", "\\u{fffe}"},
  };
  for (const auto& row : rows) {
    harness::check_eq(harness::detail::xml_attribute(row.input),
                      std::string(row.expected), "attribute text");
  }
}

void cdata_splits_at_every_section_end() {
  // A section end is cut between "]]" and ">": "x]]>y" yields one section holding "x]]" and
  // another holding ">y", which a parser joins again.
  constexpr std::array rows{
      XmlRow{"", "<![CDATA[]]>"},
      XmlRow{"a < b & c", "<![CDATA[a < b & c]]>"},
      XmlRow{"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      XmlRow{"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      XmlRow{"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      XmlRow{"esc\x1b", "<![CDATA[esc\\u{1b}]]>"},
  };
  for (const auto& row : rows) {
    harness::check_eq(harness::detail::xml_cdata(row.input),
                      std::string(row.expected), "CDATA section");
  }
}

constexpr std::array kCases{
    harness::make_case<&attribute_escapes_markup_and_line_ends>(
        "xml_attribute_escapes_markup_and_line_ends"),
    harness::make_case<&cdata_splits_at_every_section_end>(
        "xml_cdata_splits_at_every_section_end"),
};

}  // namespace

std::span<const harness::CaseDescriptor> xml_text_cases() { return kCases; }
