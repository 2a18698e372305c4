/*
 * Finds the perch whose info.json carries a given session id. find_perch walks the sorted result
 * of list_perch_folders, reads each record and stops at the first match in a trusted folder;
 * matches in other folders are described in passed_over instead of being used. A missing yebery
 * folder gives an empty list, while an untrusted or unlistable one is an error.
 */
#include "yeb/perch.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "yeb/file_read.hpp"
#include "yeb/folder_trust.hpp"

namespace yeb {
namespace {

constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

struct PerchRecord {
  std::string session_id;
  std::string mode;
};

// A file that cannot be read, is absent, is not a JSON object or has no text session_id gives
// nullopt, so one broken folder is skipped and does not end the search. A missing or non-text mode
// is tolerated and stays empty.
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

StatusOr<std::vector<PerchFolder>> list_perch_folders(
    const std::filesystem::path& data_home) {
  const std::filesystem::path yebery = yebery_folder(data_home);
  const FolderCheck yebery_check = check_folder(yebery);
  if (yebery_check.trust == FolderTrust::missing) {
    return std::vector<PerchFolder>();
  }
  if (yebery_check.trust == FolderTrust::untrusted) {
    return Error{yebery.string() + " " + yebery_check.problem +
                 "; no perch in it is used"};
  }
  std::error_code error;
  std::filesystem::directory_iterator listing(yebery, error);
  if (error) {
    return Error{"cannot list " + yebery.string() + ": " + error.message()};
  }

  std::vector<PerchFolder> folders;
  for (auto it = listing; it != std::filesystem::directory_iterator();
       it.increment(error)) {
    if (error) {
      return Error{"cannot list " + yebery.string() + ": " + error.message()};
    }
    std::error_code kind_error;
    // is_directory follows links, so a link to a folder has to be turned away by is_symlink first.
    // If the kind cannot be read, is_directory returns false and the entry is skipped.
    if (it->is_symlink(kind_error) || !it->is_directory(kind_error)) continue;
    FolderCheck check = check_folder(it->path());
    // The folder may have gone since it was listed.
    if (check.trust == FolderTrust::missing) continue;
    folders.push_back({.folder = it->path(),
                       .trusted = check.trust == FolderTrust::trusted,
                       .problem = std::move(check.problem)});
  }
  // A failed increment makes the iterator equal to the end iterator, which leaves the loop before
  // the check inside it can run. Without this check a listing cut short would pass as complete.
  if (error) {
    return Error{"cannot list " + yebery.string() + ": " + error.message()};
  }
  // Directory order is unspecified; sorting makes the choice repeatable when two folders record
  // the same session.
  std::sort(folders.begin(), folders.end(),
            [](const PerchFolder& a, const PerchFolder& b) {
              return a.folder < b.folder;
            });
  return folders;
}

StatusOr<PerchSearch> find_perch(const std::filesystem::path& data_home,
                                 std::string_view session_id) {
  const auto folders = list_perch_folders(data_home);
  if (!folders.ok()) return Error{folders.error()};
  PerchSearch search;
  for (const PerchFolder& folder : *folders) {
    const auto record = read_record(folder.folder);
    if (!record || record->session_id != session_id) continue;
    // Trust is looked at only after the session matches, so untrusted folders of other sessions
    // are not reported.
    if (!folder.trusted) {
      search.passed_over.push_back("perch " + folder.folder.string() + " " +
                                   folder.problem);
      continue;
    }
    search.perch = Perch{.id = folder.folder.filename().string(),
                         .folder = folder.folder,
                         .mode = record->mode};
    // Folders later in path order are not examined, so they do not appear in passed_over either.
    break;
  }
  return search;
}

std::filesystem::path spool_path(const Perch& perch) {
  return perch.folder / "spool.db";
}

}  // namespace yeb
