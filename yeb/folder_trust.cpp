/*
 * Decides whether a folder may be used, and creates folders that are private to the user.
 * check_folder gives the verdict, trusted_data_home turns it into a resolved path, an empty
 * optional or an error, and create_private_folders makes what is missing but leaves the question
 * of ownership to a later check.
 */
#include "yeb/folder_trust.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace yeb {
namespace {

std::string system_problem(int error_number) {
  return std::strerror(error_number);
}

}  // namespace

FolderCheck check_folder(const std::filesystem::path& folder,
                         bool follow_link) {
  struct stat info {};
  // lstat describes a link itself, stat what it points to. The link test below can therefore match
  // only when follow_link is false; with it true, a dangling link is reported as missing.
  const int examined = follow_link ? ::stat(folder.c_str(), &info)
                                   : ::lstat(folder.c_str(), &info);
  if (examined != 0) {
    if (errno == ENOENT) return {.trust = FolderTrust::missing};
    return {.trust = FolderTrust::untrusted,
            .problem = "cannot be examined: " + system_problem(errno)};
  }
  if (S_ISLNK(info.st_mode)) {
    return {.trust = FolderTrust::untrusted,
            .problem = "is a symbolic link, which yeb does not follow"};
  }
  if (!S_ISDIR(info.st_mode)) {
    return {.trust = FolderTrust::untrusted, .problem = "is not a folder"};
  }
  if (info.st_uid != ::geteuid()) {
    return {.trust = FolderTrust::untrusted,
            .problem = "is owned by user id " + std::to_string(info.st_uid) +
                       ", not by the user yeb runs as (" +
                       std::to_string(::geteuid()) + ")"};
  }
  // Tests the write bit for others: mode 0777 is refused, 0755 passes.
  if ((info.st_mode & S_IWOTH) != 0) {
    return {.trust = FolderTrust::untrusted,
            .problem = "is writable by other users"};
  }
  return {.trust = FolderTrust::trusted};
}

StatusOr<std::optional<std::filesystem::path>> trusted_data_home(
    const std::filesystem::path& home) {
  // The data home itself may be a link; owner and mode are then checked on the folder it leads to.
  const FolderCheck check = check_folder(home, /*follow_link=*/true);
  switch (check.trust) {
    case FolderTrust::missing:
      return std::optional<std::filesystem::path>();
    case FolderTrust::untrusted:
      return Error{"data home " + home.string() + " " + check.problem +
                   "; not used"};
    case FolderTrust::trusted:
      break;
  }
  std::error_code error;
  // Resolves the links, so the caller gets the real folder's path and not the link's.
  std::filesystem::path real = std::filesystem::canonical(home, error);
  if (error) {
    return Error{"cannot resolve " + home.string() + ": " + error.message()};
  }
  return std::optional<std::filesystem::path>(std::move(real));
}

// Walks up from the folder to the first ancestor that exists, then creates downwards. For /a/b/c
// with only /a present, the list is /a/b/c, /a/b, and going through it backwards makes /a/b first.
// Folders that already exist keep their mode.
Status create_private_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) break;
    if (errno != ENOENT) {
      return Error{"cannot examine " + at.string() + ": " +
                   system_problem(errno)};
    }
    missing.push_back(at);
    // The root is its own parent, so without this stop the walk would not end there. A relative
    // path ends at the empty path instead.
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      // Made by a concurrent run meanwhile: whose it is, is for the trust
      // check after this to say.
      if (errno == EEXIST) continue;
      return Error{"cannot create " + it->string() + ": " +
                   system_problem(errno)};
    }
    // mkdir's mode passes through the umask, which may take more away;
    // the owner needs all three.
    if (::chmod(it->c_str(), 0700) != 0) {
      return Error{"cannot set the mode of " + it->string() + ": " +
                   system_problem(errno)};
    }
  }
  return {};
}

}  // namespace yeb
