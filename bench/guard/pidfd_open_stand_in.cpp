// A stand-in for pidfd_open(2), for the instruction guard's isolated runs:
// valgrind 3.19 does not know the system call (it answers ENOSYS), and the
// supervisor of an isolated run watches each worker process through one.
// Loaded with LD_PRELOAD, this library answers syscall(SYS_pidfd_open, pid,
// 0), when the system call itself fails with ENOSYS, with the read end of a
// pipe whose write end a thread of its own closes once the process has
// ended (waitid with WNOWAIT, leaving it to be reaped by its parent): the
// descriptor then polls readable, as a pidfd does. Every other system call
// goes to libc.
//
// VOR_PIDFD_STAND_IN_PROGRAM names the program it is for. In that program
// it takes itself out of LD_PRELOAD before main, so the processes the
// program starts (an isolated run's workers, and what their cases start)
// run without it and take their own paths where pidfd_open fails; the
// processes that start the program (env, valgrind's launcher) pass it on.
//
// Nothing here is part of the project's programs.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using SyscallFunction = long (*)(long, ...);

constexpr std::string_view kLibraryName = "guard_pidfd_open";

struct Watch {
  pid_t pid;
  int write_end;
};

void* watch(void* argument) {
  const Watch watched = *static_cast<Watch*>(argument);
  std::free(argument);
  siginfo_t info{};
  // Returns once the process has ended, or at once when it is no longer a
  // child (already reaped); either way it is gone.
  while (waitid(P_PID, static_cast<id_t>(watched.pid), &info,
                WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  close(watched.write_end);
  return nullptr;
}

long open_stand_in(pid_t pid, unsigned flags) {
  if (flags != 0 || pid <= 0) {
    errno = EINVAL;
    return -1;
  }
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  auto* watched = static_cast<Watch*>(std::malloc(sizeof(Watch)));
  if (watched == nullptr) {
    close(ends[0]);
    close(ends[1]);
    errno = ENOMEM;
    return -1;
  }
  *watched = Watch{pid, ends[1]};
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  const int error = pthread_create(&thread, &attributes, watch, watched);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::free(watched);
    close(ends[0]);
    close(ends[1]);
    errno = error;
    return -1;
  }
  return ends[0];
}

bool is_own_program(const char* program) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return std::strcmp(path, program) == 0;
}

// LD_PRELOAD without this library, in the program it is for: its children
// must not get it. Only libc here: the library brings nothing else into the
// process.
__attribute__((constructor)) void leave_preload() {
  const char* program = std::getenv("VOR_PIDFD_STAND_IN_PROGRAM");
  const char* value = std::getenv("LD_PRELOAD");
  if (program == nullptr || value == nullptr || !is_own_program(program)) {
    return;
  }
  char* kept = static_cast<char*>(std::malloc(std::strlen(value) + 1));
  if (kept == nullptr) return;
  std::size_t length = 0;
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto end = rest.find_first_of(": ");
    const std::string_view entry = rest.substr(0, end);
    if (!entry.empty() && entry.find(kLibraryName) == std::string_view::npos) {
      if (length != 0) kept[length++] = ':';
      std::memcpy(kept + length, entry.data(), entry.size());
      length += entry.size();
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  kept[length] = '\0';
  if (length == 0) {
    unsetenv("LD_PRELOAD");
  } else {
    setenv("LD_PRELOAD", kept, 1);
  }
  std::free(kept);
}

}  // namespace

extern "C" long syscall(long number, ...) noexcept {
  va_list arguments;
  va_start(arguments, number);
  long values[6];
  for (long& value : values) value = va_arg(arguments, long);
  va_end(arguments);
  static const auto next =
      reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
  const long result = next(number, values[0], values[1], values[2], values[3],
                           values[4], values[5]);
  if (number == SYS_pidfd_open && result < 0 && errno == ENOSYS) {
    return open_stand_in(static_cast<pid_t>(values[0]),
                         static_cast<unsigned>(values[1]));
  }
  return result;
}
