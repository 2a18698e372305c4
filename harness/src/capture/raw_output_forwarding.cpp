#include "capture/raw_output_forwarding.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "posix/system_call.hpp"

// A sanitizer ends the process with _exit right after writing its report
// to descriptor 2, past every handler of the run; its runtime, when linked,
// calls this first. A weak reference: without a sanitizer it is null.
extern "C" void __sanitizer_set_death_callback(void (*callback)())
    __attribute__((weak));

namespace harness::detail {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

// The read ends and the console for forward_waiting_now(), which a signal
// handler calls; -1 while no forwarding is in place.
std::atomic<int> waiting_out{-1};
std::atomic<int> waiting_err{-1};
std::atomic<int> console_out_fd{-1};
std::atomic<int> console_err_fd{-1};
// The process that forwards: a child a case forks inherits the descriptors
// but must leave the parent's pipes alone.
std::atomic<pid_t> forwarding_pid{0};
// The thread between a read of a pipe and the end of its forwarding, and
// the process's end asking it to start no more: what the thread has read
// must reach the console before the end's own line, not after or inside
// it. Both sequentially consistent, so that either the thread sees the
// stop before it reads or the end sees the thread in flight and waits.
std::atomic<bool> thread_in_flight{false};
std::atomic<bool> ending{false};

// Waits, boundedly, for the thread to finish what it has read: the end of
// the process must come even if the thread never does. Async-signal-safe.
void wait_for_thread_in_flight() noexcept {
  ending.store(true);
  const timespec pause{0, 1'000'000};
  for (int waited = 0; waited < 200 && thread_in_flight.load(); ++waited) {
    ::nanosleep(&pause, nullptr);
  }
}

// The read end of a new pipe whose write end now is `target`. The read end
// never blocks: the thread polls it, and a handler must not wait on it.
UniqueFd pipe_onto(int target) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw_errno("cannot create the raw output pipe");
  }
  UniqueFd read_end(ends[0]);
  const UniqueFd write_end(ends[1]);
  // Writers block when the pipe is full, as on a console that is slow to
  // read; dup2 leaves the new descriptor blocking and inheritable.
  if (::fcntl(write_end.get(), F_SETFL, 0) != 0 ||
      retry_on_eintr([&] { return ::dup2(write_end.get(), target); }) < 0) {
    throw_errno("cannot redirect a standard descriptor");
  }
  return read_end;
}

void copy_waiting(int from, int to) noexcept {
  if (from < 0 || to < 0) return;
  char buffer[4096];
  // Bounded: a writer that never stops must not keep the process from
  // ending.
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) return;
    static_cast<void>(write_all(to, buffer, static_cast<std::size_t>(n)));
  }
}

}  // namespace

RawOutputForwarding::RawOutputForwarding(ConsoleLines& lines, int console_out,
                                         int console_err)
    : lines_(lines),
      console_out_(console_out),
      console_err_(console_err),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      buffer_(std::make_unique_for_overwrite<char[]>(kReadSize)) {
  if (!wake_) throw_errno("cannot create the forwarding's wake-up");
  try {
    out_pipe_ = pipe_onto(STDOUT_FILENO);
    err_pipe_ = pipe_onto(STDERR_FILENO);
    thread_ = std::thread([this] { forward(); });
  } catch (...) {
    ::dup2(console_out_, STDOUT_FILENO);
    ::dup2(console_err_, STDERR_FILENO);
    throw;
  }
  forwarding_pid.store(::getpid());
  console_out_fd.store(console_out_);
  console_err_fd.store(console_err_);
  waiting_out.store(out_pipe_.get());
  waiting_err.store(err_pipe_.get());
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(&RawOutputForwarding::forward_waiting_now);
  }
}

RawOutputForwarding::~RawOutputForwarding() {
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(nullptr);
  }
  // From here on writes to 1 and 2 reach the console directly, so what the
  // pipes hold once the thread wakes up is all there will be.
  ::dup2(console_out_, STDOUT_FILENO);
  ::dup2(console_err_, STDERR_FILENO);
  const std::uint64_t one = 1;
  static_cast<void>(::write(wake_.get(), &one, sizeof one));
  thread_.join();
  waiting_out.store(-1);
  waiting_err.store(-1);
  console_out_fd.store(-1);
  console_err_fd.store(-1);
  forwarding_pid.store(0);
}

void RawOutputForwarding::forward_waiting_now() noexcept {
  if (::getpid() != forwarding_pid.load()) return;
  wait_for_thread_in_flight();
  copy_waiting(waiting_out.load(), console_out_fd.load());
  copy_waiting(waiting_err.load(), console_err_fd.load());
}

void RawOutputForwarding::forward() {
  const int pipes[2] = {out_pipe_.get(), err_pipe_.get()};
  const ConsoleLines::Stream streams[2] = {ConsoleLines::Stream::out,
                                           ConsoleLines::Stream::err};
  pollfd watched[3] = {
      {pipes[0], POLLIN, 0}, {pipes[1], POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[2].revents != 0) break;
    for (int i = 0; i < 2; ++i) {
      if (watched[i].revents == 0) continue;
      const ssize_t n = forward_once(pipes[i], streams[i]);
      // The process's end forwards the rest itself.
      if (ending.load()) return;
      // Closed by every writer (a case closed 1 or 2): poll skips a
      // negative descriptor.
      if (n == 0 || (n < 0 && errno != EAGAIN)) watched[i].fd = -1;
    }
  }
  // What a pipe can hold at most (1 MiB, /proc/sys/fs/pipe-max-size), so
  // that a child a case left writing to it cannot keep this going.
  for (int i = 0; i < 2; ++i) {
    for (int reads = 0; reads < 16 && forward_once(pipes[i], streams[i]) > 0;
         ++reads) {
    }
  }
  lines_.flush_raw();
}

ssize_t RawOutputForwarding::forward_once(int fd, ConsoleLines::Stream stream) {
  thread_in_flight.store(true);
  if (ending.load()) {
    // The process ends and its end forwards what the pipes hold.
    thread_in_flight.store(false);
    errno = EAGAIN;
    return -1;
  }
  const ssize_t n =
      retry_on_eintr([&] { return ::read(fd, buffer_.get(), kReadSize); });
  if (n > 0) {
    lines_.forward(
        stream, std::string_view(buffer_.get(), static_cast<std::size_t>(n)));
  }
  thread_in_flight.store(false);
  return n;
}

}  // namespace harness::detail
