/*
 * Holds an SQLite database in an exclusive transaction until the object dies or a bound passes.
 * The constructor takes the lock before it starts the watchdog thread, so the thread only ever
 * sees an open connection. Destructor and watchdog both let go through release_locked() with
 * mutex_ held, and a null db_ tells the later one that nothing is left to do.
 */
#include "spool_lock.hpp"

#include <sqlite3.h>

#include <string>

#include "harness/case.hpp"

namespace version_changelog::contract {

SpoolLock::SpoolLock(const std::filesystem::path& spool,
                     std::chrono::milliseconds bound,
                     std::source_location where) {
  // The watchdog thread closes the connection, so SQLite must serialise it.
  const int opened = sqlite3_open_v2(
      spool.c_str(), &db_,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
      nullptr);
  if (opened != SQLITE_OK || sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr,
                                          nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close; without a
    // connection only the result code can be put into words.
    const std::string error =
        db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
    sqlite3_close(db_);
    harness::fail_step("cannot lock " + spool.string(), error, where);
  }
  watchdog_ = std::jthread([this, bound](std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!released_.wait_for(lock, stop, bound, [this] { return !db_; })) {
      if (stop.stop_requested()) return;
      gave_way_ = true;
      release_locked();
    }
  });
}

SpoolLock::~SpoolLock() {
  {
    const std::lock_guard lock(mutex_);
    release_locked();
  }
  released_.notify_all();
}

bool SpoolLock::gave_way() const {
  const std::lock_guard lock(mutex_);
  return gave_way_;
}

void SpoolLock::release_locked() noexcept {
  if (db_ == nullptr) return;
  // Nothing was written: rolling back leaves the file as the lock found it.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace version_changelog::contract
