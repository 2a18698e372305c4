#include "run/run_context.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "posix/system_call.hpp"
#include "run/backtrace.hpp"

namespace harness::detail {
namespace {

std::atomic<bool> context_exists{false};
// Set while the run's SIGPIPE handler is in place, for the atfork handler.
std::atomic<bool> sigpipe_caught{false};

void ignore_sigpipe(int) {}

// A child forked by a case starts with SIGPIPE at its default, as it would
// outside the run.
void default_sigpipe_in_child() {
  if (sigpipe_caught.load()) ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace

RunContext::Exclusive::Exclusive() {
  if (context_exists.exchange(true)) {
    throw std::logic_error(
        "a test run is already in progress in this process; runs cannot "
        "nest or overlap");
  }
}

RunContext::Exclusive::~Exclusive() { context_exists.store(false); }

RunContext::SigpipeHandling::SigpipeHandling() {
  static std::once_flag registered;
  // atfork handlers cannot be taken back; it checks the flag.
  std::call_once(registered, [] {
    pthread_atfork(nullptr, nullptr, default_sigpipe_in_child);
  });
  struct sigaction action {};
  action.sa_handler = ignore_sigpipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, &previous_);
  sigpipe_caught.store(true);
}

RunContext::SigpipeHandling::~SigpipeHandling() {
  sigpipe_caught.store(false);
  sigaction(SIGPIPE, &previous_, nullptr);
}

RunContext::RunContext(const Settings& settings)
    : previous_backtraces_(backtraces_enabled()), board_(settings.board) {
  set_backtraces_enabled(settings.backtraces);
  if (settings.capture) {
    routing_.emplace();
    // Descriptors belong to the process, so only one case at a time can
    // have them.
    if (settings.one_worker) {
      descriptors_.emplace(
          routing_->console_out_fd(), routing_->console_err_fd(),
          settings.board != nullptr ? settings.board->descriptor_file() : -1);
    } else {
      lines_.emplace(routing_->console_out_fd(), routing_->console_err_fd());
      forwarding_.emplace(*lines_, routing_->console_out_fd(),
                          routing_->console_err_fd());
    }
  }
  // Last: its lines go to the console's standard error that the routing
  // keeps open, after what the forwarding still has on its way.
  fatal_end_.emplace(
      routing_ ? routing_->console_err_fd() : STDERR_FILENO,
      forwarding_ ? &RawOutputForwarding::forward_waiting_now : nullptr,
      settings.carried_on ? "; its process ends here" : nullptr);
}

RunContext::~RunContext() {
  fatal_end_.reset();
  forwarding_.reset();
  lines_.reset();
  descriptors_.reset();
  routing_.reset();
  set_backtraces_enabled(previous_backtraces_);
}

Console RunContext::report_console(bool colored) {
  if (lines_) return Console(*lines_, colored);
  if (routing_) return Console(routing_->console_out_fd(), colored);
  return Console(stdout, colored);
}

void RunContext::write_error_line(std::string_view line) {
  if (lines_) {
    lines_->write_error(line);
    return;
  }
  static_cast<void>(
      write_all(routing_ ? routing_->console_err_fd() : STDERR_FILENO,
                line.data(), line.size()));
}

RunContext::WorkerThread::WorkerThread() {
  // Room for the handlers, which write a line and end the process, and for
  // what a sanitizer adds to them.
  const long minimum = sysconf(_SC_SIGSTKSZ);
  const std::size_t size =
      std::max<std::size_t>(minimum > 0 ? static_cast<std::size_t>(minimum) : 0,
                            std::size_t{64} * 1024);
  stack_ = std::make_unique<char[]>(size);
  stack_t alternate{};
  alternate.ss_sp = stack_.get();
  alternate.ss_size = size;
  installed_ = sigaltstack(&alternate, nullptr) == 0;
}

RunContext::WorkerThread::~WorkerThread() {
  if (!installed_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
}

}  // namespace harness::detail
