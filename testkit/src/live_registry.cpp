#include "live_registry.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace testkit {

LiveRegistry& LiveRegistry::instance() {
  static LiveRegistry registry;
  return registry;
}

std::unique_lock<std::mutex> LiveRegistry::lock() {
  start_interrupt_cleanup_if_asked();
  return std::unique_lock(mutex_);
}

void LiveRegistry::add_child(pid_t pid, const std::unique_lock<std::mutex>&) {
  children_.insert(pid);
}

void LiveRegistry::remove_child(pid_t pid) {
  const std::lock_guard held(mutex_);
  children_.erase(pid);
}

void LiveRegistry::add_folder(std::string path,
                              const std::unique_lock<std::mutex>&) {
  folders_.insert(std::move(path));
}

void LiveRegistry::remove_folder(const std::string& path) noexcept {
  const std::lock_guard held(mutex_);
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  folders_.erase(path);
}

// A child is only removed from the registry before it is reaped, so every
// pid here still names our child and its group: killing and reaping them
// cannot reach anyone else's process. The child is reaped before its folder
// goes, so that it writes nothing into a folder being removed.
void LiveRegistry::end_everything() noexcept {
  mutex_.lock();
  for (const pid_t pid : children_) ::kill(-pid, SIGKILL);
  for (const pid_t pid : children_) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children_.clear();
  for (const std::string& path : folders_) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  folders_.clear();
}

}  // namespace testkit
