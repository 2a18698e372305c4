/*
 * Writes files so that their content reaches the disk before their name counts. Content goes into
 * a file created for it, is flushed, and the containing folder is flushed afterwards, since a new
 * or renamed entry is a change to the folder. write_file_atomically puts a rename between the two
 * flushes, which switches the target from old to new in one step. Errors come back as a Status
 * with the call, the path and the system's reason.
 */
#include "yeb/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace yeb {
namespace {

// The error number is a parameter so that callers read errno at the failed call, before the string
// building here can change it.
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
    // write may take fewer bytes than offered. If it takes 4096 of 200000, the view shrinks and
    // the next round offers the other 195904. Empty content makes no call and succeeds.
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
  // Without this flush, a later rename could reach the disk ahead of the data, and a crash would
  // leave the target's name on incomplete content.
  if (::fsync(fd) != 0) return os_error("flush", path, errno);
  return {};
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  // A bare name such as "record" has an empty parent path, which cannot be opened; "." stands for
  // the same folder.
  return path.has_parent_path() ? path.parent_path()
                                : std::filesystem::path(".");
}

Status sync_folder(const std::filesystem::path& folder) {
  const int folder_fd =
      open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return os_error("open", folder, errno);
  Status synced;
  if (::fsync(folder_fd) != 0) synced = os_error("flush", folder, errno);
  ::close(folder_fd);
  return synced;
}

// Writes and flushes the content of a file created here; the caller removes
// it when this fails.
Status write_created_file(const std::filesystem::path& path,
                          std::string_view content) {
  // O_EXCL makes an existing name an error, and that error returns before the unlink below, so a
  // file that was already there is neither truncated nor removed.
  const int fd = open_retrying(path.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return os_error("create", path, errno);
  Status written = write_and_sync(fd, content, path);
  // The descriptor is closed in either case, but a close error is reported only if nothing failed
  // earlier, so the first cause is kept.
  if (::close(fd) != 0 && written.ok()) {
    written = os_error("close", path, errno);
  }
  if (!written.ok()) ::unlink(path.c_str());
  return written;
}

}  // namespace

Status write_new_file_durably(const std::filesystem::path& path,
                              std::string_view content) {
  if (Status written = write_created_file(path, content); !written.ok()) {
    return written;
  }
  if (Status synced = sync_folder(folder_of(path)); !synced.ok()) {
    ::unlink(path.c_str());
    return synced;
  }
  return {};
}

// Does not flush the source's content: that must be on disk before the call. An error from the
// folder flush comes after the rename, so the target has already changed by then.
Status replace_file_durably(const std::filesystem::path& source,
                            const std::filesystem::path& target) {
  if (::rename(source.c_str(), target.c_str()) != 0) {
    return os_error("replace", target, errno);
  }
  return sync_folder(folder_of(target));
}

Status write_file_atomically(const std::filesystem::path& target,
                             std::string_view content) {
  // The temporary shares the target's folder because rename cannot move a file from one file
  // system to another.
  const std::filesystem::path temporary =
      temporary_beside(folder_of(target) / target.filename());
  if (Status written = write_created_file(temporary, content); !written.ok()) {
    return written;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    return os_error("replace", target, error);
  }
  return sync_folder(folder_of(target));
}

}  // namespace yeb
