// The kit on a system without pidfd_open (Linux before 5.3, or an emulator
// such as valgrind): before any case runs, a seccomp filter makes the call
// fail with ENOSYS for this whole process, and the kit must still wait for
// its children, with and without a time limit.

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "harness/case.hpp"
#include "refuse_pidfd_open.hpp"
#include "testkit/child_process.hpp"
#include "testkit/failure_of.hpp"

namespace {

// Shows that the other cases really run without the call; if the filter were not in force, they
// could pass by the ordinary way.
void without_pidfd_the_filter_holds() {
  errno = 0;
  // This process's own id is valid, so the failure cannot come from a bad argument.
  harness::check_eq(::syscall(SYS_pidfd_open, ::getpid(), 0), -1L,
                    "pidfd_open of this process");
  harness::check_eq(errno, ENOSYS, "its error");
}

// The 0.2 s pause keeps the child alive after its start, so the kit has to wait for it and cannot
// just find it ended. Distinct texts and code 3 show that neither the outputs nor the status are
// lost or swapped.
void without_pidfd_a_child_is_waited_for() {
  const testkit::CapturedOutput output = testkit::start_and_capture(
      testkit::Command("/bin/sh").arg("-c").arg(
          "sleep 0.2; printf out; printf err >&2; exit 3"),
      "child");
  harness::check_eq(output.status.diagnostic(),
                    std::string("ExitStatus(ExitStatus(3))"), "exit status");
  harness::check_eq(std::string(output.stdout_bytes), std::string("out"),
                    "stdout");
  harness::check_eq(std::string(output.stderr_bytes), std::string("err"),
                    "stderr");
}

// Covers both sides of a limit: a child that ends in time keeps its own exit code, and one that
// does not is ended with a failure.
void without_pidfd_the_time_limit_holds() {
  testkit::Command quick("/bin/sh");
  quick.arg("-c").arg("sleep 0.2; exit 4").time_limit(std::chrono::seconds(5));
  harness::check_eq(testkit::start_and_capture(quick, "quick").status.code(), 4,
                    "a child within its limit");

  testkit::Command hanging("/bin/sleep");
  hanging.arg("30").time_limit(std::chrono::seconds(1));
  // A steady clock, so a change of the system time cannot distort the measured span.
  const auto started = std::chrono::steady_clock::now();
  const std::string failure = testkit::failure_of([&] {
                                testkit::start_and_capture(hanging, "hanging");
                              }).what();
  const auto took = std::chrono::steady_clock::now() - started;
  harness::check_eq(failure, std::string("hanging: timed out after 1 s"),
                    "a child past its limit");
  // 10 s leaves a slow machine ample room beyond the 1 s limit, yet is well below the 30 s the
  // child would sleep if left alone.
  harness::check(took < std::chrono::seconds(10),
                 "the hanging child was killed, not waited for");
}

// Kept in byte order of the names, which the assertion below checks when compiling: "a_child",
// "the_filter", "the_time".
constexpr std::array kCases{
    harness::make_case<&without_pidfd_a_child_is_waited_for>(
        "without_pidfd_a_child_is_waited_for"),
    harness::make_case<&without_pidfd_the_filter_holds>(
        "without_pidfd_the_filter_holds"),
    harness::make_case<&without_pidfd_the_time_limit_holds>(
        "without_pidfd_the_time_limit_holds"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

int main(int argc, char** argv) {
  // Must come before the harness starts, so that threads and children created later inherit the
  // filter. If it cannot be installed the program ends with 101 and runs no case, as the results
  // would say nothing about a system without the call.
  if (!refuse_pidfd_open()) {
    std::perror("without_pidfd_test: seccomp");
    return 101;
  }
  return harness::test_main_static(argc, argv, kCases);
}
