// File: yeb/home_lock.hpp
//
// The lock under which a hook-idle run compares the sentinel with the
// running version and acts on it. Hosts fire idle hooks of several agents at
// once; without it, two runs both read the old record and both announce the
// one upgrade. It is an advisory flock on the data home folder itself: it
// leaves no file behind, and the kernel releases it when a run ends, however
// it ends. Waiting is bounded, so a stuck run cannot hang every later hook.
//
//   auto lock = lock_data_home(home, kHomeLockWait);
//   if (!lock.ok()) return Error{lock.error()};

#pragma once

#include <chrono>
#include <filesystem>

#include "yeb/status.hpp"

namespace yeb {

//! Longer than a run holds the lock at worst: the spool's busy timeout plus
//! a few synced writes.
inline constexpr std::chrono::milliseconds kHomeLockWait{15000};

//! Holds the lock on a data home until released. Move-only.
class [[nodiscard]] HomeLock {
 public:
  explicit HomeLock(int fd) noexcept : fd_(fd) {}
  HomeLock(HomeLock&& other) noexcept;
  HomeLock& operator=(HomeLock&& other) noexcept;
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;
  ~HomeLock();

 private:
  int fd_;
};

//! Takes the lock on `data_home`, waiting up to `wait` for another holder;
//! an error when the folder cannot be opened or the wait runs out.
StatusOr<HomeLock> lock_data_home(const std::filesystem::path& data_home,
                                  std::chrono::milliseconds wait);

}  // namespace yeb
