// Deliberate slowdowns, for the instruction guard's own test: loaded with
// LD_PRELOAD into a measured program, this library makes it execute more
// instructions in user space, as a regression in its own code would.
//
//   VOR_SLOWDOWN=copy      every read(2) copies the bytes it returned once
//                          more, as a reader that staged its input would
//   VOR_SLOWDOWN=spin:N    the process counts to N before main, as a hook
//                          with a busy loop would
//   unset or anything else nothing: what loading the library costs
//
// Nothing here is part of the project's programs.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using ReadFunction = ssize_t (*)(int, void*, std::size_t);

enum class Slowdown { none, copy, spin };

Slowdown chosen_slowdown() {
  const char* text = std::getenv("VOR_SLOWDOWN");
  if (text == nullptr) return Slowdown::none;
  const std::string_view value(text);
  if (value == "copy") return Slowdown::copy;
  if (value.starts_with("spin:")) return Slowdown::spin;
  return Slowdown::none;
}

// The bytes each read returned are copied here, one more time.
thread_local char staging[1 << 16];

// Whatever was copied is read back through a volatile sink, so the copy
// cannot be left out by the compiler.
volatile unsigned char sink;

// Found on first use, as read may be called before any constructor of
// this library has run. No function-local statics: their guards would
// bring in libstdc++, and with it a cost the measurement would see.
std::atomic<ReadFunction> next_read{nullptr};
std::atomic<int> copying{-1};

__attribute__((constructor)) void spin_before_main() {
  if (chosen_slowdown() != Slowdown::spin) return;
  const unsigned long count =
      std::strtoul(std::getenv("VOR_SLOWDOWN") + 5, nullptr, 10);
  for (unsigned long i = 0; i < count; ++i) {
    sink = static_cast<unsigned char>(i);
  }
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
  ReadFunction next = next_read.load(std::memory_order_relaxed);
  if (next == nullptr) {
    next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    next_read.store(next, std::memory_order_relaxed);
  }
  int copy = copying.load(std::memory_order_relaxed);
  if (copy < 0) {
    copy = chosen_slowdown() == Slowdown::copy ? 1 : 0;
    copying.store(copy, std::memory_order_relaxed);
  }
  const ssize_t got = next(fd, buffer, size);
  if (copy == 1 && got > 0) {
    const auto* from = static_cast<const char*>(buffer);
    for (auto left = static_cast<std::size_t>(got); left != 0;) {
      const std::size_t piece = left < sizeof staging ? left : sizeof staging;
      std::memcpy(staging, from, piece);
      sink = static_cast<unsigned char>(staging[piece - 1]);
      from += piece;
      left -= piece;
    }
  }
  return got;
}
