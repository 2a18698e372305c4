// File: harness/src/posix/program_child.hpp
//
// A child of this process, watched until it ends or a deadline passes:
// through a pidfd where the kernel gives one, else by looking every
// kWatchInterval. Either this program started again (an isolated run's
// worker), which gets this process's environment with the variables named
// dropped and the handed-down ones added, the descriptors listed kept open
// under their numbers (or moved onto others), and the signals a run
// handles back at their default action, so its own run decides; or a fork
// of this process that runs a function and exits with its result (a
// supervised run's runner). Killed and reaped when dropped while it still
// runs.
//
//   ProgramChild child;
//   if (const int error = child.start({argv, {kVariable}, {entry}, {{fd,
//   fd}}}))
//     ...;
//   if (!child.wait_for_end(deadline)) child.kill(SIGKILL);
//   const int wait_status = child.reap();

#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/unique_fd.hpp"

namespace harness::detail {

class ProgramChild {
 public:
  using Clock = std::chrono::steady_clock;

  //! Without a pidfd, how often the child's end is looked for.
  static constexpr std::chrono::milliseconds kWatchInterval{50};

  struct Start {
    //! The command line, null-terminated.
    const char* const* argv = nullptr;
    //! Variables of this process the child does not get.
    std::initializer_list<std::string_view> dropped;
    //! "NAME=VALUE" entries added to its environment.
    std::vector<std::string> added;
    //! (from, to): descriptor `from` is the child's `to`; from == to keeps a
    //! close-on-exec descriptor open in the child alone.
    std::vector<std::pair<int, int>> descriptors;
  };

  ProgramChild() = default;
  ~ProgramChild();
  ProgramChild(const ProgramChild&) = delete;
  ProgramChild& operator=(const ProgramChild&) = delete;

  //! Starts the child; 0, or the error number of the failed start.
  int start(const Start& start);
  //! Forks, after flushing C stdio so that nothing buffered is written
  //! twice; the child, its run's signals at their default, runs `body` and
  //! ends with std::exit of its result, never returning into the caller.
  //! Fork only while this process has one thread. 0, or the error number
  //! of the failed fork.
  int start_forked(const std::function<int()>& body);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  //! Readable once the child has ended; -1 without a pidfd.
  int watch_fd() const { return pidfd_.get(); }
  //! How long a poll that also waits for the child's end may block before
  //! `deadline`: -1 for ever, capped at kWatchInterval without a pidfd.
  int poll_ms(std::optional<Clock::time_point> deadline) const;
  //! Whether the child has ended, without reaping it.
  bool ended() const;
  //! Waits for the child's end until `deadline` (none: for ever); whether
  //! it ended.
  bool wait_for_end(std::optional<Clock::time_point> deadline) const;
  void kill(int signal) const;
  //! Waits for the child to end and returns its status as waitpid gives it.
  int reap();

 private:
  void watch(pid_t pid);

  pid_t pid_ = -1;
  UniqueFd pidfd_;
};

//! Milliseconds until `deadline` for poll: -1 without one, 0 once past.
int poll_timeout(std::optional<ProgramChild::Clock::time_point> deadline);

}  // namespace harness::detail
