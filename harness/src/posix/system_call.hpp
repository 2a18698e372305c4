// File: harness/src/posix/system_call.hpp
//
// The harness's few habits with system calls, in one place: a call that
// a signal interrupts is made again, a failure becomes std::system_error
// naming what could not be done, and a write goes on until every byte is
// out. write_all is async-signal-safe, for the fatal-end handlers.
//
//   const int fd = retry_on_eintr([&] { return ::open(path, flags); });
//   if (fd < 0) throw_errno("cannot open the report file");

#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace harness::detail {

//! Calls `call` until it does not fail with EINTR; returns its last result.
template <typename Call>
auto retry_on_eintr(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

//! Throws std::system_error for errno, saying `what` could not be done.
[[noreturn]] void throw_errno(const char* what);

//! "<strerror> (os error <code>)", the form the report's errors take.
std::string os_error_text(int code);

//! Writes all of `data` to `fd`, again after a short write or EINTR; false
//! (with errno set) when a write fails. Async-signal-safe.
bool write_all(int fd, const char* data, std::size_t size) noexcept;

}  // namespace harness::detail
