// Fuzzes the reading of the sentinel last-seen-version.json: any content is
// classified (missing never, since the file is there), a recorded version is
// a semantic version compared correctly with the running one, and the record
// yeb would write for it reads back as the same version.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "yeb/sentinel.hpp"

namespace {

namespace fs = std::filesystem;

// One data home for the whole run, removed when the fuzzer exits.
const fs::path& data_home() {
  static const fs::path home = [] {
    std::string pattern =
        (fs::temp_directory_path() / "yeb-sentinel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(data_home(), ignored);
    });
    return fs::path(pattern);
  }();
  return home;
}

void write_whole(const fs::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  FUZZ_CHECK(static_cast<bool>(file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  static const yeb::Version running = *yeb::parse_version("1.10.10");

  write_whole(yeb::sentinel_path(data_home()), content);
  const yeb::SentinelReading seen = yeb::read_sentinel(data_home(), running);
  FUZZ_CHECK(seen.state != yeb::SentinelState::missing);

  switch (seen.state) {
    case yeb::SentinelState::missing:
      break;
    case yeb::SentinelState::unreadable:
    case yeb::SentinelState::malformed:
      FUZZ_CHECK(!seen.problem.empty());
      FUZZ_CHECK(!seen.recorded.has_value());
      break;
    case yeb::SentinelState::equal:
    case yeb::SentinelState::older:
    case yeb::SentinelState::newer: {
      FUZZ_CHECK(seen.recorded.has_value());
      const auto order = yeb::compare_precedence(*seen.recorded, running);
      FUZZ_CHECK((seen.state == yeb::SentinelState::equal) == (order == 0));
      FUZZ_CHECK((seen.state == yeb::SentinelState::older) == (order < 0));
      // What yeb writes for the recorded version reads back as it.
      write_whole(yeb::sentinel_path(data_home()),
                  yeb::sentinel_record(seen.recorded->text));
      const yeb::SentinelReading again =
          yeb::read_sentinel(data_home(), running);
      FUZZ_CHECK(again.state == seen.state);
      FUZZ_CHECK(again.recorded && again.recorded->text == seen.recorded->text);
      break;
    }
  }
  return 0;
}
