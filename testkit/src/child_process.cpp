#include "testkit/child_process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "harness/case.hpp"
#include "harness/text.hpp"
#include "live_registry.hpp"

namespace testkit {

std::string ExitStatus::diagnostic() const {
  if (signal_ != 0) return fmt::format("ExitStatus(Signal({}))", signal_);
  return fmt::format("ExitStatus(ExitStatus({}))", code_);
}

Command::Command(std::filesystem::path program,
                 std::vector<std::string> launcher)
    : program_(std::move(program)), launcher_(std::move(launcher)) {}

Command& Command::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

Command& Command::set_env(std::string name, std::string value) {
  env_changes_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

Command& Command::remove_env(std::string name) {
  env_changes_.insert_or_assign(std::move(name), std::nullopt);
  return *this;
}

Command& Command::remove_env_prefix(std::string prefix) {
  removed_prefixes_.push_back(std::move(prefix));
  return *this;
}

Command& Command::payload(std::string_view bytes) {
  payload_.emplace(bytes);
  stdin_file_.reset();
  return *this;
}

Command& Command::stdin_from(std::filesystem::path file) {
  stdin_file_ = std::move(file);
  payload_.reset();
  return *this;
}

Command& Command::stdout_to(std::filesystem::path file) {
  stdout_file_ = std::move(file);
  return *this;
}

Command& Command::stderr_to(std::filesystem::path file) {
  stderr_file_ = std::move(file);
  return *this;
}

Command& Command::time_limit(std::optional<std::chrono::seconds> limit) {
  limit_ = limit;
  return *this;
}

std::vector<std::string> Command::argv() const {
  std::vector<std::string> words = launcher_;
  words.push_back(program_.string());
  words.insert(words.end(), args_.begin(), args_.end());
  return words;
}

std::vector<std::string> Command::environment() const {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const bool removed_by_prefix = std::any_of(
        removed_prefixes_.begin(), removed_prefixes_.end(),
        [&](const std::string& prefix) { return name.starts_with(prefix); });
    if (!removed_by_prefix &&
        env_changes_.find(std::string(name)) == env_changes_.end()) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : env_changes_) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

namespace {

[[noreturn]] void throw_system_error(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A run that outlived its command's time limit.
class TimedOut : public std::runtime_error {
 public:
  explicit TimedOut(std::chrono::seconds limit)
      : std::runtime_error(fmt::format("timed out after {} s", limit.count())) {
  }
};

// One owned file descriptor, closed when released.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  int get() const noexcept { return fd_; }
  // Linux releases the descriptor even when close reports EINTR, so close
  // is never retried.
  void close() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

// Close-on-exec on both ends: the child gets only the copies that the file
// actions place at 0, 1 and 2, never a stray end that would keep a pipe open.
Pipe make_pipe(std::string_view stream) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    throw_system_error(error, fmt::format("pipe2 for {}", stream));
  }
  return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// A stream the child takes from or gives to a file rather than a pipe: only
// the end the child uses is open, the other stays empty.
Pipe file_stream(const std::filesystem::path& file, int flags,
                 std::string_view stream) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    throw_system_error(error,
                       fmt::format("open {} for {}", file.string(), stream));
  }
  return (flags & O_ACCMODE) == O_RDONLY
             ? Pipe{FileDescriptor(fd), FileDescriptor()}
             : Pipe{FileDescriptor(), FileDescriptor(fd)};
}

Pipe input_stream(const std::optional<std::filesystem::path>& file) {
  return file ? file_stream(*file, O_RDONLY, "standard input")
              : make_pipe("standard input");
}

Pipe output_stream(const std::optional<std::filesystem::path>& file,
                   std::string_view stream) {
  return file ? file_stream(*file, O_WRONLY | O_CREAT | O_TRUNC, stream)
              : make_pipe(stream);
}

// A child that dies without reading its input must give the payload writer
// EPIPE rather than kill the test process. SIGPIPE is blocked on the writing
// thread alone while it writes, and one raised by the write is taken off
// again, so nothing changes for the rest of the process: the kit installs no
// process-wide handler or disposition behind the program's back, and the
// children it starts get SIGPIPE at its default (reset_signals below).
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // One pending before is not ours to take.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeBlocked() {
    if (!was_pending_) {
      const timespec now{};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool was_pending_ = false;
};

// The words and environment entries reach the child as C strings, which an
// embedded NUL would silently cut short.
void require_c_strings(const std::vector<std::string>& texts,
                       std::string_view what) {
  for (const std::string& text : texts) {
    if (text.find('\0') != std::string::npos) {
      throw_system_error(EINVAL, fmt::format("{} with a NUL byte: {}", what,
                                             harness::quoted(text)));
    }
  }
}

std::vector<char*> c_string_array(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnFileActions {
 public:
  SpawnFileActions() {
    if (const int error = ::posix_spawn_file_actions_init(&actions_)) {
      throw_system_error(error, "posix_spawn_file_actions_init");
    }
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }

  void dup2(int fd, int target) {
    if (const int error =
            ::posix_spawn_file_actions_adddup2(&actions_, fd, target)) {
      throw_system_error(error, "posix_spawn_file_actions_adddup2");
    }
  }
  void close_from(int lowest) {
    if (const int error =
            ::posix_spawn_file_actions_addclosefrom_np(&actions_, lowest)) {
      throw_system_error(error, "posix_spawn_file_actions_addclosefrom_np");
    }
  }
  const posix_spawn_file_actions_t* get() const noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    if (const int error = ::posix_spawnattr_init(&attributes_)) {
      throw_system_error(error, "posix_spawnattr_init");
    }
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }

  // exec keeps ignored dispositions and the calling thread's signal mask;
  // the child starts with SIGPIPE at its default and nothing blocked.
  void reset_signals() {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    int error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    if (error == 0) {
      error = ::posix_spawnattr_setsigmask(&attributes_, &unblocked);
    }
    // A group of its own, led by the child, so that a time limit or an
    // interrupt ends whatever the child started too.
    if (error == 0) error = ::posix_spawnattr_setpgroup(&attributes_, 0);
    if (error == 0) {
      error = ::posix_spawnattr_setflags(
          &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                            POSIX_SPAWN_SETPGROUP);
    }
    if (error != 0) throw_system_error(error, "posix_spawnattr");
  }
  const posix_spawnattr_t* get() const noexcept { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// A started child, leading its own process group and recorded as live.
// Released before it was waited for (a failure after the start), its group
// is killed and it is reaped so that no process outlives the run.
class Child {
 public:
  explicit Child(pid_t pid) noexcept : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    LiveRegistry::instance().remove_child(pid_);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  // Waits for the end, past `limit` killing the group first. The child
  // leaves the registry only once it has ended, and before it is reaped,
  // while its pid is still ours.
  ExitStatus wait(const std::string& program,
                  std::optional<std::chrono::seconds> limit) {
    const bool timed_out = !ends_within(limit, program);
    if (timed_out) ::kill(-pid_, SIGKILL);
    LiveRegistry::instance().remove_child(pid_);
    // Whatever waitpid says, the pid is not ours to kill afterwards.
    const pid_t pid = std::exchange(pid_, -1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      const int error = errno;
      if (error != EINTR) throw_system_error(error, "waitpid " + program);
    }
    if (timed_out) throw TimedOut(*limit);
    if (WIFSIGNALED(status)) return ExitStatus::signaled(WTERMSIG(status));
    return ExitStatus::exited(WEXITSTATUS(status));
  }

 private:
  // Whether the child ends within `limit` (no limit: whenever it ends),
  // without reaping it.
  bool ends_within(std::optional<std::chrono::seconds> limit,
                   const std::string& program) {
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage.
    const FileDescriptor pidfd(
        static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (pidfd.get() < 0) {
      const int error = errno;
      // Kernels before 5.3 lack it, and so do emulators such as valgrind.
      if (error == ENOSYS) return ends_within_by_asking(limit, program);
      throw_system_error(error, "pidfd_open " + program);
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          limit.value_or(std::chrono::seconds(0));
    for (;;) {
      int wait = -1;
      if (limit) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(
            left.count(), std::numeric_limits<int>::max()));
      }
      pollfd ready{pidfd.get(), POLLIN, 0};
      const int count = ::poll(&ready, 1, wait);
      if (count > 0) return true;
      if (count < 0 && errno != EINTR) {
        const int error = errno;
        throw_system_error(error, "poll " + program);
      }
    }
  }

  // The same without a pidfd: asks whether the child has ended, leaving it
  // unreaped (WNOWAIT); blocking without a limit, every 10 ms with one.
  bool ends_within_by_asking(std::optional<std::chrono::seconds> limit,
                             const std::string& program) {
    const auto deadline = std::chrono::steady_clock::now() +
                          limit.value_or(std::chrono::seconds(0));
    const int flags = WEXITED | WNOWAIT | (limit ? WNOHANG : 0);
    for (;;) {
      siginfo_t ended{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, flags) == 0) {
        // With WNOHANG a child still running leaves si_pid at 0.
        if (ended.si_pid != 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else if (errno != EINTR) {
        const int error = errno;
        throw_system_error(error, "waitid " + program);
      }
    }
  }

  pid_t pid_;
};

// Starts the child with `standard_input`, `standard_output` and
// `standard_error` as its descriptors 0, 1 and 2 and nothing else open.
pid_t spawn(const Command& command, int standard_input, int standard_output,
            int standard_error) {
  std::vector<std::string> words = command.argv();
  std::vector<std::string> environment = command.environment();
  require_c_strings(words, "argument");
  require_c_strings(environment, "environment entry");

  SpawnFileActions actions;
  actions.dup2(standard_input, STDIN_FILENO);
  actions.dup2(standard_output, STDOUT_FILENO);
  actions.dup2(standard_error, STDERR_FILENO);
  actions.close_from(STDERR_FILENO + 1);
  SpawnAttributes attributes;
  attributes.reset_signals();

  std::vector<char*> argv = c_string_array(words);
  std::vector<char*> envp = c_string_array(environment);
  // A launcher is a command line and is looked up on PATH; the program
  // itself is a path and is started as it is, relative or not.
  pid_t pid = -1;
  const int error =
      command.launcher().empty()
          ? ::posix_spawn(&pid, argv[0], actions.get(), attributes.get(),
                          argv.data(), envp.data())
          : ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(),
                           argv.data(), envp.data());
  if (error != 0) {
    throw_system_error(error, fmt::format("posix_spawn {}", words.front()));
  }
  return pid;
}

// Reads `fd` to its end into `bytes`. A read that fails leaves `bytes`
// empty; memory that runs out is reported in `out_of_memory` for the case to
// fail with, instead of ending the process from a thread. The descriptor is
// closed on return so that a child still writing gets EPIPE instead of
// stalling.
void drain(FileDescriptor fd, CapturedBytes& bytes, bool& out_of_memory) {
  try {
    for (;;) {
      const std::span<char> room = bytes.room();
      const ssize_t got = ::read(fd.get(), room.data(), room.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        bytes.clear();
        return;
      }
      if (got == 0) return;
      bytes.commit(static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    bytes.clear();
    out_of_memory = true;
  }
}

// Writes the whole payload and closes the pipe, on a thread of its own, so
// that the wait for the child and its time limit begin at once: a child
// that never reads a payload larger than a pipe holds would otherwise keep
// this write, and so the run, from ever ending. A write error, EPIPE from a
// child that exited without reading above all, ends the writing quietly;
// so does a stop, requested once the child has ended, for a descendant of
// it may hold the pipe open without reading.
void feed(const std::stop_token& stop, FileDescriptor fd,
          std::string_view payload) {
  const SigpipeBlocked blocked;
  // Without blocking, so that a full pipe leaves the thread free to see
  // the stop.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return;
  constexpr int kStopCheckMs = 20;
  while (!payload.empty() && !stop.stop_requested()) {
    pollfd writable{.fd = fd.get(), .events = POLLOUT, .revents = 0};
    const int ready = ::poll(&writable, 1, kStopCheckMs);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    const ssize_t written = ::write(fd.get(), payload.data(), payload.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written < 0) return;
    payload.remove_prefix(static_cast<std::size_t>(written));
  }
}

CapturedOutput run(const Command& command) {
  Pipe input = input_stream(command.stdin_file());
  Pipe output = output_stream(command.stdout_file(), "standard output");
  Pipe error = output_stream(command.stderr_file(), "standard error");

  CapturedBytes stdout_bytes;
  CapturedBytes stderr_bytes;
  bool stdout_out_of_memory = false;
  bool stderr_out_of_memory = false;
  // Declared before the child: on a failure after the start the child is
  // killed first, which ends the threads' reading and writing, and then
  // the threads are joined.
  std::jthread stdout_reader;
  std::jthread stderr_reader;
  std::jthread payload_writer;

  // Recorded as live in the same hold as the start, so an interrupt either
  // finds the child or comes before it exists.
  LiveRegistry& live = LiveRegistry::instance();
  auto held = live.lock();
  const pid_t pid = spawn(command, input.read_end.get(), output.write_end.get(),
                          error.write_end.get());
  live.add_child(pid, held);
  held.unlock();
  Child child(pid);
  // The child holds its own copies; ours would keep the pipes open forever.
  input.read_end.close();
  output.write_end.close();
  error.write_end.close();

  // A stream sent to a file has nothing to read.
  if (output.read_end.get() >= 0) {
    stdout_reader =
        std::jthread(drain, std::move(output.read_end), std::ref(stdout_bytes),
                     std::ref(stdout_out_of_memory));
  }
  if (error.read_end.get() >= 0) {
    stderr_reader =
        std::jthread(drain, std::move(error.read_end), std::ref(stderr_bytes),
                     std::ref(stderr_out_of_memory));
  }
  // The readers run already, so a child that fills its outputs before it
  // reads its input cannot block this write.
  if (const auto& payload = command.stdin_payload()) {
    payload_writer = std::jthread(feed, std::move(input.write_end), *payload);
  }
  // Without a payload the child sees the end of its input at once.
  input.write_end.close();
  const ExitStatus status =
      child.wait(command.program().string(), command.limit());
  payload_writer.request_stop();
  if (payload_writer.joinable()) payload_writer.join();
  if (stdout_reader.joinable()) stdout_reader.join();
  if (stderr_reader.joinable()) stderr_reader.join();
  if (stdout_out_of_memory || stderr_out_of_memory) {
    throw_system_error(ENOMEM,
                       fmt::format("capturing standard {}",
                                   stdout_out_of_memory ? "output" : "error"));
  }
  return {status, std::move(stdout_bytes), std::move(stderr_bytes)};
}

}  // namespace

CapturedOutput start_and_capture(const Command& command,
                                 std::string_view failure_text,
                                 std::source_location where) {
  try {
    return run(command);
  } catch (const std::system_error& error) {
    harness::fail(fmt::format("{}: {}", failure_text, error.what()), where);
  } catch (const TimedOut& timed_out) {
    harness::fail(fmt::format("{}: {}", failure_text, timed_out.what()), where);
  }
}

StartedChild start(const Command& command, std::string_view failure_text) {
  return StartedChild(std::async(std::launch::async, run, command),
                      std::string(failure_text));
}

CapturedOutput StartedChild::wait(std::source_location where) {
  try {
    return result_.get();
  } catch (const std::system_error& error) {
    harness::fail(fmt::format("{}: {}", failure_text_, error.what()), where);
  } catch (const TimedOut& timed_out) {
    harness::fail(fmt::format("{}: {}", failure_text_, timed_out.what()),
                  where);
  }
}

}  // namespace testkit
