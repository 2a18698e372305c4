#include "kill_points.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "contract_runs.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"
#include "testkit/file_text.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// The calls that change files, and clone and execve, which start
// processes; -e inject counts each process's calls of one name, which the
// trace must show in full.
constexpr std::string_view kTraced =
    "trace=open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,rename,"
    "renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,mkdir,"
    "mkdirat,rmdir,fsync,fdatasync,ftruncate,truncate";

const std::set<std::string, std::less<>> kOpens{"open", "openat", "creat"};

// The calls that read or lock and change nothing; traced only where a run
// is held between them and its writes.
constexpr std::string_view kAccessTraced = "read,pread64,flock,fcntl";
const std::set<std::string, std::less<>> kAccessOnly{"read", "pread64", "flock",
                                                     "fcntl"};

// How long strace holds a process at the point: far past the few
// milliseconds the watcher needs, and within a run's bound; and, where
// other processes are held at their own K-th call first, short enough
// that each of them costs the run little.
constexpr std::string_view kLongHold = "10s";
constexpr std::string_view kShortHold = "30ms";
// How long another process's hold is waited out before the run is killed
// there: far past a short hold, far within a long one.
constexpr auto kHeldElsewhere = std::chrono::seconds(1);

// "PID name(" at an entry, "PID <... name resumed>" at a resumption.
const std::regex kEntry(R"(^(\d+) +([a-z0-9_]+)\()");

struct Entry {
  std::string pid;
  std::string name;
};

std::optional<Entry> entry_of(const std::string& line) {
  std::smatch match;
  if (!std::regex_search(line, match, kEntry)) return std::nullopt;
  return Entry{match[1].str(), match[2].str()};
}

bool opens_for_writing(std::string_view line) {
  return line.find("O_WRONLY") != std::string_view::npos ||
         line.find("O_RDWR") != std::string_view::npos ||
         line.find("O_CREAT") != std::string_view::npos ||
         line.find("O_TRUNC") != std::string_view::npos;
}

std::string read_all(const fs::path& path) {
  return testkit::read_file(path).value_or(std::string());
}

// The last line of the trace at `trace` when it is an entry of a call of
// `name` not yet ended: strace writes an entry out as it enters the call,
// and holds the process before the call runs. Only the tail is read, since
// the watcher asks again every few milliseconds.
// With the trace's size, which tells two equal lines apart.
using OpenEntry = std::pair<std::streamoff, std::string>;
std::optional<OpenEntry> open_entry(const fs::path& trace,
                                    std::string_view name) {
  std::ifstream file(trace, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  constexpr std::streamoff kTail = 4096;
  const std::streamoff size = file.tellg();
  file.seekg(std::max<std::streamoff>(0, size - kTail));
  std::string tail(static_cast<std::size_t>(size - file.tellg()), '\0');
  file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (tail.empty() || tail.back() == '\n') return std::nullopt;
  const std::size_t start = tail.rfind('\n');
  std::string last = tail.substr(start == std::string::npos ? 0 : start + 1);
  const std::optional<Entry> entry = entry_of(last);
  if (!entry || entry->name != name) return std::nullopt;
  return OpenEntry{size, std::move(last)};
}

// The process held at `point`, when the trace ends in the entry of its
// nth call of the point's name by the point's process.
std::optional<std::string> held_process(const fs::path& trace,
                                        const TracedCall& point) {
  const std::optional<OpenEntry> last = open_entry(trace, point.name);
  if (!last) return std::nullopt;
  const std::string pid = entry_of(last->second)->pid;
  int count = 0;
  std::vector<std::string> processes;
  std::istringstream lines(read_all(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::optional<Entry> entry = entry_of(line);
    if (!entry) continue;
    if (std::ranges::find(processes, entry->pid) == processes.end()) {
      processes.push_back(entry->pid);
    }
    if (entry->pid == pid && entry->name == point.name) ++count;
  }
  const auto ordinal = std::ranges::find(processes, pid) - processes.begin();
  if (count != point.nth || ordinal != point.process) return std::nullopt;
  return pid;
}

// Whether `pid` is a traced process (TracerPid in /proc/PID/status not 0):
// a process strace holds is, while one that has ended and whose number
// another process took is most likely not.
bool traced(const std::string& pid) {
  std::istringstream lines(read_all(fs::path("/proc") / pid / "status"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("TracerPid:")) {
      std::istringstream value(line.substr(10));
      long tracer = 0;
      return (value >> tracer) && tracer != 0;
    }
  }
  return false;
}

// The process group of `pid`, from /proc/PID/stat (after the command's
// parenthesis, the state, the parent, then the group).
std::optional<pid_t> group_of(const std::string& pid) {
  const std::string stat = read_all(fs::path("/proc") / pid / "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long parent = 0;
  long group = 0;
  if (!(fields >> state >> parent >> group) || group <= 1) return std::nullopt;
  return static_cast<pid_t>(group);
}

// The calls whose first argument is a descriptor: their object is the
// path strace shows after it (-y), and their quoted arguments are data.
const std::set<std::string, std::less<>> kDescriptorCalls{
    "write",    "pwrite64", "writev",    "pwritev",
    "pwritev2", "fsync",    "fdatasync", "ftruncate"};

const std::set<std::string, std::less<>> kSyncs{"fsync", "fdatasync"};

// A database and its journal, write-ahead log and shared-memory index are
// one object: SQLite commits or rolls back over all of them at once, so a
// kill anywhere inside a transaction leaves what a kill before it leaves.
std::string database_of(std::string path) {
  for (std::string_view companion : {"-journal", "-wal", "-shm"}) {
    if (path.ends_with(companion)) {
      path.resize(path.size() - companion.size());
      break;
    }
  }
  return path;
}

// The quoted strings of `arguments`, escapes kept as strace wrote them.
std::vector<std::string> quoted_strings(std::string_view arguments) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != '"') continue;
    std::string text;
    for (++i; i < arguments.size() && arguments[i] != '"'; ++i) {
      if (arguments[i] == '\\' && i + 1 < arguments.size())
        text += arguments[i++];
      text += arguments[i];
    }
    found.push_back(std::move(text));
  }
  return found;
}

