#include "run/fatal_end.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "board/run_board.hpp"
#include "board/run_progress.hpp"
#include "harness/case.hpp"
#include "posix/failure_status.hpp"
#include "posix/system_call.hpp"
#include "run/failure_record.hpp"

namespace harness::detail {
namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static_assert(kFatalSignals.size() == FatalEndGuard::kSignalCount);
// In the order of kFatalSignals.
constexpr std::array kFatalSignalNames{"SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL",
                                       "SIGABRT"};
static_assert(kFatalSignalNames.size() == kFatalSignals.size());

// Read by the handlers; written only while no case thread runs.
std::atomic<bool> run_active{false};
std::atomic<int> report_fd{STDERR_FILENO};
std::atomic<void (*)() noexcept> before_line{nullptr};
// The process that runs the cases. A child that a case forks inherits the
// handlers; in it they step aside, so the child's exit, abort or crash is
// its own and its parent sees the status it chose.
std::atomic<pid_t> run_pid{0};

// Async-signal-safe.
bool acting() { return run_active.load() && ::getpid() == run_pid.load(); }

// The name of the case this thread runs, for a handler that runs on it.
// Plain pointer and length: a signal handler may read nothing fancier.
thread_local const char* case_name = nullptr;
thread_local std::size_t case_name_size = 0;

const char* signal_name(int signal) {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal) return kFatalSignalNames[i];
  }
  return "a signal";
}

constexpr const char* kRunEndsHere = "; the run ends here";

// What follows the line's account of the end, published by the guard for
// the handlers: a process whose run another one carries on (a runner, a
// worker process) ends alone.
std::atomic<const char*> end_note{kRunEndsHere};

// The line of the end, gathered so that it goes out in one write: nothing
// another thread writes meanwhile can land inside it. A name too long for
// it is cut.
class EndLine {
 public:
  void add(const char* text, std::size_t size) {
    const std::size_t room = sizeof text_ - 1 - size_;
    if (size > room) size = room;
    std::memcpy(text_ + size_, text, size);
    size_ += size;
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  void write_out(int fd) {
    text_[size_++] = '\n';
    static_cast<void>(write_all(fd, text_, size_));
  }

 private:
  char text_[4096];
  std::size_t size_ = 0;
};

// "error: test NAME failed: it <what>; the run ends here" on the console's
// standard error, then the end with 101. Async-signal-safe.
[[noreturn]] void end_run(const char* what, const char* detail) {
  if (RunBoard* board = process_board()) {
    if (RunProgress* progress = board->progress()) progress->end_in_step();
    board->note_end_explained();
  }
  if (const auto put_out = before_line.load()) put_out();
  EndLine line;
  line.add("\nerror: ");
  if (case_name != nullptr) {
    line.add("test ");
    line.add(case_name, case_name_size);
    line.add(" failed: it ");
  } else {
    line.add("a thread outside the tests ");
  }
  line.add(what);
  line.add(detail);
  line.add(end_note.load());
  line.write_out(report_fd.load());
  _exit(kFailureStatus);
}

void on_fatal_signal(int signal) {
  if (!acting()) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  end_run("died of signal ", signal_name(signal));
}

void on_exit_call(int status, void*) {
  if (!acting()) return;
  // Large enough for "-2147483648)".
  char number[16] = {};
  char* end = number + sizeof number - 1;
  *--end = ')';
  unsigned magnitude = status < 0 ? 0u - static_cast<unsigned>(status)
                                  : static_cast<unsigned>(status);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (status < 0) *--end = '-';
  end_run("called std::exit(", end);
}

void on_quick_exit_call() {
  if (acting()) end_run("called std::quick_exit", "");
}

std::string type_name(const std::type_info* type) {
  if (type == nullptr) return "an unknown type";
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? readable.get() : type->name();
}

// " with an exception in flight (TYPE: WHAT)": terminate runs outside any
// signal handler, so it may ask the exception what it is.
std::string in_flight(bool& failed_check) {
  const std::exception_ptr exception = std::current_exception();
  if (!exception) return "";
  std::string text = " with an exception in flight (";
  try {
    std::rethrow_exception(exception);
  } catch (const CaseFailure& caught) {
    failed_check = true;
    text += "harness::CaseFailure: " + std::string(caught.what());
  } catch (const std::exception& caught) {
    const char* what = caught.what();
    text += type_name(&typeid(caught)) + ": " + (what != nullptr ? what : "");
  } catch (...) {
    text += type_name(abi::__cxa_current_exception_type());
  }
  return text + ")";
}

void on_terminate() {
  if (!acting()) std::abort();
  bool failed_check = false;
  std::string detail = in_flight(failed_check);
  // A check that failed where it could not unwind (a destructor, any
  // noexcept function) recorded its message first; whether the exception
  // is still known here depends on how the compiler laid out the unwinding.
  if (detail.empty() || failed_check) {
    if (const auto message = recorded_failure_message()) {
      detail = " after a failed check (" + *message + ")";
    }
  }
  end_run("called std::terminate", detail.c_str());
}

void register_exit_handlers() {
  static std::once_flag registered;
  // atexit and at_quick_exit entries cannot be taken back, so they are made
  // once and stay quiet outside a run.
  std::call_once(registered, [] {
    on_exit(on_exit_call, nullptr);
    std::at_quick_exit(on_quick_exit_call);
  });
}

}  // namespace

FatalEndGuard::FatalEndGuard(int console_err_fd,
                             void (*put_out_before_line)() noexcept,
                             const char* note)
    : previous_actions_{} {
  register_exit_handlers();
  end_note.store(note != nullptr ? note : kRunEndsHere);
  report_fd.store(console_err_fd);
  before_line.store(put_out_before_line);
  run_pid.store(::getpid());
  run_active.store(true);
  previous_terminate_ = std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  // On the worker's alternate stack (RunContext::WorkerThread), so that a
  // case that overflows its stack is reported like any other crash.
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &action, &previous_actions_[i]);
  }
}

FatalEndGuard::~FatalEndGuard() {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &previous_actions_[i], nullptr);
  }
  std::set_terminate(previous_terminate_);
  run_active.store(false);
  before_line.store(nullptr);
  report_fd.store(STDERR_FILENO);
}

bool in_run_process() noexcept {
  const pid_t pid = run_pid.load();
  return pid == 0 || ::getpid() == pid;
}

CaseMark::CaseMark(std::string_view name) noexcept {
  case_name = name.data();
  case_name_size = name.size();
}

CaseMark::~CaseMark() {
  case_name = nullptr;
  case_name_size = 0;
}

}  // namespace harness::detail
