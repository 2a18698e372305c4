/*
 * Turns control characters into visible \xNN escapes so that a terminal displays them instead of
 * acting on them, while printable ASCII and other well-formed UTF-8 pass through unchanged. The
 * loop in shown_on_terminal eats the view from the front, and utf8_sequence decides whether a
 * non-ASCII byte starts a whole character or stands alone. Backslashes are not doubled, so the
 * result cannot be reliably turned back into the input.
 */
#include "yeb/terminal_text.hpp"

#include <cstddef>

namespace yeb {
namespace {

void append_escaped(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0f]);
}

// The length of the well-formed UTF-8 sequence that starts `text`, and its
// code point; 0 when the sequence is ill-formed (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    lowest = 0x80;
    code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    lowest = 0x800;
    code_point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    lowest = 0x10000;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3f);
  }
  // The byte pattern alone is not enough: e0 80 9b has the right shape but decodes to 0x1b, below
  // the 0x800 minimum.
  if (code_point < lowest || code_point > 0x10ffff ||
      (code_point >= 0xd800 && code_point <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string shown_on_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f) {
        append_escaped(out, byte);
      } else {
        out.push_back(text.front());
      }
      text.remove_prefix(1);
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(text, code_point);
    // Only one byte is consumed, so a valid character right after a broken sequence is still
    // recognised.
    if (length == 0) {
      append_escaped(out, byte);
      text.remove_prefix(1);
      continue;
    }
    // The code point is at least 0x80 here, so this catches exactly the C1 controls.
    if (code_point <= 0x9f) {
      for (std::size_t i = 0; i < length; ++i) {
        append_escaped(out, static_cast<unsigned char>(text[i]));
      }
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace yeb
