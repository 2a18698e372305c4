#include "testkit/interrupt_cleanup.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "harness/case.hpp"
#include "live_registry.hpp"

namespace testkit {

namespace {

constexpr std::array kInterrupts{SIGINT, SIGTERM};

std::atomic<bool> wanted{false};
// The handler's way to the cleanup thread: one byte, the signal's number.
std::atomic<int> wake_fd{-1};

void on_interrupt(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  static_cast<void>(::write(wake_fd.load(), &byte, 1));
  errno = saved;
}

// Runs on a thread of its own, not in the signal handler, so the cleanup
// may take locks, allocate and remove folders.
[[noreturn]] void wait_and_clean_up(int read_fd) {
  unsigned char byte = 0;
  while (::read(read_fd, &byte, 1) != 1) {
  }
  const int signal = byte;
  LiveRegistry::instance().end_everything();
  // Ends the program as the signal would have, so a shell or CI sees what
  // ended it.
  ::signal(signal, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void start_cleanup_thread() {
  std::array<int, 2> ends{-1, -1};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create the interrupt pipe");
  }
  wake_fd.store(ends[1]);
  // Started from the first case that needs it, it serves them all.
  const harness::ThreadsOfTheProcess not_the_case;
  std::thread(wait_and_clean_up, ends[0]).detach();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kInterrupts) sigaction(signal, &action, nullptr);
}

}  // namespace

void clean_up_on_interrupt() { wanted.store(true); }

void start_interrupt_cleanup_if_asked() {
  static std::once_flag once;
  if (wanted.load()) std::call_once(once, start_cleanup_thread);
}

}  // namespace testkit
