#include "posix/program_child.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "posix/own_process.hpp"
#include "posix/system_call.hpp"

namespace harness::detail {
namespace {

// The signals a run handles, which a child starts with at their default.
constexpr std::array kRunSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD};

}  // namespace

int poll_timeout(std::optional<ProgramChild::Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      *deadline - ProgramChild::Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(
      std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
}

ProgramChild::~ProgramChild() {
  if (running()) {
    kill(SIGKILL);
    static_cast<void>(reap());
  }
}

int ProgramChild::start(const Start& start) {
  ChildEnvironment env(start.dropped, start.added);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const auto& [from, to] : start.descriptors) {
    posix_spawn_file_actions_adddup2(&actions, from, to);
  }
  // Caught signals are reset by exec, ignored ones are not: the child's
  // own run decides about each.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kRunSignals) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const std::string program = own_program();
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, program.c_str(), &actions, &attributes,
                  const_cast<char* const*>(start.argv), env.envp());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return error;
  watch(pid);
  return 0;
}

int ProgramChild::start_forked(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    // As exec would for the caught ones, and for the ignored ones too.
    for (const int signal : kRunSignals) ::signal(signal, SIG_DFL);
    std::exit(body());
  }
  watch(pid);
  return 0;
}

void ProgramChild::watch(pid_t pid) {
  pid_ = pid;
  // The parent of an unreaped child: the number cannot name another
  // process yet. Without the call (an old kernel, a sandbox, valgrind) the
  // child's end is looked for every kWatchInterval instead.
  pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

int ProgramChild::poll_ms(std::optional<Clock::time_point> deadline) const {
  const int wait_ms = poll_timeout(deadline);
  if (pidfd_) return wait_ms;
  const int interval = static_cast<int>(kWatchInterval.count());
  return wait_ms < 0 ? interval : std::min(wait_ms, interval);
}

bool ProgramChild::ended() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

bool ProgramChild::wait_for_end(
    std::optional<Clock::time_point> deadline) const {
  for (;;) {
    if (ended()) return true;
    const int wait_ms = poll_ms(deadline);
    if (wait_ms == 0) return false;
    // A descriptor of -1 (no pidfd) is passed over by poll.
    pollfd watched{pidfd_.get(), POLLIN, 0};
    static_cast<void>(
        retry_on_eintr([&] { return ::poll(&watched, 1, wait_ms); }));
  }
}

void ProgramChild::kill(int signal) const {
  if (running()) ::kill(pid_, signal);
}

int ProgramChild::reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  pidfd_.reset();
  return status;
}

}  // namespace harness::detail
