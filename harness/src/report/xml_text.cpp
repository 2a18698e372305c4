/*
 * Turns arbitrary bytes into text for XML attributes and CDATA sections. Both public functions
 * first pass their input through xml_characters, which repairs the UTF-8 and spells out forbidden
 * characters, and only then deal with the markup characters of their own context.
 */
#include "report/xml_text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "harness/text.hpp"

namespace harness::detail {
namespace {

// Reads one character of valid UTF-8 at `pos`.
char32_t code_point_at(std::string_view text, std::size_t pos,
                       std::size_t& length) {
  // There are no bounds or validity checks here: a truncated character would be read past its end,
  // so callers must repair the text first.
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t value = lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
  }
  return value;
}

bool allowed_in_xml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Valid UTF-8 without characters XML forbids.
std::string xml_characters(std::string_view bytes) {
  const std::string text = decode_utf8_lossy(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    const char32_t c = code_point_at(text, pos, length);
    if (allowed_in_xml(c)) {
      out.append(text, pos, length);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%02x}",
                    static_cast<unsigned>(c));
      out += escape;
    }
    pos += length;
  }
  return out;
}

}  // namespace

std::string xml_attribute(std::string_view bytes) {
  constexpr std::array<std::pair<char, std::string_view>, 8> kReferences{{
      {'&', "&amp;"},
      {'<', "&lt;"},
      {'>', "&gt;"},
      {'"', "&quot;"},
      {'\'', "&apos;"},
      {'\t', "&#9;"},
      {'\n', "&#10;"},
      {'\r', "&#13;"},
  }};
  std::string out;
  // Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character are all 0x80
  // or above and match no ASCII key.
  for (const char c : xml_characters(bytes)) {
    const auto found = std::find_if(
        kReferences.begin(), kReferences.end(),
        [c](const auto& reference) { return reference.first == c; });
    if (found != kReferences.end()) {
      out += found->second;
    } else {
      out += c;
    }
  }
  return out;
}

std::string xml_cdata(std::string_view bytes) {
  const std::string text = xml_characters(bytes);
  std::string out = "<![CDATA[";
  std::size_t start = 0;
  // "]]>" would close the section; end it between "]]" and ">" and go on in
  // a new one.
  for (auto end = text.find("]]>"); end != std::string::npos;
       end = text.find("]]>", start)) {
    out.append(text, start, end + 2 - start);
    out += "]]><![CDATA[";
    // The next search starts at the ">", so the same terminator is not found twice. For "a]]>b"
    // the first section holds "a]]" and the second ">b".
    start = end + 2;
  }
  out.append(text, start);
  out += "]]>";
  return out;
}

}  // namespace harness::detail
