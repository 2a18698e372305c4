#include "testkit/interrupt_cleanup.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "live_registry.hpp"

namespace testkit {

namespace {

sigset_t interrupt_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Runs on a thread of its own, not in a signal handler, so the cleanup may
// take locks, allocate and remove folders.
[[noreturn]] void wait_and_clean_up(sigset_t signals) {
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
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

}  // namespace

void clean_up_on_interrupt() {
  const sigset_t signals = interrupt_signals();
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals, nullptr)) {
    throw std::system_error(error, std::generic_category(),
                            "pthread_sigmask SIGINT SIGTERM");
  }
  std::thread(wait_and_clean_up, signals).detach();
}

}  // namespace testkit
