/*
 * Turns a raw wait status or a time limit into the phrase that failure messages embed.
 */
#include "posix/process_end.hpp"

#include <sys/wait.h>

#include <cstring>

namespace harness::detail {
namespace {

std::string signal_name(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  // Signals without an abbreviation, such as real-time ones, are given by number; SIGSEGV yields
  // "SEGV" and so becomes "SIGSEGV".
  if (abbreviation == nullptr) return "signal " + std::to_string(signal);
  return std::string("SIG") + abbreviation;
}

}  // namespace

std::string describe_wait_status(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    return "was killed by signal " + signal_name(WTERMSIG(wait_status));
  }
  return "exited with status " + std::to_string(WEXITSTATUS(wait_status));
}

std::string timed_out_text(std::chrono::seconds limit) {
  return "timed out after " + std::to_string(limit.count()) + " s";
}

}  // namespace harness::detail
