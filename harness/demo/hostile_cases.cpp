// A second demo executable whose cases misbehave the ways a harness must
// survive: they end the whole process, print past the case streams, write
// straight to the descriptors, or never finish. The harness's tests run it
// one case at a time and read how the run ended.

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
#include <string_view>
#include <thread>

namespace {

// Most bodies here end the process or bypass the harness's own streams, and main passes them to
// the harness through one table sorted by name. A body that ends the process never returns to its
// caller, so the outcome has to be read from the exit status or signal.
void calls_abort() { std::abort(); }

// Status 0 looks like success although the case never returned; exit handlers and static
// destructors still run.
void calls_exit() { std::exit(0); }

// Also status 0, but static destructors and atexit handlers are skipped.
void calls_quick_exit() { std::quick_exit(0); }

void calls_terminate() { std::terminate(); }

// raise sends the signal to the calling thread without any real memory fault; the same holds for
// the three cases below.
void dies_of_sigbus() { std::raise(SIGBUS); }

void dies_of_sigfpe() { std::raise(SIGFPE); }

void dies_of_sigill() { std::raise(SIGILL); }

void dies_of_sigsegv() { std::raise(SIGSEGV); }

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
  // Empties stdio's buffer before the failure, since stdout may be fully buffered when it is not a
  // terminal.
  std::fflush(stdout);
  harness::fail("printed by every stream");
}

void write_text(int fd, std::string_view text) {
  // The signed comparison makes both a short write and an error's -1 fail the check.
  harness::check(::write(fd, text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size()),
                 "the write must go through");
}

void prints_to_descriptors() {
  write_text(STDOUT_FILENO, "via write(1)\n");
  write_text(STDERR_FILENO, "via write(2)\n");
  harness::fail("printed to both descriptors");
}

// The sleep is finite, so without a time limit the case passes after 20 seconds.
void sleeps_past_any_limit() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
}

void writes_characters_one_at_a_time() {
  // A char, a newline, an int and a flush arrive as separate insertions and together read "a",
  // then "42", on two lines.
  harness::out() << 'a' << '\n' << 42 << std::endl;
}

constexpr std::array kHostileCases{
    harness::make_case<&calls_abort>("calls_abort"),
    harness::make_case<&calls_exit>("calls_exit"),
    harness::make_case<&calls_quick_exit>("calls_quick_exit"),
    harness::make_case<&calls_terminate>("calls_terminate"),
    harness::make_case<&dies_of_sigbus>("dies_of_sigbus"),
    harness::make_case<&dies_of_sigfpe>("dies_of_sigfpe"),
    harness::make_case<&dies_of_sigill>("dies_of_sigill"),
    harness::make_case<&dies_of_sigsegv>("dies_of_sigsegv"),
    harness::make_case<&passes_quickly>("passes_quickly"),
    harness::make_case<&prints_through_streams_and_stdio>(
        "prints_through_streams_and_stdio"),
    harness::make_case<&prints_to_descriptors>("prints_to_descriptors"),
    harness::make_case<&sleeps_past_any_limit>("sleeps_past_any_limit"),
    harness::make_case<&writes_characters_one_at_a_time>(
        "writes_characters_one_at_a_time"),
};
// An entry added out of name order stops the build here.
static_assert(harness::sorted_by_name(kHostileCases));

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kHostileCases);
}