// Ends the watcher of a held run on every way out of the run.
class WatcherStop {
 public:
  WatcherStop(std::atomic<bool>& ended, std::thread& watcher)
      : ended_(ended), watcher_(watcher) {}
  WatcherStop(const WatcherStop&) = delete;
  WatcherStop& operator=(const WatcherStop&) = delete;
  ~WatcherStop() {
    ended_ = true;
    watcher_.join();
  }

 private:
  std::atomic<bool>& ended_;
  std::thread& watcher_;
};

}  // namespace

std::optional<fs::path> find_strace() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / "strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

testkit::Command under_strace(const fs::path& strace,
                              const std::vector<std::string>& options,
                              const testkit::Command& run) {
  testkit::Command traced(strace);
  for (const std::string& option : options) traced.arg(option);
  testkit::Command started = behind(std::move(traced), run);
  // LeakSanitizer cannot look at a process that is traced, and a yeb built
  // with it would end failed where it ends by itself under strace.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  started.set_env(
      "ASAN_OPTIONS",
      fmt::format("{}{}detect_leaks=0", sanitizer != nullptr ? sanitizer : "",
                  sanitizer != nullptr && *sanitizer != '\0' ? ":" : ""));
  return started;
}

std::vector<std::string> trace_options(const fs::path& trace) {
  // Stops only at the traced calls (a seccomp filter), not at every call.
  return {"-f",           "-qq", "--seccomp-bpf",     "-y", "-o",
          trace.string(), "-e",  std::string(kTraced)};
}

std::vector<std::string> hold_options(const TracedCall& point) {
  return {"-e", fmt::format("inject={}:delay_enter={}:when={}", point.name,
                            point.first ? kLongHold : kShortHold, point.nth)};
}

