// File: harness/src/report/xml_text.hpp
//
// Any bytes made safe for an XML 1.0 document: invalid UTF-8 becomes U+FFFD,
// and characters XML 1.0 cannot carry at all (most C0 controls, among them
// the ESC of terminal colour codes, and U+FFFE, U+FFFF) are written as
// visible \u{..} escapes.
//
//   xml += "<x name=\"" + detail::xml_attribute(name) + "\">";
//   xml += detail::xml_cdata(output);

#pragma once

#include <string>
#include <string_view>

namespace harness::detail {

//! For use between double quotes; also escapes tab, line feed and carriage
//! return so attribute normalisation keeps them.
std::string xml_attribute(std::string_view bytes);

//! A whole CDATA section (or several, where the text holds "]]>").
std::string xml_cdata(std::string_view bytes);

}  // namespace harness::detail
