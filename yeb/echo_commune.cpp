#include "yeb/echo_commune.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace yeb {

std::filesystem::path psyche_companion_folder(const Perch& perch) {
  return perch.folder.parent_path() / (perch.id + "-psyche");
}

StatusOr<bool> start_echo_commune_if_live(const Perch& perch) {
  if (perch.mode != "live") return false;
  const std::filesystem::path companion = psyche_companion_folder(perch);
  std::error_code error;
  if (!std::filesystem::is_directory(
          std::filesystem::symlink_status(companion, error))) {
    return false;
  }

  const std::filesystem::path marker = companion / kEchoCommuneMarker;
  int fd = -1;
  do {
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
