#include "supervise/supervisor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "posix/own_process.hpp"
#include "posix/system_call.hpp"
#include "posix/unique_fd.hpp"
#include "supervise/run_board.hpp"
#include "supervise/runner_end.hpp"

namespace harness::detail {
namespace {

// How long past --case-timeout a case may run in a stopped runner before
// the supervisor ends the runner.
constexpr std::chrono::seconds kTimeoutGrace{2};
// How often the board is read for the time limit.
constexpr int kBoardPollMs = 250;

constexpr std::array kPassedOn{SIGINT, SIGTERM, SIGHUP};

// Written by the signal handlers, read by the waiting loop.
volatile sig_atomic_t runner_pid = 0;
volatile sig_atomic_t passed_on = 0;
int wake_write_fd = -1;

void wake() {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(wake_write_fd, &byte, 1);
  errno = saved;
}

void on_pass_on(int signal) {
  passed_on = signal;
  if (runner_pid > 0) ::kill(static_cast<pid_t>(runner_pid), signal);
  wake();
}

void on_child(int) { wake(); }

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Owns the descriptors and signal dispositions of one supervised run and
// gives them back when it ends.
class Supervision {
 public:
  Supervision() = default;
  Supervision(const Supervision&) = delete;
  Supervision& operator=(const Supervision&) = delete;
  ~Supervision() {
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
      sigaction(kPassedOn[i], &previous_[i], nullptr);
    }
    if (child_set_) sigaction(SIGCHLD, &previous_child_, nullptr);
    if (mask_set_) pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    runner_pid = 0;
    wake_write_fd = -1;
  }

  // The shared files, inherited by the runner (not close-on-exec), and the
  // pipe that wakes the waiting loop.
  bool prepare() {
    board_.reset(memfd_create("harness-run-board", 0));
    file_.reset(memfd_create("harness-case-descriptors", 0));
    std::array<int, 2> pipe{-1, -1};
    if (!board_ || !file_ || pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK)) {
      return false;
    }
    wake_read_.reset(pipe[0]);
    wake_write_.reset(pipe[1]);
    wake_write_fd = wake_write_.get();
    struct sigaction child {};
    child.sa_handler = on_child;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &child, &previous_child_);
    child_set_ = true;
    return true;
  }

  bool start(const char* const* argv) {
    ChildEnvironment env(
        {kRunnerVariable},
        {handed_down(kRunnerVariable, board_.get(), file_.get())});

    // The runner starts with this thread's mask and the signals it passes
    // on at their default action: its own interrupt handling decides.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : kPassedOn) sigaddset(&defaults, signal);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask_);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string program = own_program();
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes,
                                  const_cast<char* const*>(argv), env.envp());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    pid_ = pid;
    runner_pid = pid;

    struct sigaction pass {};
    pass.sa_handler = on_pass_on;
    sigemptyset(&pass.sa_mask);
    pass.sa_flags = SA_RESTART;
    sigset_t unblock;
    sigemptyset(&unblock);
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
      sigaction(kPassedOn[i], &pass, &previous_[i]);
      sigaddset(&unblock, kPassedOn[i]);
    }
    // Only this thread takes them now, and passes them on.
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    mask_set_ = true;
    return true;
  }

  // Waits for the runner to end, ending it when a case outlives the time
  // limit.
  RunnerEnd wait(const SupervisorSettings& settings) {
    RunnerEnd end;
    bool stopped = false;
    std::int64_t stopped_since = 0;
    for (;;) {
      int status = 0;
      const pid_t reaped =
          waitpid(pid_, &status, WNOHANG | WUNTRACED | WCONTINUED);
      if (reaped == pid_) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
          end.wait_status = status;
          break;
        }
        if (WIFSTOPPED(status) && !stopped) {
          stopped = true;
          stopped_since = monotonic_ns();
        }
        if (WIFCONTINUED(status)) stopped = false;
        continue;
      }
      if (reaped < 0 && errno != EINTR) break;

      int timeout_ms = -1;
      if (settings.case_timeout && !end.killed_after) {
        timeout_ms = kBoardPollMs;
        const std::int64_t limit_ns =
            std::chrono::nanoseconds(*settings.case_timeout + kTimeoutGrace)
                .count();
        // A runner that is not stopped reports a case past its limit
        // itself, and waits for the other cases running (run_cases).
        const std::int64_t now = monotonic_ns();
        bool over = stopped && now - stopped_since > limit_ns;
        for (const auto& running : read_board(board_.get(), false).running) {
          over = over || (stopped && now - running.started_ns > limit_ns);
        }
        if (over) {
          end.killed_after = settings.case_timeout;
          // The board as it stands names the cases; killing clears nothing.
          ::kill(pid_, SIGKILL);
          timeout_ms = -1;
        }
      }
      pollfd wake_up{wake_read_.get(), POLLIN, 0};
      ::poll(&wake_up, 1, timeout_ms);
      std::array<char, 64> drain{};
      while (::read(wake_read_.get(), drain.data(), drain.size()) > 0) {
      }
    }
    end.board = read_board(board_.get(), true);
    end.descriptor_text = read_file_from(file_.get());
    return end;
  }

 private:
  UniqueFd board_;
  UniqueFd file_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  pid_t pid_ = -1;
  sigset_t mask_{};
  bool mask_set_ = false;
  bool child_set_ = false;
  struct sigaction previous_child_ {};
  std::array<struct sigaction, kPassedOn.size()> previous_{};
};

// Ends this process by `signal`, as the runner was ended by it.
[[noreturn]] void end_by(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

bool wants_supervisor(bool force_run_in_process) {
  if (force_run_in_process || RunBoard::attached()) return false;
  const char* setting = std::getenv("VOR_TEST_SUPERVISOR");
  return setting == nullptr || std::string_view(setting) != "0";
}

std::optional<SupervisedEnd> supervise_run(
    int argc, const char* const* argv, std::span<const CaseDescriptor> cases,
    const SupervisorSettings& settings) {
  std::string lines;
  SupervisedEnd verdict;
  int interrupt = 0;
  {
    Supervision supervision;
    std::vector<const char*> args(argv, argv + argc);
    if (argc == 0) args.push_back("");
    args.push_back(nullptr);
    if (!supervision.prepare() || !supervision.start(args.data())) {
      return std::nullopt;
    }
    const RunnerEnd end = supervision.wait(settings);
    interrupt = passed_on;
    passed_on = 0;
    if (interrupt == 0) verdict = judge_runner_end(end, cases, lines);
  }
  if (interrupt != 0) end_by(interrupt);
  // Nothing to report a failed write to: the status says it all.
  static_cast<void>(write_all(STDERR_FILENO, lines.data(), lines.size()));
  return verdict;
}

}  // namespace harness::detail
