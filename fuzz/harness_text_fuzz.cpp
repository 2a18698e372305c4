// Fuzzes the harness's lossy UTF-8 reading, its trimming and the quoted
// form of failure messages: any bytes give valid UTF-8 that keeps every
// well-formed character, trimming only ever removes white space at the
// ends, and the quoted form holds no raw control character.

#include <cstddef>
#include <cstdint>
#include <harness/text.hpp>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The characters of valid UTF-8 `text` one by one, as code points.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                                             : 4;
    FUZZ_CHECK(pos + length <= text.size());
    char32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
      value =
          (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
    }
    visit(value, text.substr(pos, length));
    pos += length;
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Every character of `part` is white space.
bool all_white_space(std::string_view part) {
  bool all = true;
  for_each_code_point(part, [&](char32_t c, std::string_view) {
    all = all && is_white_space(c);
  });
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string decoded = harness::decode_utf8_lossy(bytes);
  FUZZ_CHECK(harness::is_valid_utf8(decoded));
  if (harness::is_valid_utf8(bytes)) {
    FUZZ_CHECK(decoded == bytes);
  } else {
    FUZZ_CHECK(decoded.find(kReplacement) != std::string::npos);
  }
  // Each ill-formed byte becomes at most one replacement of three bytes.
  FUZZ_CHECK(decoded.size() <= 3 * bytes.size());
  // Decoding what is already valid changes nothing.
  FUZZ_CHECK(harness::decode_utf8_lossy(decoded) == decoded);

  const std::string_view trimmed = harness::trim_white_space(decoded);
  FUZZ_CHECK(trimmed.data() >= decoded.data() &&
             trimmed.data() + trimmed.size() <=
                 decoded.data() + decoded.size());
  const auto offset = static_cast<std::size_t>(trimmed.data() - decoded.data());
  FUZZ_CHECK(all_white_space(std::string_view(decoded).substr(0, offset)));
  FUZZ_CHECK(all_white_space(
      std::string_view(decoded).substr(offset + trimmed.size())));
  FUZZ_CHECK(harness::is_valid_utf8(trimmed));
  FUZZ_CHECK(harness::trim_white_space(trimmed) == trimmed);
  if (!trimmed.empty()) {
    bool first_seen = false;
    char32_t first = 0;
    char32_t last = 0;
    for_each_code_point(trimmed, [&](char32_t c, std::string_view) {
      if (!first_seen) first = c;
      first_seen = true;
      last = c;
    });
    FUZZ_CHECK(!is_white_space(first) && !is_white_space(last));
  }

  // The quoted form is one line of text that shows every control character
  // as an escape, whatever the bytes were.
  const std::string quoted = harness::quoted(bytes);
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' &&
             quoted.back() == '"');
  const std::string quoted_text = harness::quoted(decoded);
  for_each_code_point(quoted_text, [&](char32_t c, std::string_view) {
    FUZZ_CHECK(!(c < 0x20 || (c >= 0x7F && c <= 0x9F)));
  });
  return 0;
}
