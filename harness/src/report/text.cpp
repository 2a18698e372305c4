/*
 * Quotes, repairs, checks and trims text that may hold malformed UTF-8. The public functions walk
 * the bytes with one shared decoder, advancing by the length it reports, which is at least one
 * even for bad bytes, so the walks always end. They differ in what they do with an ill-formed
 * step: copy it, replace it, reject the text or stop trimming.
 */
#include "harness/text.hpp"

#include <optional>

namespace harness {
namespace {

// U+FFFD encoded as UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One step of UTF-8 decoding at `pos`: either a well-formed character of
// `length` bytes, or a maximal ill-formed subpart of `length` bytes (at least
// one) that stands for one U+FFFD.
struct Step {
  bool well_formed;
  std::size_t length;
  char32_t code_point;
};

// Needs `pos` to be inside `bytes`, as the lead byte is read without a check. An ill-formed step
// has code point 0, so callers must test well_formed before they treat 0 as a NUL character.
Step decode_step(std::string_view bytes, std::size_t pos) {
  const auto byte_at = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  const unsigned char lead = byte_at(pos);
  if (lead < 0x80) return {true, 1, lead};

  // The range the second byte must fall in depends on the lead byte; that is
  // what rules out overlong forms, surrogates and values above U+10FFFF.
  std::size_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte (80 to BF), or a byte that can start no well-formed character (C0,
    // C1, F5 and above), is skipped alone.
    return {false, 1, 0};
  }

  std::size_t length = 1;
  for (std::size_t i = 0; i < trailing; ++i) {
    if (pos + length >= bytes.size()) return {false, length, 0};
    const unsigned char next = byte_at(pos + length);
    const unsigned char lo = i == 0 ? low : 0x80;
    const unsigned char hi = i == 0 ? high : 0xBF;
    // The offending byte is left out of the length, because it may start a character itself: E2 82
    // 41 gives an ill-formed step of two bytes, then "A".
    if (next < lo || next > hi) return {false, length, 0};
    // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
    ++length;
  }
  return {true, length, value};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The character that ends just before `end`, if the bytes there are a
// well-formed one.
std::optional<Step> step_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // Steps back over continuation bytes to a possible lead byte, at most four bytes in all, the
  // longest UTF-8 form. `end` must be above 0.
  while (start > 0 && end - start < 4) {
    --start;
    const auto byte = static_cast<unsigned char>(text[start]);
    if ((byte & 0xC0u) != 0x80u) break;
  }
  const Step step = decode_step(text, start);
  // The character must reach exactly to `end`: for "A" followed by a stray 80, decoding finds only
  // "A", one byte short, so there is no result.
  if (!step.well_formed || start + step.length != end) return std::nullopt;
  return step;
}

void append_hex_escape(std::string& out, unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u{";
  out += kDigits[(value >> 4) & 0xFu];
  out += kDigits[value & 0xFu];
  out += '}';
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Step step = decode_step(text, pos);
    const char32_t c = step.code_point;
    if (!step.well_formed) {
      // Ill-formed bytes pass through unchanged, so the quoted text is valid UTF-8 only if the
      // input was.
      out.append(text.substr(pos, step.length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      append_hex_escape(out, static_cast<unsigned>(c));
    } else {
      out.append(text.substr(pos, step.length));
    }
    pos += step.length;
  }
  out += '"';
  return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Step step = decode_step(bytes, pos);
    if (step.well_formed) {
      out.append(bytes.substr(pos, step.length));
    } else {
      out.append(kReplacement);
    }
    pos += step.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Step step = decode_step(bytes, pos);
    if (!step.well_formed) return false;
    pos += step.length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Step step = decode_step(text, begin);
    if (!step.well_formed || !is_white_space(step.code_point)) break;
    begin += step.length;
  }
  std::size_t end = text.size();
  // Stopping at `begin` makes text of nothing but white space yield an empty view. The result
  // points into the caller's bytes, so it must not outlive them.
  while (end > begin) {
    const auto step = step_before(text, end);
    if (!step || !is_white_space(step->code_point)) break;
    end -= step->length;
  }
  return text.substr(begin, end - begin);
}

}  // namespace harness
