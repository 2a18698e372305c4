/*
 * Starts yeb processes under a time limit and reads back what they leave on disk. Command builders
 * add arguments, payload and environment to a base command from the shared helpers. The run
 * functions pass the result to start_and_capture with a label and the caller's source location.
 * The reading helpers take an error code, so a missing folder or path becomes an ordinary result
 * that can go into a failure message.
 */
#include "contract_runs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "harness/text.hpp"
#include "testkit/file_text.hpp"
#include "yeb_command.hpp"
#include "yeb_home/yeb_program.hpp"

namespace version_changelog::contract {

namespace fs = std::filesystem;

Command bounded(Command run) {
  // A limit already set is kept, so bounding a command twice changes nothing.
  if (!run.limit()) run.time_limit(kHangBound);
  return run;
}

Command contract_yeb_command(std::source_location where) {
  return bounded(yeb_command(where));
}

std::string session_payload(std::string_view session_id) {
  return fmt::format(R"({{"session_id":"{}"}})", session_id);
}

Command idle_command(const fs::path& home, std::string_view version,
                     std::string_view session_id, std::source_location where) {
  Command run = bounded(hook_idle_command(home, version, where));
  run.payload(session_payload(session_id));
  return run;
}

CapturedOutput run_hook_idle(const Command& run, std::source_location where) {
  return start_and_capture(bounded(run), "yeb hook-idle subprocess", where);
}

CapturedOutput run_version_remind(const fs::path& home, std::string_view value,
                                  std::source_location where) {
  Command run = contract_yeb_command(where);
  run.arg("version-remind").arg(std::string(value));
  yeb_home::apply(run, yeb_home::version_remind_environment(home));
  return start_and_capture(run, "yeb version-remind subprocess", where);
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A failure part way ends the loop, and the names read so far are still returned.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string describe_path(const fs::path& path) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling link is not reported as nothing.
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::exists(status)) return "nothing";
  if (fs::is_directory(status)) return "a folder";
  if (!fs::is_regular_file(status)) return "something that is not a file";
  const std::optional<std::string> read = testkit::read_file(path);
  if (!read) return "a file that cannot be read";
  const std::string& bytes = *read;
  if (harness::is_valid_utf8(bytes)) {
    return fmt::format("a file of {} bytes: {}", bytes.size(),
                       harness::quoted(bytes));
  }
  std::string hex;
  for (const char byte : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    // Without the cast, a byte such as 0xff could be a negative char and not print as ff.
    hex += fmt::format("{:02x}", static_cast<unsigned char>(byte));
  }
  return fmt::format("a file of {} bytes: {}", bytes.size(), hex);
}

}  // namespace version_changelog::contract
