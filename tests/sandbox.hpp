// File: tests/sandbox.hpp
//
// The sandbox a case builds around one yeb run: the process-wide `env_lock`
// that serialises the cases, the `EnvGuard` that owns the three variables
// pointing yeb at the sandbox, the scratch folder that is both data home and
// plugin root, and the cases' fixture files, laid out by the data-home
// fixture (fixtures/yeb_home). Declare them in taking order so C++ releases
// them in reverse on every way out:
//
//   auto lock = env_lock.take();
//   const ScratchFolder home;
//   const EnvGuard guard(home.path(), home.path(), "1.10.10");
//   make_perch(home.path(), "test-yeb");
//
// Every fixture that cannot do its work fails the case (harness::CaseFailure)
// at the caller's position; none returns an error.

#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "testkit/file_text.hpp"
#include "testkit/scratch_folder.hpp"
#include "yeb_home/home.hpp"
#include "yeb_home/read_back.hpp"

namespace version_changelog {

class EnvLock;

//! Holding `env_lock`. Releasing it while a failure travels out that was not
//! travelling when the lock was taken poisons the lock.
class [[nodiscard]] EnvLockHolder {
 public:
  EnvLockHolder(EnvLockHolder&& other) noexcept;
  EnvLockHolder& operator=(EnvLockHolder&&) = delete;
  EnvLockHolder(const EnvLockHolder&) = delete;
  EnvLockHolder& operator=(const EnvLockHolder&) = delete;
  ~EnvLockHolder();

 private:
  friend class EnvLock;
  EnvLockHolder(EnvLock& lock, int uncaught_at_taking) noexcept;
  EnvLock* lock_;
  int uncaught_at_taking_;
};

//! A process-wide lock that is not re-entrant and that is granted all the
//! same after a holder failed while holding it (it is then poisoned).
class EnvLock {
 public:
  //! Blocks until the lock is free; a poisoned lock is granted as well.
  EnvLockHolder take();
  bool poisoned() const noexcept { return poisoned_.load(); }

 private:
  friend class EnvLockHolder;
  void release(bool poison) noexcept;

  std::mutex mutex_;
  std::condition_variable freed_;
  bool held_ = false;  // guarded by mutex_
  std::atomic<bool> poisoned_{false};
};

//! Taken first by every case and held to its end: the cases change the
//! process environment and start yeb, which inherits it.
extern EnvLock env_lock;

//! Owns VOR_HOME, CLAUDE_PLUGIN_ROOT and VOR_OVERRIDE_PKG_VERSION for one
//! case: saves them (raw), sets them, and restores each (value back, or
//! removed) when released, also while a failure travels out.
class [[nodiscard]] EnvGuard {
 public:
  static constexpr const char* kHome = "VOR_HOME";
  static constexpr const char* kPluginRoot = "CLAUDE_PLUGIN_ROOT";
  static constexpr const char* kVersionOverride = "VOR_OVERRIDE_PKG_VERSION";

  //! Without a version override, VOR_OVERRIDE_PKG_VERSION is removed.
  EnvGuard(const std::filesystem::path& home,
           const std::filesystem::path& plugin_root,
           std::optional<std::string_view> version_override,
           std::source_location where = std::source_location::current());
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard();

 private:
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_plugin_root_;
  std::optional<std::string> saved_version_override_;
};

//! The kit's scratch folder, named after the suite by default so that a
//! leftover names the program that left it.
class [[nodiscard]] ScratchFolder : public testkit::ScratchFolder {
 public:
  explicit ScratchFolder(
      std::string_view prefix = "version_changelog",
      std::source_location where = std::source_location::current())
      : testkit::ScratchFolder(prefix, where) {}
};

// Whole-file writes are the kit's, the sentinel reads the fixture's; the
// suite names them as its own.
using testkit::write_file;
using yeb_home::anything_at_sentinel;
using yeb_home::read_sentinel;
using yeb_home::sentinel_path;

//! `<home>/yebery/<yeb_id>/` with an empty `ready` and the compact perch
//! record `info.json` (mode "listen", session "test-session").
void make_perch(const std::filesystem::path& home, std::string_view yeb_id,
                std::source_location where = std::source_location::current());

//! A perch laid out as `make_perch` lays it out, recording `session_id`
//! instead of "test-session".
void make_session_perch(
    const std::filesystem::path& home, std::string_view yeb_id,
    std::string_view session_id,
    std::source_location where = std::source_location::current());

//! The live perch `<live_id>` and its psyche companion `<live_id>-psyche`,
//! laid out as `make_perch` lays out a perch.
void make_live_and_psyche_perches(
    const std::filesystem::path& home, std::string_view live_id,
    std::source_location where = std::source_location::current());

//! The six-entry CHANGELOG.md (1.10.10 down to 1.10.5), 312 bytes.
void write_changelog(
    const std::filesystem::path& plugin_root,
    std::source_location where = std::source_location::current());

//! The record {"version":"<version>"}, the version inserted unescaped.
void write_sentinel(
    const std::filesystem::path& home, std::string_view version,
    std::source_location where = std::source_location::current());

//! `content`, byte for byte, as the whole sentinel.
void write_raw_sentinel(
    const std::filesystem::path& home, std::string_view content,
    std::source_location where = std::source_location::current());

}  // namespace version_changelog