namespace {

// The calls of `trace` under one of `roots`; opens for reading only with
// `with_reads`.
std::vector<TracedCall> traced_calls(const fs::path& trace,
                                     const std::vector<fs::path>& roots,
                                     bool with_reads) {
  std::vector<TracedCall> calls;
  std::map<std::pair<std::string, std::string>, int> counts;
  std::set<std::pair<std::string, int>> reached;
  std::vector<std::string> processes;
  std::istringstream lines(read_all(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::optional<Entry> entry = entry_of(line);
    if (!entry) continue;
    auto process = std::ranges::find(processes, entry->pid);
    if (process == processes.end()) {
      processes.push_back(entry->pid);
      process = std::prev(processes.end());
    }
    const int nth = ++counts[{entry->pid, entry->name}];
    const bool first = reached.insert({entry->name, nth}).second;
    const bool under_root = std::ranges::any_of(roots, [&](const fs::path& r) {
      return line.find(r.string()) != std::string::npos;
    });
    if (!under_root) continue;
    if (!with_reads && kOpens.contains(entry->name) && entry->name != "creat" &&
        !opens_for_writing(line)) {
      continue;
    }
    calls.push_back({.name = entry->name,
                     .nth = nth,
                     .process = static_cast<int>(process - processes.begin()),
                     .first = first,
                     .line = line});
  }
  return calls;
}

}  // namespace

std::vector<TracedCall> traced_write_calls(const fs::path& trace,
                                           const std::vector<fs::path>& roots) {
  return traced_calls(trace, roots, false);
}

std::vector<std::string> access_trace_options(const fs::path& trace) {
  // Without a seccomp filter: strace then stops the process at a seccomp
  // event, where a signal it injects is dropped, so a stop could not be.
  std::vector<std::string> options = trace_options(trace);
  std::erase(options, "--seccomp-bpf");
  options.back() += fmt::format(",{}", kAccessTraced);
  return options;
}

std::vector<TracedCall> traced_home_calls(const fs::path& trace,
                                          const std::vector<fs::path>& roots) {
  return traced_calls(trace, roots, true);
}

bool writes(const TracedCall& call) {
  if (kOpens.contains(call.name)) {
    return call.name == "creat" || opens_for_writing(call.line);
  }
  return !kAccessOnly.contains(call.name);
}

std::string written_object(const TracedCall& call) {
  const std::size_t open = call.line.find('(');
  if (open == std::string::npos) return {};
  std::string_view arguments = std::string_view(call.line).substr(open + 1);
  // The result, and a resumption's tail, say nothing of the object.
  const std::size_t result = arguments.rfind(") = ");
  if (result != std::string_view::npos) arguments = arguments.substr(0, result);
  if (kDescriptorCalls.contains(call.name)) {
    const std::size_t from = arguments.find('<');
    const std::size_t to = arguments.find(">,");
    if (from == std::string_view::npos) return {};
    return database_of(std::string(arguments.substr(
        from + 1,
        (to == std::string_view::npos ? arguments.find('>') : to) - from - 1)));
  }
  std::string object;
  for (const std::string& path : quoted_strings(arguments)) {
    if (!object.empty()) object += '\n';
    object += database_of(path);
  }
  return object;
}

std::vector<std::size_t> object_changes(const std::vector<TracedCall>& calls) {
  std::vector<std::size_t> changes;
  std::optional<std::string> previous;
  // Each transaction of a database is an object of its own: a rollback
  // journal is created afresh by every transaction that writes, so that two
  // transactions in a row have a gap between them too.
  std::map<std::string, int> transactions;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // A kill at a sync leaves what the write before it left.
    if (kSyncs.contains(calls[i].name)) continue;
    std::string object = written_object(calls[i]);
    if (kOpens.contains(calls[i].name) &&
        calls[i].line.find("-journal\"") != std::string::npos) {
      ++transactions[object];
    }
    if (const auto found = transactions.find(object);
        found != transactions.end()) {
      object += fmt::format("#{}", found->second);
    }
    if (previous && object != *previous) changes.push_back(i);
    previous = std::move(object);
  }
  return changes;
}

KilledRun run_killed_at(const testkit::Command& held_run,
                        const TracedCall& point, const fs::path& trace,
                        std::string_view failure_text,
                        const std::function<std::string()>& context) {
  // What a trace already there says is of another run.
  std::error_code ignored;
  fs::remove(trace, ignored);
  std::atomic<bool> ended{false};
  std::atomic<bool> killed{false};
  std::atomic<bool> elsewhere{false};
  KilledRun result;
  {
    std::thread watcher([&] {
      // Seen at two looks in a row: the process stands at the call, not
      // in the middle of strace writing its line. An entry found to be
      // another process's, held at its own nth call, is not read again;
      // held long (its processes started in another order than in the
      // traced run, so another one reached the long hold first), the run
      // is killed there: that too is a kill at a write call.
      std::optional<OpenEntry> candidate;
      std::optional<OpenEntry> passed_over;
      auto passed_since = std::chrono::steady_clock::now();
      const auto kill_held = [&](const std::string& pid) {
        if (!traced(pid)) return;
        const std::optional<pid_t> group = group_of(pid);
        killed =
            group && *group != ::getpgrp() && ::kill(-*group, SIGKILL) == 0;
      };
      while (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::optional<OpenEntry> last = open_entry(trace, point.name);
        if (last && last == passed_over) {
          if (std::chrono::steady_clock::now() - passed_since >
              kHeldElsewhere) {
            elsewhere = true;
            kill_held(entry_of(last->second)->pid);
            return;
          }
          continue;
        }
        if (!last || last != candidate) {
          candidate = last;
          continue;
        }
        const std::optional<std::string> held = held_process(trace, point);
        if (!held) {
          passed_over = last;
          passed_since = std::chrono::steady_clock::now();
          continue;
        }
        kill_held(*held);
        return;
      }
    });
    const WatcherStop stop(ended, watcher);
    result.output = capture_bounded(held_run, failure_text, context);
  }
  const bool by_signal = killed && result.output.status.signal() == SIGKILL;
  result.killed_at_point = by_signal && !elsewhere;
  result.killed_elsewhere = by_signal && elsewhere;
  return result;
}

}  // namespace version_changelog::contract
