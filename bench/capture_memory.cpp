// Captures emit_bytes OUT ERR through the suite's start_and_capture and
// prints one line: captured bytes, peak resident memory before the run and
// after it (getrusage), and the growth per captured byte. The growth is the
// capture's own peak: the process's start-up pages are in both figures, and
// a first small capture has already brought in the code, thread set-up and
// per-thread allocator arenas that any capture needs.
//
//   capture_memory EMIT_BYTES OUT ERR

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/child_process.hpp"

namespace {

long long peak_resident_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: capture_memory EMIT_BYTES OUT ERR\n", stderr);
    return 2;
  }
  const unsigned long long out = std::strtoull(argv[2], nullptr, 10);
  const unsigned long long err = std::strtoull(argv[3], nullptr, 10);
  testkit::start_and_capture(
      testkit::Command(argv[1]).arg("100000").arg("100000"), "emit_bytes");
  const long long before = peak_resident_bytes();
  testkit::Command command(argv[1]);
  command.arg(argv[2]).arg(argv[3]);
  const testkit::CapturedOutput captured =
      testkit::start_and_capture(command, "emit_bytes");
  const long long after = peak_resident_bytes();
  if (!captured.status.success() || captured.stdout_bytes.size() != out ||
      captured.stderr_bytes.size() != err) {
    std::fprintf(stderr, "capture_memory: got %zu and %zu bytes, %s\n",
                 captured.stdout_bytes.size(), captured.stderr_bytes.size(),
                 captured.status.diagnostic().c_str());
    return 1;
  }
  const unsigned long long total = out + err;
  std::printf("captured=%llu peak_before=%lld peak_after=%lld ratio=%.3f\n",
              total, before, after,
              total == 0 ? 0.0
                         : static_cast<double>(after - before) /
                               static_cast<double>(total));
  return 0;
}
