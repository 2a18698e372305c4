#include "yeb/perch.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "yeb/file_read.hpp"

namespace yeb {
namespace {

constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

struct PerchRecord {
  std::string session_id;
  std::string mode;
};

std::optional<PerchRecord> read_record(const std::filesystem::path& folder) {
  const auto content = read_small_file(folder / "info.json", kMaxRecordBytes);
  if (!content.ok() || !content->has_value()) return std::nullopt;
  const auto record =
      nlohmann::json::parse(**content, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;

  PerchRecord result;
  const auto session = record.find("session_id");
  if (session == record.end() || !session->is_string()) return std::nullopt;
  result.session_id = session->get<std::string>();
  if (const auto mode = record.find("mode");
      mode != record.end() && mode->is_string()) {
    result.mode = mode->get<std::string>();
  }
  return result;
}

}  // namespace

std::filesystem::path yebery_folder(const std::filesystem::path& data_home) {
  return data_home / "yebery";
}

StatusOr<std::optional<Perch>> find_perch(
    const std::filesystem::path& data_home, std::string_view session_id) {
  const std::filesystem::path yebery = yebery_folder(data_home);
  std::error_code error;
  std::filesystem::directory_iterator listing(yebery, error);
  if (error == std::errc::no_such_file_or_directory) {
    return std::optional<Perch>();
  }
  if (error) {
    return Error{"cannot list " + yebery.string() + ": " + error.message()};
  }

  std::vector<std::filesystem::path> folders;
  for (auto it = listing; it != std::filesystem::directory_iterator();
       it.increment(error)) {
    if (error) {
      return Error{"cannot list " + yebery.string() + ": " + error.message()};
    }
    std::error_code kind_error;
    if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) {
      folders.push_back(it->path());
    }
  }
  if (error) {
    return Error{"cannot list " + yebery.string() + ": " + error.message()};
  }
  std::sort(folders.begin(), folders.end());

  for (const std::filesystem::path& folder : folders) {
    const auto record = read_record(folder);
    if (record && record->session_id == session_id) {
      return std::optional<Perch>(Perch{.id = folder.filename().string(),
                                        .folder = folder,
                                        .mode = record->mode});
    }
  }
  return std::optional<Perch>();
}

std::filesystem::path spool_path(const Perch& perch) {
  return perch.folder / "spool.db";
}

}  // namespace yeb
