// The program's _exit and _Exit: a case (or a library it calls) that ends
// the process this way leaves no handler a chance to run, and with several
// workers what it wrote to descriptors 1 and 2 just before may still wait
// in the forwarding's pipes, which end with the process. These put it out
// first (RawOutputForwarding::forward_waiting_now, async-signal-safe, a no
// op outside a forwarding run and in a child a case forked), then call the
// C library's (dlsym(RTLD_NEXT, ...), so a sanitizer's interceptor, with
// its leak check, still runs), or end the process by the system call when
// that cannot be had.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "capture/raw_output_forwarding.hpp"

namespace {

using Exit = void (*)(int);

// Looked up before main, so that no call has to look it up; a call before
// that (a static constructor) goes straight to the system call.
const Exit next_exit = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"));

[[noreturn]] void end_process(int status) noexcept {
  harness::detail::RawOutputForwarding::forward_waiting_now();
  if (next_exit != nullptr) next_exit(status);
  for (;;) ::syscall(SYS_exit_group, status);
}

}  // namespace

extern "C" void _exit(int status) noexcept { end_process(status); }

extern "C" void _Exit(int status) noexcept { end_process(status); }
