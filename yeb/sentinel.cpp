#include "yeb/sentinel.hpp"

#include <nlohmann/json.hpp>

#include "yeb/atomic_file.hpp"
#include "yeb/file_read.hpp"

namespace yeb {
namespace {

// A version record is a few dozen bytes; anything far larger is not one.
constexpr std::size_t kMaxSentinelBytes = 64 * 1024;

}  // namespace

std::filesystem::path sentinel_path(const std::filesystem::path& data_home) {
  return data_home / "last-seen-version.json";
}

SentinelReading read_sentinel(const std::filesystem::path& data_home,
                              const Version& running) {
  const auto content =
      read_small_file(sentinel_path(data_home), kMaxSentinelBytes);
  if (!content.ok()) {
    return {.state = SentinelState::unreadable, .problem = content.error()};
  }
  if (!content->has_value()) return {.state = SentinelState::missing};

  const auto record =
      nlohmann::json::parse(**content, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) {
    return {.state = SentinelState::malformed, .problem = "not a JSON object"};
  }
  const auto member = record.find("version");
  if (member == record.end() || !member->is_string()) {
    return {.state = SentinelState::malformed,
            .problem = "no \"version\" text"};
  }
  auto recorded = parse_version(member->get_ref<const std::string&>());
  if (!recorded.ok()) {
    return {.state = SentinelState::malformed,
            .problem = "\"version\" is not a semantic version"};
  }

  const auto order = compare_precedence(*recorded, running);
  const SentinelState state = order < 0   ? SentinelState::older
                              : order > 0 ? SentinelState::newer
                                          : SentinelState::equal;
  return {.state = state, .recorded = std::move(recorded).value()};
}

std::string sentinel_record(std::string_view version) {
  nlohmann::json record = nlohmann::json::object();
  record["version"] = std::string(version);
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status write_sentinel(const std::filesystem::path& data_home,
                      std::string_view version) {
  return write_file_atomically(sentinel_path(data_home),
                               sentinel_record(version));
}

}  // namespace yeb
