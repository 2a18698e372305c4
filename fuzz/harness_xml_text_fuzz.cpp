// Fuzzes the harness's XML escaping, which keeps the junit report
// well-formed: any bytes placed in an attribute and in a CDATA section give
// a document that expat accepts, and an input that is valid UTF-8 without
// characters XML forbids reads back unchanged from the CDATA sections.

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "harness/text.hpp"
#include "report/xml_text.hpp"

namespace {

struct ReadBack {
  std::string attribute;
  std::string text;
};

void on_start(void* data, const XML_Char*, const XML_Char** attributes) {
  auto& read = *static_cast<ReadBack*>(data);
  if (attributes[0] != nullptr) read.attribute = attributes[1];
}

void on_end(void*, const XML_Char*) {}

void on_text(void* data, const XML_Char* text, int length) {
  static_cast<ReadBack*>(data)->text.append(text,
                                            static_cast<std::size_t>(length));
}

// Whether `text` (valid UTF-8) holds only characters XML 1.0 allows.
bool only_xml_characters(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x20 && lead != 0x9 && lead != 0xA && lead != 0xD) return false;
    // U+FFFE and U+FFFF, EF BF BE and EF BF BF.
    if (text.substr(pos, 3) == "\xEF\xBF\xBE" ||
        text.substr(pos, 3) == "\xEF\xBF\xBF") {
      return false;
    }
    pos += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string document = "<r a=\"" +
                               harness::detail::xml_attribute(bytes) + "\">" +
                               harness::detail::xml_cdata(bytes) + "</r>";

  ReadBack read;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  FUZZ_CHECK(parser != nullptr);
  XML_SetUserData(parser, &read);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  const auto status =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
  if (status != XML_STATUS_OK) {
    std::fprintf(stderr, "expat: %s\n",
                 XML_ErrorString(XML_GetErrorCode(parser)));
  }
  XML_ParserFree(parser);
  FUZZ_CHECK(status == XML_STATUS_OK);

  // CR LF and lone CR read back as LF: XML normalises line ends in text.
  if (harness::is_valid_utf8(bytes) && only_xml_characters(bytes) &&
      bytes.find('\r') == std::string_view::npos) {
    FUZZ_CHECK(read.text == bytes);
    FUZZ_CHECK(read.attribute == bytes);
  }
  return 0;
}
