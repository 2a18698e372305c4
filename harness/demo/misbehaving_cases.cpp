// A demo executable whose cases misbehave inside the process the way real
// tests do by accident: they catch their own failures, fail on threads they
// start, fork, leave the standard streams broken, change the working folder,
// throw odd exceptions, overflow their stack, or write raw lines beside the
// report. misbehaving_cases_test runs it and checks that every verdict stays
// honest and the report whole. Many cases fail on purpose; none is
// registered with CTest.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <harness/case.hpp>
#include <harness/output.hpp>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void catches_its_failure_as_exception() {
  try {
    harness::check(false, "caught as std::exception");
  } catch (const std::exception&) {
  }
}

void catches_its_failure_with_catch_all() {
  try {
    harness::check_eq(1, 2, "caught by catch (...)");
  } catch (...) {
  }
}

// The helper catches what it raises, as a thread body that must not end
// the process would.
void fails_on_a_thread_it_started() {
  std::thread helper([] {
    try {
      harness::fail("failed on a helper thread");
    } catch (...) {
    }
  });
  helper.join();
}

// The helper's failure leaves its thread uncaught.
void fails_on_a_thread_without_catching() {
  std::thread([] {
    harness::fail("failed on a helper thread, uncaught");
  }).join();
}

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    harness::check(errno == EINTR, "waitpid must succeed");
  }
  return status;
}

void forked_child_exits_with_zero() {
  const pid_t child = fork();
  harness::check(child >= 0, "fork must succeed");
  if (child == 0) std::exit(0);
  const int status = wait_for(child);
  harness::check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 "the child's exit(0) must reach its parent as status 0");
}

void forked_child_aborts() {
  const pid_t child = fork();
  harness::check(child >= 0, "fork must succeed");
  if (child == 0) std::abort();
  const int status = wait_for(child);
  harness::check(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
                 "the child's abort() must end it by SIGABRT");
}

// The child simply returns from the case, as a careless test's would.
void forked_child_returns() {
  const pid_t child = fork();
  harness::check(child >= 0, "fork must succeed");
  if (child == 0) return;
  const int status = wait_for(child);
  harness::check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 "the child must end with status 0 once its case returns");
}

// A forked child writing to a pipe nobody reads dies of SIGPIPE, and so
// does a program started through a shell.
void children_get_default_sigpipe() {
  const pid_t child = fork();
  harness::check(child >= 0, "fork must succeed");
  if (child == 0) {
    int ends[2];
    if (pipe(ends) != 0) _exit(2);
    close(ends[0]);
    static_cast<void>(write(ends[1], "x", 1));
    _exit(3);
  }
  const int status = wait_for(child);
  harness::check(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE,
                 "a forked child must die of SIGPIPE");
  const int shell = std::system("kill -PIPE $$");
  harness::check(WIFSIGNALED(shell) && WTERMSIG(shell) == SIGPIPE,
                 "a program the case starts must die of SIGPIPE");
}

void writes_to_cout_and_stdout() {
  std::cout << "cout still reaches the case" << std::endl;
  std::printf("stdout still reaches the case\n");
  std::fflush(stdout);
  harness::fail("shows its output");
}

std::stringstream kept_aside;

void leaves_cout_redirected() { std::cout.rdbuf(kept_aside.rdbuf()); }

void redirects_cout_then_fails() {
  std::ostringstream local;
  std::streambuf* const previous = std::cout.rdbuf(local.rdbuf());
  harness::fail("fails before putting std::cout back");
  std::cout.rdbuf(previous);
}

void makes_stdout_buffered() {
  static char buffer[BUFSIZ];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::printf("text held in the case's buffer\n");
}

void turns_stdio_sync_off() { std::ios_base::sync_with_stdio(false); }

void closes_stdout() { std::fclose(stdout); }

// glibc cannot reopen the cookie stream that stands in for stdout while
// capture is on: freopen returns null and leaves it as it was.
void reopens_stdout() {
  harness::check(std::freopen("/dev/null", "w", stdout) != nullptr,
                 "freopen of stdout failed under capture");
}

