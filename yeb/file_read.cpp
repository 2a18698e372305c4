/*
 * Reads a whole regular file into memory, up to a limit in bytes. A missing file is a success
 * holding an empty optional, so callers can tell it from a file that exists but cannot be read,
 * which is an Error.
 */
#include "yeb/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace yeb {
namespace {

std::string describe(const std::filesystem::path& path, std::string_view what,
                     int error_number) {
  return "cannot " + std::string(what) + " " + path.string() + ": " +
         std::strerror(error_number);
}

// Closes the descriptor on each way out of the reader. Copying is deleted because two owners would
// close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace

StatusOr<std::optional<std::string>> read_small_file(
    const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; the
  // fstat below then turns it away.
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Error{describe(path, "open", errno)};
  }
  const FileDescriptor fd(raw);

  struct stat info {};
  // Examines the open descriptor, not the path, so the file checked is the one read even if the
  // path is replaced in between.
  if (::fstat(fd.get(), &info) != 0)
    return Error{describe(path, "stat", errno)};
  if (!S_ISREG(info.st_mode)) {
    return Error{"cannot read " + path.string() + ": not a regular file"};
  }

  std::string content;
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{describe(path, "read", errno)};
    }
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    // Counts the bytes actually read, so a file that grows meanwhile is still held to the limit.
    // With a limit of 20000, a chunk of 16384 and one of 3616 are accepted; one more byte is an
    // error.
    if (content.size() + count > limit) {
      return Error{"cannot read " + path.string() + ": larger than " +
                   std::to_string(limit) + " bytes"};
    }
    content.append(buffer, count);
  }
  return std::optional<std::string>(std::move(content));
}

}  // namespace yeb
