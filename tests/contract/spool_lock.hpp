// File: tests/contract/spool_lock.hpp
//
// An agent's spool held locked the way another writer holds it: an SQLite
// connection inside an exclusive transaction, so that no one can write into
// the database until it lets go. A yeb that waited for it without end would
// hang the case, so the lock lets go by itself once a bound has passed, and
// says so; the case then fails instead of hanging.
//
//   const SpoolLock held(spool_path(home.path(), "test-yeb"), kBound);
//   const CapturedOutput output = start_and_capture(run, "...");
//   harness::check(!held.gave_way(), "yeb waited past the bound");

#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <source_location>
#include <stop_token>
#include <thread>

struct sqlite3;

namespace version_changelog::contract {

class [[nodiscard]] SpoolLock {
 public:
  //! Opens the database at `spool` (an empty file is created when there is
  //! none) and takes its exclusive lock; fails the case when it cannot.
  SpoolLock(const std::filesystem::path& spool, std::chrono::milliseconds bound,
            std::source_location where = std::source_location::current());
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  ~SpoolLock();

  //! The bound passed while the lock was held, and the lock let go.
  bool gave_way() const;

 private:
  void release_locked() noexcept;

  mutable std::mutex mutex_;
  std::condition_variable_any released_;
  sqlite3* db_ = nullptr;  // guarded by mutex_
  bool gave_way_ = false;  // guarded by mutex_
  // Last, so that it stops and is joined before the fields it reads go.
  std::jthread watchdog_;
};

}  // namespace version_changelog::contract
