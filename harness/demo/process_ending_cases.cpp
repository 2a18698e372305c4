// The demo of cases that end the process: they exit, crash, exec, stop,
// leave threads behind that end it later, print past the case streams,
// write straight to the descriptors, or never finish. The harness's tests
// run it one case or a few at a time and read how the run ended and what
// reached the console.
//
// Two variables shape it: VOR_PROBE_PID_FILE receives the process ids of the
// process running the cases and of its parent (records_pid_then_sleeps), and
// VOR_PROBE_LINGER_MS makes the process's end take that long after the
// run, as a program with slow static destructors would.

#undef NDEBUG  // the assertion below must hold in every build

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace {

void write_text(int fd, std::string_view text) {
  harness::check(::write(fd, text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size()),
                 "the write must go through");
}

void asserts_after_printing() {
  std::cout << "before the assertion" << std::endl;
  const int answer = 41;
  assert(answer == 42 && "the probe's assertion");
}

// Forks a child that outlives the process by twenty seconds, holding every
// descriptor the process had, then aborts.
void aborts_leaving_a_child() {
  if (::fork() == 0) {
    ::sleep(20);
    ::_exit(0);
  }
  std::abort();
}

void calls_abort() { std::abort(); }

void calls_exit() { std::exit(0); }

void calls_exit_group() {
  harness::out() << "before exit_group" << std::endl;
  ::syscall(SYS_exit_group, 0);
}

void calls_quick_exit() { std::quick_exit(0); }

void calls_terminate() { std::terminate(); }

void calls_underscore_exit() {
  harness::out() << "before _exit" << std::endl;
  std::printf("and by printf\n");
  ::_exit(0);
}

void dies_of_sigbus() { std::raise(SIGBUS); }

void dies_of_sigfpe() { std::raise(SIGFPE); }

void dies_of_sigill() { std::raise(SIGILL); }

void dies_of_sigsegv() {
  std::cerr << "before the signal" << std::endl;
  std::raise(SIGSEGV);
}

void execs_true() {
  harness::out() << "before exec" << std::endl;
  ::execl("/bin/true", "true", static_cast<char*>(nullptr));
  harness::fail("exec of /bin/true failed");
}

// Passes, leaving a thread that ends the process while a later case runs.
void exits_from_a_late_thread() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::_exit(0);
  }).detach();
}

// A check that fails in a destructor, which is noexcept: the failure cannot
// unwind, and std::terminate ends the process.
struct ChecksWhenDestroyed {
  ChecksWhenDestroyed() = default;
  ChecksWhenDestroyed(const ChecksWhenDestroyed&) = delete;
  ChecksWhenDestroyed& operator=(const ChecksWhenDestroyed&) = delete;
  ~ChecksWhenDestroyed() {
    harness::check(std::getenv("VOR_PROBE_NEVER_SET") != nullptr,
                   "checked in a destructor");
  }
};

void fails_in_a_destructor() {
  harness::out() << "before the destructor" << std::endl;
  const ChecksWhenDestroyed checked;
}

// Fails, leaving a thread that ends the process with std::exit(0) once the
// run's report is out (main lingers: VOR_PROBE_LINGER_MS).
void fails_then_exits_from_a_thread() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::exit(0);
  }).detach();
  harness::fail("fails before its thread exits");
}

void kills_itself() {
  harness::out() << "before SIGKILL" << std::endl;
  std::raise(SIGKILL);
}

void passes_quickly() {}

void prints_through_streams_and_stdio() {
  std::cout << "via std::cout\n";
  std::cerr << "via std::cerr\n";
  std::clog << "via std::clog\n";
  std::cout << 'c' << 42 << std::endl;
  std::printf("via printf %d\n", 7);
  std::puts("via puts");
  std::fprintf(stdout, "via fprintf stdout\n");
  std::fprintf(stderr, "via fprintf stderr\n");
  std::fflush(stdout);
  harness::fail("printed by every stream");
}

void prints_to_descriptors() {
  write_text(STDOUT_FILENO, "via write(1)\n");
  write_text(STDERR_FILENO, "via write(2)\n");
  harness::fail("printed to both descriptors");
}

void records_pid_then_sleeps() {
  const char* path = std::getenv("VOR_PROBE_PID_FILE");
  harness::check(path != nullptr, "VOR_PROBE_PID_FILE must be set");
  {
    std::ofstream file(path);
    file << ::getpid() << ' ' << ::getppid() << '\n';
  }
  std::this_thread::sleep_for(std::chrono::seconds(20));
}

