#include "sandbox.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "harness/case.hpp"
#include "harness/text.hpp"
#include "testkit/six_entry_changelog.hpp"

namespace version_changelog {

namespace fs = std::filesystem;

EnvLock env_lock;

EnvLockHolder::EnvLockHolder(EnvLock& lock, int uncaught_at_taking) noexcept
    : lock_(&lock), uncaught_at_taking_(uncaught_at_taking) {}

EnvLockHolder::EnvLockHolder(EnvLockHolder&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)),
      uncaught_at_taking_(other.uncaught_at_taking_) {}

EnvLockHolder::~EnvLockHolder() {
  if (lock_ == nullptr) return;
  // A failure that was already travelling when the lock was taken (a holder
  // made during unwinding) is not this holder's failure.
  lock_->release(std::uncaught_exceptions() > uncaught_at_taking_);
}

EnvLockHolder EnvLock::take() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return !held_; });
  held_ = true;
  return EnvLockHolder(*this, std::uncaught_exceptions());
}

void EnvLock::release(bool poison) noexcept {
  if (poison) poisoned_.store(true);
  // Notified under the mutex so that a lock with a shorter life than
  // env_lock cannot be destroyed by the woken taker before this call ends.
  const std::lock_guard lock(mutex_);
  held_ = false;
  freed_.notify_one();
}

namespace {

std::optional<std::string> read_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Sets `name` to `value`, or removes it when there is no value; returns the
// system's error, 0 when the change was made.
int change_variable(const char* name, const std::optional<std::string>& value) {
  if (!value) return ::unsetenv(name) == 0 ? 0 : errno;
  // setenv would silently cut the value at an embedded NUL.
  if (value->find('\0') != std::string::npos) return EINVAL;
  return ::setenv(name, value->c_str(), 1) == 0 ? 0 : errno;
}

std::string describe_change(const char* name,
                            const std::optional<std::string>& value) {
  if (!value) return fmt::format("cannot remove {}", name);
  // Quoted: a refused value may hold the very bytes that made it unusable.
  return fmt::format("cannot set {} to {}", name, harness::quoted(*value));
}

std::string error_text(int error) {
  return std::generic_category().message(error);
}

// Puts each variable back as it was saved: its old value, or removed.
void restore_variables(const std::optional<std::string>& home,
                       const std::optional<std::string>& plugin_root,
                       const std::optional<std::string>& version_override) {
  const std::pair<const char*, const std::optional<std::string>*> saved[] = {
      {EnvGuard::kHome, &home},
      {EnvGuard::kPluginRoot, &plugin_root},
      {EnvGuard::kVersionOverride, &version_override},
  };
  for (const auto& [name, value] : saved) {
    if (const int error = change_variable(name, *value); error != 0) {
      std::fprintf(stderr, "warning: cannot restore %s: %s\n", name,
                   std::strerror(error));
    }
  }
}

}  // namespace

EnvGuard::EnvGuard(const fs::path& home, const fs::path& plugin_root,
                   std::optional<std::string_view> version_override,
                   std::source_location where)
    : saved_home_(read_variable(kHome)),
      saved_plugin_root_(read_variable(kPluginRoot)),
      saved_version_override_(read_variable(kVersionOverride)) {
  const std::pair<const char*, std::optional<std::string>> changes[] = {
      {kHome, home.string()},
      {kPluginRoot, plugin_root.string()},
      {kVersionOverride, version_override
                             ? std::optional<std::string>(*version_override)
                             : std::nullopt},
  };
  for (const auto& [name, value] : changes) {
    if (const int error = change_variable(name, value); error != 0) {
      // The destructor does not run for a guard that was never made, so the
      // changes already made are taken back here.
      restore_variables(saved_home_, saved_plugin_root_,
                        saved_version_override_);
      harness::fail_step(describe_change(name, value), error_text(error),
                         where);
    }
  }
}

EnvGuard::~EnvGuard() {
  restore_variables(saved_home_, saved_plugin_root_, saved_version_override_);
}

namespace {

// What make_perch and make_live_and_psyche_perches write for one perch.
struct PerchRecord {
  std::string yeb_id;
  std::string_view mode;
  std::string_view session_id;
  std::string_view state;
};

// An id names one folder under yebery: it must not reach outside it.
bool is_usable_agent_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." &&
         id.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void write_perch(const fs::path& home, const PerchRecord& record,
                 std::source_location where) {
  if (!is_usable_agent_id(record.yeb_id)) {
    harness::fail_step(
        "cannot make a perch",
        fmt::format("unusable agent id {}", harness::quoted(record.yeb_id)),
        where);
  }
  const fs::path perch = home / "yebery" / record.yeb_id;
  std::error_code error;
  fs::create_directories(perch, error);
  if (error) {
    harness::fail_step(fmt::format("cannot create {}", perch.string()),
                       error.message(), where);
  }
  write_file(perch / "ready", "", where);

  nlohmann::ordered_json info;
  info["yeb_id"] = record.yeb_id;
  info["started"] = "2026-05-17 00:00:00 PDT";
  info["pid"] = static_cast<std::uint32_t>(::getpid());
  info["parent_pid"] = static_cast<std::uint32_t>(::getpid());
  info["mode"] = record.mode;
  info["session_id"] = record.session_id;
  info["state"] = record.state;
  info["project_history"] = nlohmann::ordered_json::array();
  std::string text;
  try {
    text = info.dump();
  } catch (const nlohmann::ordered_json::type_error& invalid) {
    // dump() refuses strings that are not valid UTF-8.
    harness::fail_step(fmt::format("cannot build the perch record of {}",
                                   harness::quoted(record.yeb_id)),
                       invalid.what(), where);
  }
  write_file(perch / "info.json", text, where);
}

}  // namespace

void make_perch(const fs::path& home, std::string_view yeb_id,
                std::source_location where) {
  write_perch(home, {std::string(yeb_id), "listen", "test-session", "listener"},
              where);
}

void make_session_perch(const fs::path& home, std::string_view yeb_id,
                        std::string_view session_id,
                        std::source_location where) {
  write_perch(home, {std::string(yeb_id), "listen", session_id, "listener"},
              where);
}

void make_live_and_psyche_perches(const fs::path& home,
                                  std::string_view live_id,
                                  std::source_location where) {
  write_perch(home, {std::string(live_id), "live", "test-session-live", "live"},
              where);
  write_perch(home,
              {std::string(live_id) + "-psyche", "psyche",
               "test-session-psyche", "psyche"},
              where);
}

void write_changelog(const fs::path& plugin_root, std::source_location where) {
  write_file(plugin_root / "CHANGELOG.md", testkit::kSixEntryChangelog, where);
}

fs::path sentinel_path(const fs::path& home) {
  return home / "last-seen-version.json";
}

void write_sentinel(const fs::path& home, std::string_view version,
                    std::source_location where) {
  write_file(sentinel_path(home), fmt::format(R"({{"version":"{}"}})", version),
             where);
}

void write_raw_sentinel(const fs::path& home, std::string_view content,
                        std::source_location where) {
  write_file(sentinel_path(home), content, where);
}

std::optional<std::string> read_sentinel(const fs::path& home) {
  std::optional<std::string> content = testkit::read_file(sentinel_path(home));
  if (content && !harness::is_valid_utf8(*content)) return std::nullopt;
  return content;
}

}  // namespace version_changelog
