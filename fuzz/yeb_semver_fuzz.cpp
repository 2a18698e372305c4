// Fuzzes semantic-version parsing and precedence. The input is split at its
// first NUL byte into two texts; each is parsed, and whatever parses must
// keep its text, rebuild from its parts, and order consistently against
// itself and the other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "yeb/semver.hpp"

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += '.';
    text += part;
  }
  return text;
}

// The text a version is made of, rebuilt from its parsed parts.
std::string rebuilt(const yeb::Version& v) {
  std::string text = std::to_string(v.major) + '.' + std::to_string(v.minor) +
                     '.' + std::to_string(v.patch);
  if (!v.pre_release.empty()) text += '-' + joined(v.pre_release);
  if (!v.build.empty()) text += '+' + joined(v.build);
  return text;
}

void check_alone(const yeb::StatusOr<yeb::Version>& parsed,
                 std::string_view text) {
  FUZZ_CHECK(yeb::is_version(text) == parsed.ok());
  if (!parsed.ok()) {
    FUZZ_CHECK(!parsed.error().empty());
    return;
  }
  FUZZ_CHECK(parsed->text == text);
  FUZZ_CHECK(rebuilt(*parsed) == text);
  FUZZ_CHECK(yeb::compare_precedence(*parsed, *parsed) == 0);
  // Build metadata never takes part in the ordering.
  yeb::Version without_build = *parsed;
  without_build.build.clear();
  FUZZ_CHECK(yeb::compare_precedence(*parsed, without_build) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  const std::string_view first = bytes.substr(0, split);
  const std::string_view second = split == std::string_view::npos
                                      ? std::string_view()
                                      : bytes.substr(split + 1);

  const auto a = yeb::parse_version(first);
  const auto b = yeb::parse_version(second);
  check_alone(a, first);
  check_alone(b, second);
  if (a.ok() && b.ok()) {
    const auto ab = yeb::compare_precedence(*a, *b);
    const auto ba = yeb::compare_precedence(*b, *a);
    FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
  }
  return 0;
}
