/*
 * Failures travel through errno: throw_errno reads it, so nothing may change it after the failed
 * call.
 */
#include "posix/system_call.hpp"

#include <unistd.h>

#include <cstring>
#include <system_error>

namespace harness::detail {

void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " +
         std::to_string(code) + ")";
}

bool write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = retry_on_eintr([&] { return ::write(fd, data, size); });
    if (n < 0) return false;
    // A write that takes nothing sets no errno, and repeating it might never end.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace harness::detail
