/*
 * Turns a version into a one-member JSON record on disk and back into a verdict against the
 * running version. Both ways of writing, the direct replacement and the staging, build their bytes
 * through the same size-checked helper, so neither touches the disk for a record over the limit.
 * An announcement calls stage, then queues its message with the returned token, then installs. The
 * token lives only in the staged file's name, from which the leftover search recovers it after a
 * killed run.
 */
#include "yeb/sentinel.hpp"

#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "yeb/atomic_file.hpp"
#include "yeb/file_read.hpp"

namespace yeb {
namespace {

constexpr std::string_view kSentinelName = "last-seen-version.json";
// Names beside the sentinel: the staged records of announcements, and the
// temporary files of write_file_atomically.
constexpr std::string_view kStagedPrefix = ".last-seen-version.json.staged-";
// The leading dot keeps the sentinel itself from matching either prefix, so the leftover search
// cannot list it for removal.
constexpr std::string_view kTemporaryPrefix = ".last-seen-version.json.tmp-";

// Unguessable and never repeated, so a receipt found in a spool answers this
// one staged record and no later one.
std::string new_token() {
  std::random_device source;
  std::string token;
  constexpr char kDigits[] = "0123456789abcdef";
  // 32 hex digits of four random bits each give 128 bits; the remainder stays within 0 to 15, so
  // the array's closing NUL is never picked.
  for (int i = 0; i < 32; ++i) token.push_back(kDigits[source() % 16]);
  return token;
}

}  // namespace

std::filesystem::path sentinel_path(const std::filesystem::path& data_home) {
  return data_home / kSentinelName;
}

SentinelReading read_sentinel(const std::filesystem::path& data_home,
                              const Version& running) {
  const auto content =
      read_small_file(sentinel_path(data_home), kMaxSentinelBytes);
  if (!content.ok()) {
    return {.state = SentinelState::unreadable, .problem = content.error()};
  }
  // A successful read without content means there is no file, which is kept apart from the failed
  // read above.
  if (!content->has_value()) return {.state = SentinelState::missing};
  // nlohmann's reader ends the text at a NUL byte, so a record padded with
  // NULs (a file extended before a crash) would pass for a record.
  if ((*content)->find('\0') != std::string::npos) {
    return {.state = SentinelState::malformed, .problem = "a NUL byte"};
  }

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
  // The string check above must come first: get_ref throws on a member of another type.
  auto recorded = parse_version(member->get_ref<const std::string&>());
  if (!recorded.ok()) {
    return {.state = SentinelState::malformed,
            .problem = "\"version\" is not a semantic version"};
  }

  // Recorded 1.10.9 against running 1.10.10 gives older, since 9 < 10 as numbers; records
  // differing only in build metadata give equal.
  const auto order = compare_precedence(*recorded, running);
  const SentinelState state = order < 0   ? SentinelState::older
                              : order > 0 ? SentinelState::newer
                                          : SentinelState::equal;
  return {.state = state, .recorded = std::move(recorded).value()};
}

std::string sentinel_record(std::string_view version) {
  nlohmann::json record = nlohmann::json::object();
  record["version"] = std::string(version);
  // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw instead.
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The record of `version`, or the error of check_record_fits.
StatusOr<std::string> fitting_record(std::string_view version) {
  std::string record = sentinel_record(version);
  // Measures the finished record, since escapes can make it longer than the version. Plain text
  // gains 14 bytes, so 65522 characters just fit into 65536.
  if (record.size() > kMaxSentinelBytes) {
    return Error{"the record of a version of " +
                 std::to_string(version.size()) +
                 " characters would be larger than " +
                 std::to_string(kMaxSentinelBytes) +
                 " bytes, more than hook-idle reads back; not recorded"};
  }
  return record;
}

}  // namespace

Status check_record_fits(std::string_view version) {
  return fitting_record(version).status();
}

Status write_sentinel(const std::filesystem::path& data_home,
                      std::string_view version) {
  const auto record = fitting_record(version);
  if (!record.ok()) return record.status();
  return write_file_atomically(sentinel_path(data_home), *record);
}

StatusOr<StagedSentinel> stage_sentinel(const std::filesystem::path& data_home,
                                        std::string_view version) {
  const auto record = fitting_record(version);
  if (!record.ok()) return Error{record.error()};
  std::string token = new_token();
  // Members are initialised in order, so the name copies the token before the next line moves it
  // away.
  StagedSentinel staged{
      .file = data_home / (std::string(kStagedPrefix) + token),
      .token = std::move(token)};
  if (Status written = write_new_file_durably(staged.file, *record);
      !written.ok()) {
    return Error{written.error()};
  }
  return staged;
}

Status install_staged_sentinel(const std::filesystem::path& data_home,
                               const StagedSentinel& staged) {
  return replace_file_durably(staged.file, sentinel_path(data_home));
}

void discard_staged_sentinel(const StagedSentinel& staged) {
  std::error_code ignored;
  std::filesystem::remove(staged.file, ignored);
}

StatusOr<SentinelLeftovers> find_sentinel_leftovers(
    const std::filesystem::path& data_home) {
  SentinelLeftovers found;
  std::error_code error;
  std::filesystem::directory_iterator listing(data_home, error);
  // Increments through the error code, as ++ could throw. A failure ends the loop and drops the
  // partial list, so a caller never takes it for complete.
  for (; !error && listing != std::filesystem::directory_iterator();
       listing.increment(error)) {
    const std::string name = listing->path().filename().string();
    if (name.starts_with(kStagedPrefix)) {
      // Undoes the naming in stage_sentinel: what follows the prefix is the token to look up as a
      // receipt.
      found.staged.push_back({.file = listing->path(),
                              .token = name.substr(kStagedPrefix.size())});
    } else if (name.starts_with(kTemporaryPrefix)) {
      found.temporaries.push_back(listing->path());
    }
  }
  if (error) {
    return Error{"cannot list " + data_home.string() + ": " + error.message()};
  }
  return found;
}

}  // namespace yeb
