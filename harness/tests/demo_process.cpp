#include "demo_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <system_error>

extern char** environ;

namespace {

[[noreturn]] void raise_errno(const char* call) {
  throw std::system_error(errno, std::generic_category(), call);
}

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) raise_errno("pipe2");
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() { close_fd(fds_[0]); }
  void close_write() { close_fd(fds_[1]); }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

constexpr std::string_view kEngineVariables[] = {
    "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",     "TEST_SHARD_STATUS_FILE",
    "XML_OUTPUT_FILE",   "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE"};

std::vector<std::string> child_environment(
    const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view entry_text = *entry;
    const bool engine_variable =
        std::any_of(std::begin(kEngineVariables), std::end(kEngineVariables),
                    [&](std::string_view name) {
                      return entry_text.starts_with(name) &&
                             entry_text.substr(name.size()).starts_with('=');
                    });
    if (!entry_text.starts_with("VOR_") && !engine_variable) {
      env.emplace_back(entry_text);
    }
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads both pipes to their ends together, so a child that fills one while
// the other is unread cannot stall.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (out_fd >= 0 ? 1 : 0) + 1;
  if (out_fd < 0) fds[0].fd = -1;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      raise_errno("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
}

}  // namespace

DemoRun run_demo(const std::vector<std::string>& args,
                 const DemoSettings& settings) {
  return run_harness_program(HARNESS_DEMO_PATH, args, settings);
}

DemoRun run_harness_program(const std::string& program,
                            const std::vector<std::string>& args,
                            const DemoSettings& settings) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(settings.env);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);

  Pipe out_pipe;
  Pipe err_pipe;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  if (settings.stdout_path) {
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, settings.stdout_path->c_str(), O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end(),
                                     STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end(),
                                   STDERR_FILENO);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::system_error(spawned, std::generic_category(), "posix_spawn");
  }
  out_pipe.close_write();
  err_pipe.close_write();

  DemoRun run;
  drain(settings.stdout_path ? -1 : out_pipe.read_end(), err_pipe.read_end(),
        run.out, run.err);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) raise_errno("waitpid");
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                      : 128 + WTERMSIG(wait_status);
  return run;
}

std::string scrub(std::string report) {
  static const std::regex finished("finished in [0-9]+\\.[0-9]+s");
  static const std::regex thread_id("(thread '[^']*') \\([0-9]+\\)");
  static const std::regex duration("<[0-9]+\\.[0-9]+s>");
  report = std::regex_replace(report, finished, "finished in <time>s");
  report = std::regex_replace(report, thread_id, "$1 (<tid>)");
  return std::regex_replace(report, duration, "<duration>");
}

std::vector<std::string> reported_cases(const std::string& report) {
  static const std::regex line("^test (\\S+)(?: - should fail)? \\.\\.\\. ",
                               std::regex::multiline);
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}
