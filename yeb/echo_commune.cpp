/*
 * Creates an empty marker file in the companion folder beside a live perch, and returns false
 * without an error when the perch is not live or that folder is not trusted.
 */
#include "yeb/echo_commune.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "yeb/folder_trust.hpp"

namespace yeb {

std::filesystem::path psyche_companion_folder(const Perch& perch) {
  return perch.folder.parent_path() / (perch.id + "-psyche");
}

StatusOr<bool> start_echo_commune_if_live(const Perch& perch) {
  if (perch.mode != "live") return false;
  const std::filesystem::path companion = psyche_companion_folder(perch);
  // Only a companion folder of the running user's own is written into.
  if (check_folder(companion).trust != FolderTrust::trusted) return false;

  const std::filesystem::path marker = companion / kEchoCommuneMarker;
  int fd = -1;
  do {
    // Without O_EXCL, an existing marker counts as success. O_NOFOLLOW refuses a symbolic link in
    // its place.
    fd = ::open(marker.c_str(),
                O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Error{"cannot create " + marker.string() + ": " +
                 std::strerror(errno)};
  }
  ::close(fd);
  return true;
}

}  // namespace yeb
