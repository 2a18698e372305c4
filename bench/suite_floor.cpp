// The floor under a whole version_changelog run: the same seventeen yeb
// runs, each in a sandbox laid out as its case lays it out (scratch folder
// as data home and plugin root, perches, changelog, sentinel), with the
// same arguments, environment changes and payload, started back to back and
// nothing else: no harness, no threads, no spool reads, no checks beyond
// the exit status.
//
//   suite_floor YEB
//
// Each run gets three pipes, as the suite's runs do: the payload is written
// before the start (it fits in the pipe), both outputs are read after the
// child ended (yeb writes far less than a pipe holds).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChangelog =
    "# Changelog\n\n## [1.10.10] - 2026-05-16\n\n"
    "- Multi-step test entry for 1.10.10.\n\n## [1.10.9] - 2026-05-15\n\n"
    "- Entry for 1.10.9.\n\n## [1.10.8] - 2026-05-14\n\n"
    "- Entry for 1.10.8.\n\n## [1.10.7] - 2026-05-13\n\n"
    "- Entry for 1.10.7.\n\n## [1.10.6] - 2026-05-12\n\n"
    "- Entry for 1.10.6.\n\n## [1.10.5] - 2026-05-11\n\n"
    "- Entry for 1.10.5.\n";
static_assert(kChangelog.size() == 312);
constexpr std::string_view kChangelogWithoutNewEntry =
    "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n- Entry for 1.10.9.\n";
constexpr std::string_view kSession = R"({"session_id":"test-session"})";

enum class Perches { none, self, reference, live_and_psyche };
enum class Command { hook_idle, remind };

// One yeb run of the suite, as its case prepares and starts it.
struct Run {
  Perches perches = Perches::self;
  std::string_view changelog = kChangelog;  // empty: none written
  std::optional<std::string_view> sentinel{};
  Command command = Command::hook_idle;
  std::optional<std::string_view> version_override = "1.10.10";
  std::optional<std::string_view> remind_argument{};
  std::optional<std::string_view> payload = kSession;
  bool echo_commune = false;
};

std::string sentinel(std::string_view version) {
  return std::string(R"({"version":")") + std::string(version) + "\"}";
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "suite_floor: %s: %s\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

void write_file(const fs::path& path, std::string_view content) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 ||
      ::write(fd, content.data(), content.size()) !=
          static_cast<ssize_t>(content.size()) ||
      ::close(fd) != 0) {
    die("write " + path.string());
  }
}

void make_perch(const fs::path& home, const std::string& id,
                std::string_view mode, std::string_view session,
                std::string_view state) {
  const fs::path perch = home / "yebery" / id;
  fs::create_directories(perch);
  write_file(perch / "ready", "");
  const std::string pid = std::to_string(::getpid());
  write_file(perch / "info.json",
             R"({"yeb_id":")" + id +
                 R"(","started":"2026-05-17 00:00:00 PDT","pid":)" + pid +
                 R"(,"parent_pid":)" + pid + R"(,"mode":")" +
                 std::string(mode) + R"(","session_id":")" +
                 std::string(session) + R"(","state":")" + std::string(state) +
                 R"(","project_history":[]})");
}

void lay_out(const fs::path& home, const Run& run) {
  switch (run.perches) {
    case Perches::none:
      break;
    case Perches::self:
      make_perch(home, "test-yeb", "listen", "test-session", "listener");
      break;
    case Perches::reference:
      make_perch(home, "reference-perch", "listen", "test-session", "listener");
      break;
    case Perches::live_and_psyche:
      make_perch(home, "test-live", "live", "test-session-live", "live");
      make_perch(home, "test-live-psyche", "psyche", "test-session-psyche",
                 "psyche");
      break;
  }
  if (!run.changelog.empty()) write_file(home / "CHANGELOG.md", run.changelog);
  if (run.sentinel) write_file(home / "last-seen-version.json", *run.sentinel);
}

