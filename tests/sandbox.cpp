#include "sandbox.hpp"

#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "harness/case.hpp"
#include "harness/text.hpp"
#include "yeb_home/changelogs.hpp"
#include "yeb_home/home.hpp"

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

// One perch laid out by the fixture: its compact record, an empty `ready`.
void lay_out_perch(const fs::path& home, yeb_home::Perch perch,
                   std::source_location where) {
  yeb_home::lay_out(home, {.perches = {std::move(perch)}}, where);
}

}  // namespace

void make_perch(const fs::path& home, std::string_view yeb_id,
                std::source_location where) {
  lay_out_perch(home, {.id = std::string(yeb_id)}, where);
}

void make_session_perch(const fs::path& home, std::string_view yeb_id,
                        std::string_view session_id,
                        std::source_location where) {
  lay_out_perch(
      home, {.id = std::string(yeb_id), .session_id = std::string(session_id)},
      where);
}

void make_live_and_psyche_perches(const fs::path& home,
                                  std::string_view live_id,
                                  std::source_location where) {
  lay_out_perch(home,
                {.id = std::string(live_id),
                 .session_id = "test-session-live",
                 .mode = "live",
                 .state = "live"},
                where);
  lay_out_perch(home,
                {.id = std::string(live_id) + "-psyche",
                 .session_id = "test-session-psyche",
                 .mode = "psyche",
                 .state = "psyche"},
                where);
}

void write_changelog(const fs::path& plugin_root, std::source_location where) {
  write_file(yeb_home::changelog_path(plugin_root),
             yeb_home::kSixEntryChangelog, where);
}

void write_sentinel(const fs::path& home, std::string_view version,
                    std::source_location where) {
  write_file(sentinel_path(home), yeb_home::sentinel_record(version), where);
}

void write_raw_sentinel(const fs::path& home, std::string_view content,
                        std::source_location where) {
  write_file(sentinel_path(home), content, where);
}

}  // namespace version_changelog
