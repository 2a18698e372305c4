// File: tests/contract/home_observer.hpp
//
// An observer of a data home while a yeb run is in progress: a thread of
// its own looks at the home again and again, as a host, a user or another
// tool might at any moment, and keeps the first moment that breaks the
// rules of home_moment.hpp. It reads only (the spool through a read-only
// connection that never waits), so it cannot change what the run does
// beyond taking a turn at the files.
//
//   HomeObserver observer(rules, home);
//   const CapturedOutput output = run();
//   const ObserverReport report = observer.stop();

#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "home_moment.hpp"

namespace version_changelog::contract {

struct ObserverReport {
  //! Looks taken while the run was in progress.
  int looks = 0;
  //! Looks that read at least one spool.
  int spool_looks = 0;
  //! Looks that found the sentinel changed, or a new row.
  int sentinel_changes = 0;
  int row_looks = 0;
  std::optional<std::string> first_breach;
};

class HomeObserver {
 public:
  //! Starts looking at once; `rules` and `home` must outlive the observer.
  HomeObserver(const MomentRules& rules, const std::filesystem::path& home);
  HomeObserver(const HomeObserver&) = delete;
  HomeObserver& operator=(const HomeObserver&) = delete;
  //! Stops and joins the thread if stop() was not called.
  ~HomeObserver();

  //! Stops looking and tells what was seen; call once.
  ObserverReport stop();

 private:
  void look_until_stopped();

  const MomentRules& rules_;
  std::filesystem::path home_;
  std::atomic<bool> stopping_{false};
  // Written by the thread only, read after it is joined.
  ObserverReport report_;
  std::thread thread_;
};

}  // namespace version_changelog::contract