struct NullMessage : std::exception {
  const char* what() const noexcept override { return nullptr; }
};

void throws_an_exception_without_message() { throw NullMessage{}; }

void changes_working_folder() {
  harness::check(chdir("/") == 0, "chdir must succeed");
}

// Never true; read at each call, so the recursion has no end the compiler
// could see.
volatile bool stop_recursing = false;

// Never inlined or turned into a loop: each call keeps a frame.
[[gnu::noinline]] std::size_t recurse(std::size_t depth) {
  volatile std::size_t frame[32] = {};
  frame[0] = depth;
  if (stop_recursing) return frame[0];
  return recurse(depth + 1) + frame[0];
}

void overflows_its_stack() { static_cast<void>(recurse(0)); }

void passes_quickly() {}

// Raw lines on descriptor 1 while the report is written beside them.
void emits_raw_lines_for_a_while() {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    static constexpr char kLine[] = "raw line from a case\n";
    static_cast<void>(write(STDOUT_FILENO, kLine, sizeof kLine - 1));
  }
}

// Failures whose json events are longer than a C stream's buffer.
template <int N>
void fails_with_long_output() {
  // Each ends while the raw lines are still being written.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  harness::out() << std::string(6000, static_cast<char>('a' + N)) << "\n";
  harness::fail("long output " + std::to_string(N));
}

void sleeps_past_any_limit() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
}

constexpr std::array kCases{
    harness::make_case<&catches_its_failure_as_exception>(
        "catches_its_failure_as_exception"),
    harness::make_case<&catches_its_failure_with_catch_all>(
        "catches_its_failure_with_catch_all"),
    harness::make_case<&changes_working_folder>("changes_working_folder"),
    harness::make_case<&children_get_default_sigpipe>(
        "children_get_default_sigpipe"),
    harness::make_case<&closes_stdout>("closes_stdout"),
    harness::make_case<&emits_raw_lines_for_a_while>(
        "emits_raw_lines_for_a_while"),
    harness::make_case<&fails_on_a_thread_it_started>(
        "fails_on_a_thread_it_started"),
    harness::make_case<&fails_on_a_thread_without_catching>(
        "fails_on_a_thread_without_catching"),
    harness::make_case<&fails_with_long_output<0>>("fails_with_long_output_0"),
    harness::make_case<&fails_with_long_output<1>>("fails_with_long_output_1"),
    harness::make_case<&fails_with_long_output<2>>("fails_with_long_output_2"),
    harness::make_case<&fails_with_long_output<3>>("fails_with_long_output_3"),
    harness::make_case<&fails_with_long_output<4>>("fails_with_long_output_4"),
    harness::make_case<&fails_with_long_output<5>>("fails_with_long_output_5"),
    harness::make_case<&forked_child_aborts>("forked_child_aborts"),
    harness::make_case<&forked_child_exits_with_zero>(
        "forked_child_exits_with_zero"),
    harness::make_case<&forked_child_returns>("forked_child_returns"),
    harness::make_case<&leaves_cout_redirected>("leaves_cout_redirected"),
    harness::make_case<&makes_stdout_buffered>("makes_stdout_buffered"),
    harness::make_case<&overflows_its_stack>("overflows_its_stack"),
    harness::make_case<&passes_quickly>("passes_quickly"),
    harness::make_case<&redirects_cout_then_fails>("redirects_cout_then_fails"),
    harness::make_case<&reopens_stdout>("reopens_stdout"),
    harness::make_case<&sleeps_past_any_limit>("sleeps_past_any_limit"),
    harness::make_case<&throws_an_exception_without_message>(
        "throws_an_exception_without_message"),
    harness::make_case<&turns_stdio_sync_off>("turns_stdio_sync_off"),
    harness::make_case<&writes_to_cout_and_stdout>("writes_to_cout_and_stdout"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kCases);
}
