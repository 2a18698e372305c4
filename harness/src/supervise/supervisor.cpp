#include "supervise/supervisor.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "board/run_board.hpp"
#include "board/run_progress.hpp"
#include "posix/failure_status.hpp"
#include "posix/own_process.hpp"
#include "posix/program_child.hpp"
#include "posix/system_call.hpp"
#include "posix/unique_fd.hpp"
#include "supervise/runner_end.hpp"

namespace harness::detail {
namespace {

// How long past --case-timeout a case may run in a stopped runner before
// the supervisor ends the runner.
constexpr std::chrono::seconds kTimeoutGrace{2};
// How often the board is read for the time limit.
constexpr std::chrono::milliseconds kBoardPoll{250};

constexpr std::array kPassedOn{SIGINT, SIGTERM, SIGHUP};

// What the signal handlers share with the supervision that set them.
struct PassingOn {
  volatile sig_atomic_t runner_pid = 0;
  //! Written by the handlers, read once the runner is gone.
  volatile sig_atomic_t signal = 0;
};

// Published by the supervision while its handlers are set: a lock-free
// load is all a handler does to find it.
std::atomic<PassingOn*> passing_on{nullptr};
static_assert(std::atomic<PassingOn*>::is_always_lock_free);

// The runner's end wakes the waiting loop: it ends by the signal too, or
// its interrupt handling ends it.
void on_pass_on(int signal) {
  PassingOn* const state = passing_on.load();
  if (state == nullptr) return;
  state->signal = signal;
  if (state->runner_pid > 0) {
    ::kill(static_cast<pid_t>(state->runner_pid), signal);
  }
}

// Owns the shared files and signal dispositions of one supervised run and
// gives them back when it ends.
class Supervision {
 public:
  Supervision() = default;
  Supervision(const Supervision&) = delete;
  Supervision& operator=(const Supervision&) = delete;
  ~Supervision() {
    if (!handlers_set_) return;
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
      sigaction(kPassedOn[i], &previous_[i], nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    passing_on.store(nullptr);
  }

  // The signal passed on to the runner since the last call, or 0.
  int take_passed_on() {
    const int signal = passing_on_.signal;
    passing_on_.signal = 0;
    return signal;
  }

  // The files the runner writes, handed down to it by number. Empty, or
  // what could not be done.
  std::string prepare(std::span<const CaseDescriptor> cases) {
    cases_ = cases;
    board_.reset(memfd_create("harness-run-board", MFD_CLOEXEC));
    file_.reset(memfd_create("harness-case-descriptors", MFD_CLOEXEC));
    progress_ = create_progress(cases.size());
    if (!board_ || !file_ || !progress_) {
      return "cannot create the shared files: " + os_error_text(errno);
    }
    return {};
  }

  // Forks the runner, which runs `runner` on the shared files. Empty, or
  // what could not be done.
  std::string start(const RunnerBody& runner) {
    sigset_t passed;
    sigemptyset(&passed);
    for (const int signal : kPassedOn) sigaddset(&passed, signal);
    // A signal sent as the fork happens waits, in each process, until that
    // process's handling of it is in place.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &passed, &before);
    if (!handlers_set_) mask_ = before;
    const BoardFiles files{board_.get(), file_.get(), progress_.get(),
                           getpid()};
    const int error = runner_.start_forked([&] {
      pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
      return runner(files);
    });
    if (error == 0) {
      passing_on_.runner_pid = runner_.pid();
      if (!handlers_set_) pass_signals_on();
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (handlers_set_) pthread_sigmask(SIG_UNBLOCK, &passed, nullptr);
    if (error != 0) {
      return "cannot start the process to run them: " + os_error_text(error);
    }
    return {};
  }

  // Waits for the runner to end, ending it when a case outlives the time
  // limit in a runner that stays stopped.
  RunnerEnd wait(const SupervisorSettings& settings) {
    RunnerEnd end;
    bool stopped = false;
    std::int64_t stopped_since = 0;
    for (;;) {
      std::optional<ProgramChild::Clock::time_point> tick;
      if (settings.case_timeout && !end.killed_after) {
        tick = ProgramChild::Clock::now() + kBoardPoll;
      }
      if (runner_.wait_for_end(tick)) break;
      siginfo_t info{};
      while (waitid(P_PID, static_cast<id_t>(runner_.pid()), &info,
                    WSTOPPED | WCONTINUED | WNOHANG) == 0 &&
             info.si_pid == runner_.pid()) {
        if (info.si_code == CLD_CONTINUED) {
          stopped = false;
        } else if (!stopped) {
          stopped = true;
          stopped_since = monotonic_ns();
        }
        info = {};
      }
      if (!stopped || !tick) continue;
      // A runner that is not stopped reports a case past its limit itself,
      // and waits for the other cases running (run_cases).
      const std::int64_t limit_ns =
          std::chrono::nanoseconds(*settings.case_timeout + kTimeoutGrace)
              .count();
      const std::int64_t now = monotonic_ns();
      bool over = now - stopped_since > limit_ns;
      for (const auto& running : read_board(board_.get(), false).running) {
        over = over || now - running.started_ns > limit_ns;
      }
      if (over) {
        end.killed_after = settings.case_timeout;
        // The board as it stands names the cases; killing clears nothing.
        runner_.kill(SIGKILL);
      }
    }
    end.wait_status = runner_.reap();
    passing_on_.runner_pid = 0;
    end.board = read_board(board_.get(), true);
    end.descriptor_text = read_file_from(file_.get());
    return end;
  }

  // After a runner that a case ended: the cases running then fail in the
  // progress, and the next runner goes on from there. False when the run
  // cannot go on (see goes_on_without), or the runner never took the
  // progress up.
  bool go_on_after(const RunnerEnd& end) {
    if (!progress_began(progress_.get(), cases_.size())) return false;
    std::string lines;
    const bool goes_on = goes_on_without(
        end, cases_,
        [&](std::size_t index, const std::string& message,
            const std::string& evidence) {
          fail_in_progress(progress_.get(), cases_.size(), index, message,
                           evidence);
        },
        lines);
    if (!goes_on) return false;
    static_cast<void>(write_all(STDERR_FILENO, lines.data(), lines.size()));
    // The next case's raw writes start from nothing.
    return ftruncate(file_.get(), 0) == 0;
  }

 private:
  // From now the signals passed on reach the runner (start unblocks them).
  void pass_signals_on() {
    passing_on.store(&passing_on_);
    struct sigaction pass {};
    pass.sa_handler = on_pass_on;
    sigemptyset(&pass.sa_mask);
    pass.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
      sigaction(kPassedOn[i], &pass, &previous_[i]);
    }
    handlers_set_ = true;
  }

  std::span<const CaseDescriptor> cases_;
  UniqueFd board_;
  UniqueFd file_;
  UniqueFd progress_;
  ProgramChild runner_;
  PassingOn passing_on_;
  sigset_t mask_{};
  bool handlers_set_ = false;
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

std::optional<SupervisedEnd> supervise_run(
    std::span<const CaseDescriptor> cases, const SupervisorSettings& settings,
    const RunnerBody& runner) {
  std::string lines;
  SupervisedEnd verdict;
  int interrupt = 0;
  {
    Supervision supervision;
    std::string error = supervision.prepare(cases);
    if (error.empty()) error = supervision.start(runner);
    if (!error.empty()) {
      const std::string line =
          "error: cannot supervise the run, so the tests run in this "
          "process: " +
          error + "\n";
      static_cast<void>(write_all(STDERR_FILENO, line.data(), line.size()));
      return std::nullopt;
    }
    // Each runner after the first starts because a case ended the one
    // before, and no case runs twice: at most one runner per case.
    for (;;) {
      const RunnerEnd end = supervision.wait(settings);
      interrupt = supervision.take_passed_on();
      if (interrupt != 0) break;
      if (!supervision.go_on_after(end)) {
        verdict = judge_runner_end(end, cases, lines);
        break;
      }
      error = supervision.start(runner);
      if (!error.empty()) {
        lines += "\nerror: the tests not yet run cannot go on: " + error + "\n";
        verdict = {kFailureStatus, true};
        break;
      }
    }
  }
  if (interrupt != 0) end_by(interrupt);
  // Nothing to report a failed write to: the status says it all.
  static_cast<void>(write_all(STDERR_FILENO, lines.data(), lines.size()));
  return verdict;
}

}  // namespace harness::detail
