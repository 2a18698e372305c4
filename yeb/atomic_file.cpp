#include "yeb/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace yeb {
namespace {

Error os_error(std::string_view call, const std::filesystem::path& path,
               int error_number) {
  return Error{"cannot " + std::string(call) + " " + path.string() + ": " +
               std::strerror(error_number)};
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Status write_all(int fd, std::string_view content,
                 const std::filesystem::path& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error("write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A name no concurrent writer in this or another process picks: the pid
// tells processes apart, the random part threads and reused pids.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(generator());
  return target.parent_path() / name;
}

Status write_and_sync(int fd, std::string_view content,
                      const std::filesystem::path& path) {
  if (Status written = write_all(fd, content, path); !written.ok()) {
    return written;
  }
  if (::fsync(fd) != 0) return os_error("flush", path, errno);
  return {};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& target,
                             std::string_view content) {
  const std::filesystem::path folder = target.has_parent_path()
                                           ? target.parent_path()
                                           : std::filesystem::path(".");
  const std::filesystem::path temporary =
      temporary_beside(folder / target.filename());

  const int fd = open_retrying(temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return os_error("create", temporary, errno);
  Status written = write_and_sync(fd, content, temporary);
  if (::close(fd) != 0 && written.ok()) {
    written = os_error("close", temporary, errno);
  }
  if (written.ok() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = os_error("replace", target, errno);
  }
  if (!written.ok()) {
    ::unlink(temporary.c_str());
    return written;
  }

  const int folder_fd =
      open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return os_error("open", folder, errno);
  Status synced;
  if (::fsync(folder_fd) != 0) synced = os_error("flush", folder, errno);
  ::close(folder_fd);
  return synced;
}

}  // namespace yeb
