/*
 * Writes and reads whole files through POSIX calls, retrying those a signal interrupts. A failed
 * write goes to the harness with the system's message and the caller's location, while a failed
 * read gives only nullopt, so a missing file and a read error look alike.
 */
#include "testkit/file_text.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

#include "harness/case.hpp"

namespace testkit {

namespace {

// Writes the whole of `content` to `path`, created or truncated; returns the
// system's error, 0 on success.
int write_whole_file(const std::filesystem::path& path,
                     std::string_view content) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // Keeps the first failure: an error from close does not replace one from write.
  int error = 0;
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next call gets the other
    // 6.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // A close that fails can mean the data never reached the file.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

}  // namespace

void write_file(const std::filesystem::path& path, std::string_view content,
                std::source_location where) {
  if (const int error = write_whole_file(path, content); error != 0) {
    harness::fail_step(
        fmt::format("cannot write {}", path.string()),
        std::error_code(error, std::generic_category()).message(), where);
  }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string content;
  char chunk[16384];
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    content.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Text read before the error is dropped rather than returned cut short; an empty file gives an
  // empty string, not nullopt.
  if (failed) return std::nullopt;
  return content;
}

}  // namespace testkit
