// Fuzzes the reading and parsing of the hook payload: any bytes on
// standard input are either a payload or an error, never a crash; the
// reading keeps a prefix of the input, stops early only at the end of the
// object or array it started with, and refuses more than its limit.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "yeb/payload.hpp"

namespace {

// Small enough that the fuzzer reaches past it easily.
constexpr std::size_t kFuzzLimit = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::istringstream stream(bytes);
  const auto read = yeb::read_payload(stream, kFuzzLimit);
  if (bytes.size() <= kFuzzLimit) FUZZ_CHECK(read.ok());
  if (read.ok()) {
    const std::string_view kept = *read;
    FUZZ_CHECK(kept.size() <= kFuzzLimit);
    FUZZ_CHECK(std::string_view(bytes).substr(0, kept.size()) == kept);
    if (kept.size() < bytes.size()) {
      FUZZ_CHECK(!kept.empty());
      FUZZ_CHECK(kept.back() == '}' || kept.back() == ']');
    }
  } else {
    FUZZ_CHECK(bytes.size() > kFuzzLimit);
    FUZZ_CHECK(!read.error().empty());
  }

  const auto payload = yeb::parse_payload(bytes);
  if (!payload.ok()) {
    FUZZ_CHECK(!payload.error().empty());
    FUZZ_CHECK(payload.error().find('\n') == std::string::npos);
  }
  return 0;
}
