// File: harness/src/posix/unique_fd.hpp
//
// Owns one open descriptor and closes it when it goes, on every way out.
// Linux releases a descriptor even when close reports EINTR, so close is
// never retried (a retry could close a descriptor another thread just got).
//
//   UniqueFd file(memfd_create("name", MFD_CLOEXEC));
//   if (!file) throw_errno("cannot create the file");

#pragma once

#include <unistd.h>

#include <utility>

namespace harness::detail {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  //! Hands the descriptor over; this no longer owns one.
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace harness::detail