void sleeps_one_second() {
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

void sleeps_past_any_limit() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
}

void stops_itself() {
  harness::out() << "before SIGSTOP" << std::endl;
  std::raise(SIGSTOP);
}

[[noreturn]] void throw_runtime_error() {
  throw std::runtime_error("thrown past noexcept");
}

// Called through a volatile pointer, so the compiler cannot see (and warn)
// that the exception meets noexcept.
void (*volatile thrower)() = &throw_runtime_error;

void throw_from_noexcept() noexcept { thrower(); }

void throws_past_noexcept() {
  std::cout << "before the throw" << std::endl;
  throw_from_noexcept();
}

// A use of freed memory, which AddressSanitizer reports on descriptor 2
// before it ends the process; run only in that build.
void uses_freed_memory() {
  // Volatile, so the compiler keeps the read and cannot see (and warn) that
  // it follows the delete.
  int* volatile cell = new int(7);
  delete cell;
  harness::out() << "read " << *cell << std::endl;
}

void writes_a_report_then_exits() {
  harness::out() << "before the report" << std::endl;
  write_text(STDERR_FILENO,
             "==4242==ERROR: AddressSanitizer: a report the probe writes\n");
  ::_exit(1);
}

void writes_characters_one_at_a_time() {
  harness::out() << 'a' << '\n' << 42 << std::endl;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr auto kUsesFreedMemory =
    harness::make_case<&uses_freed_memory>("uses_freed_memory");
#else
constexpr auto kUsesFreedMemory =
    harness::make_case<&uses_freed_memory>("uses_freed_memory")
        .ignore("needs AddressSanitizer");
#endif

constexpr std::array kProcessEndingCases{
    harness::make_case<&aborts_leaving_a_child>("aborts_leaving_a_child"),
    harness::make_case<&asserts_after_printing>("asserts_after_printing"),
    harness::make_case<&calls_abort>("calls_abort"),
    harness::make_case<&calls_exit>("calls_exit"),
    harness::make_case<&calls_exit_group>("calls_exit_group"),
    harness::make_case<&calls_quick_exit>("calls_quick_exit"),
    harness::make_case<&calls_terminate>("calls_terminate"),
    harness::make_case<&calls_underscore_exit>("calls_underscore_exit"),
    harness::make_case<&dies_of_sigbus>("dies_of_sigbus"),
    harness::make_case<&dies_of_sigfpe>("dies_of_sigfpe"),
    harness::make_case<&dies_of_sigill>("dies_of_sigill"),
    harness::make_case<&dies_of_sigsegv>("dies_of_sigsegv"),
    harness::make_case<&execs_true>("execs_true"),
    harness::make_case<&exits_from_a_late_thread>("exits_from_a_late_thread"),
    harness::make_case<&fails_in_a_destructor>("fails_in_a_destructor"),
    harness::make_case<&fails_then_exits_from_a_thread>(
        "fails_then_exits_from_a_thread"),
    harness::make_case<&kills_itself>("kills_itself"),
    harness::make_case<&passes_quickly>("passes_quickly"),
    harness::make_case<&prints_through_streams_and_stdio>(
        "prints_through_streams_and_stdio"),
    harness::make_case<&prints_to_descriptors>("prints_to_descriptors"),
    harness::make_case<&records_pid_then_sleeps>("records_pid_then_sleeps"),
    harness::make_case<&sleeps_one_second>("sleeps_one_second"),
    harness::make_case<&sleeps_past_any_limit>("sleeps_past_any_limit"),
    harness::make_case<&stops_itself>("stops_itself"),
    harness::make_case<&throws_past_noexcept>("throws_past_noexcept"),
    kUsesFreedMemory,
    harness::make_case<&writes_a_report_then_exits>(
        "writes_a_report_then_exits"),
    harness::make_case<&writes_characters_one_at_a_time>(
        "writes_characters_one_at_a_time"),
};
static_assert(harness::sorted_by_name(kProcessEndingCases));

// A static destructor, since the process that runs the cases ends inside
// test_main_static in a supervised run.
struct SlowStaticDestructor {
  ~SlowStaticDestructor() {
    if (const char* linger = std::getenv("VOR_PROBE_LINGER_MS")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
    }
  }
};
const SlowStaticDestructor slow_static_destructor;

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kProcessEndingCases);
}
