// File: testkit/src/live_registry.hpp
//
// What a run has started and not yet ended: the process groups of live
// children and the live scratch folders. An interrupted run ends them all
// before it goes (interrupt_cleanup.hpp). Every change is made under the
// registry's lock, with the start or removal it records, so the cleanup
// never misses a child or a folder nor kills a process group that is gone.

#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>

namespace testkit {

//! Starts the cleanup thread once, when clean_up_on_interrupt was called
//! (interrupt_cleanup.cpp): the registry calls it before it records
//! anything. Throws std::system_error when its pipe cannot be made.
void start_interrupt_cleanup_if_asked();

class LiveRegistry {
 public:
  static LiveRegistry& instance();

  //! Held around starting a child or making a folder and recording it; an
  //! interrupt from then on is cleaned up after (interrupt_cleanup.hpp).
  std::unique_lock<std::mutex> lock();

  //! A child that leads its own process group; the lock from lock() held.
  void add_child(pid_t pid, const std::unique_lock<std::mutex>& held);
  //! Before the child is reaped: its pid may be reused once it is.
  void remove_child(pid_t pid);
  void add_folder(std::string path, const std::unique_lock<std::mutex>& held);
  //! Removes the folder with everything in it and forgets it, as one step.
  void remove_folder(const std::string& path) noexcept;

  //! Kills every live child's process group, reaps the children, removes
  //! every live folder, and keeps the lock for good: nothing starts after.
  void end_everything() noexcept;

 private:
  LiveRegistry() = default;
  std::mutex mutex_;
  std::set<pid_t> children_;
  std::set<std::string> folders_;
};

}  // namespace testkit
