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
#include <source_location>
#include <string_view>
#include <thread>

namespace {

using harness::CaseDescriptor;

void calls_abort() { std::abort(); }

void calls_exit() { std::exit(0); }

void calls_quick_exit() { std::quick_exit(0); }

void calls_terminate() { std::terminate(); }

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
  std::fflush(stdout);
  harness::fail("printed by every stream");
}

void write_text(int fd, std::string_view text) {
  harness::check(::write(fd, text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size()),
                 "the write must go through");
}

void prints_to_descriptors() {
  write_text(STDOUT_FILENO, "via write(1)\n");
  write_text(STDERR_FILENO, "via write(2)\n");
  harness::fail("printed to both descriptors");
}

void sleeps_past_any_limit() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
}

void writes_characters_one_at_a_time() {
  harness::out() << 'a' << '\n' << 42 << std::endl;
}

consteval CaseDescriptor hostile_case(
    std::string_view name, harness::CaseProcedure procedure,
    std::source_location where = std::source_location::current()) {
  CaseDescriptor descriptor;
  descriptor.name = name;
  descriptor.source = {where.file_name(), where.line(), 5, where.line(),
                       static_cast<unsigned>(5 + name.size())};
  descriptor.kind = harness::CaseKind::unit;
  descriptor.procedure = procedure;
  return descriptor;
}

constexpr std::array kHostileCases{
    hostile_case("calls_abort", harness::adapt<calls_abort>),
    hostile_case("calls_exit", harness::adapt<calls_exit>),
    hostile_case("calls_quick_exit", harness::adapt<calls_quick_exit>),
    hostile_case("calls_terminate", harness::adapt<calls_terminate>),
    hostile_case("dies_of_sigbus", harness::adapt<dies_of_sigbus>),
    hostile_case("dies_of_sigfpe", harness::adapt<dies_of_sigfpe>),
    hostile_case("dies_of_sigill", harness::adapt<dies_of_sigill>),
    hostile_case("dies_of_sigsegv", harness::adapt<dies_of_sigsegv>),
    hostile_case("passes_quickly", harness::adapt<passes_quickly>),
    hostile_case("prints_through_streams_and_stdio",
                 harness::adapt<prints_through_streams_and_stdio>),
    hostile_case("prints_to_descriptors",
                 harness::adapt<prints_to_descriptors>),
    hostile_case("sleeps_past_any_limit",
                 harness::adapt<sleeps_past_any_limit>),
    hostile_case("writes_characters_one_at_a_time",
                 harness::adapt<writes_characters_one_at_a_time>),
};

}  // namespace

int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv, kHostileCases);
}