std::vector<std::string> environment(const fs::path& home, const Run& run) {
  const std::string h = home.string();
  std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
      {"VOR_HOME", h},
      {"CLAUDE_PLUGIN_ROOT", h},
      {"HOME", h},
      {"USERPROFILE", h},
      {"VOR_TRAMPOLINE_GUARD", "1"},
      {"VOR_OVERRIDE_PKG_VERSION",
       run.version_override ? std::optional<std::string>(*run.version_override)
                            : std::nullopt}};
  if (run.command == Command::hook_idle) {
    changes.emplace_back(
        "YEB_ECHO_COMMUNE",
        run.echo_commune ? std::optional<std::string>("1") : std::nullopt);
    for (const char* name :
         {"YEB_SESSION_ID", "YEB_HANDOFF_CHILD", "YEB_SKIP_RESUME"}) {
      changes.emplace_back(name, std::nullopt);
    }
  }
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool changed = false;
    for (const auto& change : changes) changed |= change.first == name;
    if (!changed) entries.emplace_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

void drain(int fd) {
  char buffer[65536];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

// Runs yeb once in a fresh sandbox; returns its exit status.
int run_once(const char* yeb, const Run& run) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
      "/suite_floor-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) die("mkdtemp");
  const fs::path home = name;
  lay_out(home, run);

  std::vector<std::string> words = {yeb};
  if (run.command == Command::hook_idle) {
    words.emplace_back("hook-idle");
  } else {
    words.emplace_back("version-remind");
    if (run.remind_argument) words.emplace_back(*run.remind_argument);
  }
  std::vector<std::string> env = environment(home, run);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) ||
      ::pipe2(err, O_CLOEXEC)) {
    die("pipe2");
  }
  if (run.payload) {
    if (::write(in[1], run.payload->data(), run.payload->size()) < 0) {
      die("write payload");
    }
  }
  ::close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv = pointers(words);
  std::vector<char*> envp = pointers(env);
  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, yeb, &actions, nullptr, argv.data(),
                                      envp.data())) {
    errno = error;
    die("posix_spawn");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  drain(out[0]);
  drain(err[0]);
  fs::remove_all(home);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: suite_floor YEB\n");
    return 2;
  }
  const std::string older = sentinel("1.10.9");
  const std::string current = sentinel("1.10.10");
  const std::string oldest = sentinel("1.10.5");
  // In the suite's case order; the expected status of each run follows it.
  const std::array<std::pair<Run, int>, 17> runs{{
      {{.perches = Perches::reference, .sentinel = older}, 0},
      {{.perches = Perches::live_and_psyche,
        .sentinel = older,
        .payload = R"({"session_id":"test-session-live"})"},
       0},
      {{}, 0},
      {{.sentinel = R"x({"version":"$(echo pwned)"})x"}, 0},
      {{.sentinel = "not-json-at-all-just-garbage"}, 0},
      {{.sentinel = oldest}, 0},
      {{.perches = Perches::none, .sentinel = older, .payload = "{}"}, 0},
      {{.sentinel = current}, 0},
      {{.sentinel = older}, 0},
      {{.changelog = kChangelogWithoutNewEntry, .sentinel = older}, 0},
      {{.sentinel = older,
        .payload = R"({"session_id":"test-session","stop_hook_active":true})"},
       0},
      {{.sentinel = older}, 0},
      {{.perches = Perches::none,
        .changelog = "",
        .command = Command::remind,
        .version_override = std::nullopt,
        .payload = std::nullopt},
       -1},
      {{.perches = Perches::none,
        .changelog = "",
        .command = Command::remind,
        .version_override = std::nullopt,
        .remind_argument = "not-a-version",
        .payload = std::nullopt},
       1},
      {{.perches = Perches::none,
        .changelog = "",
        .sentinel = current,
        .command = Command::remind,
        .remind_argument = "1.10.9",
        .payload = std::nullopt},
       0},
      {{.sentinel = older, .echo_commune = true}, 0},
      {{.sentinel = older}, 0},
  }};
  int wrong = 0;
  for (const auto& [run, expected] : runs) {
    const int status = run_once(argv[1], run);
    if (expected < 0 ? status == 0 : status != expected) ++wrong;
  }
  if (wrong != 0) {
    std::fprintf(stderr, "suite_floor: %d runs ended unexpectedly\n", wrong);
    return 1;
  }
  return 0;
}
