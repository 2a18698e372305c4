// File: tests/hygiene/suite_hygiene_test.cpp
//
// Runs the suite's cases inside this process, through the harness's static
// entry, and checks what a run leaves behind, passing or failing: no more
// open file descriptors and threads than before, no child left unreaped,
// nothing left in the temporary folder, and VOR_HOME, CLAUDE_PLUGIN_ROOT and
// VOR_OVERRIDE_PKG_VERSION exactly as they were (set or unset). Failing runs
// use a faulty stand-in for yeb and two cases of this file that throw, one
// an int and one a std::logic_error, while they hold env_lock: each must be
// reported failed with what it threw, and every case after them must pass.
//
// It links the suite's cases, as the position check does, so these are the
// suite's own cases.
//
//   suite_hygiene_test <yeb> <yeb_home> <stand-ins folder>

#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "case_table.hpp"
#include "harness/case.hpp"
#include "sandbox.hpp"

namespace hygiene {
namespace {

namespace fs = std::filesystem;
using version_changelog::EnvGuard;

// The variables every case owns through its EnvGuard.
constexpr std::array<const char*, 3> kSandboxVariables{
    EnvGuard::kHome, EnvGuard::kPluginRoot, EnvGuard::kVersionOverride};

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void put_variable(const char* name, const std::optional<std::string>& value) {
  const int result =
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  if (result != 0) {
    throw std::system_error(errno, std::generic_category(),
                            std::string("cannot change ") + name);
  }
}

// Sets variables for one scenario and puts back what was there before.
class ScopedVariables {
 public:
  ScopedVariables(
      std::initializer_list<std::pair<const char*, std::optional<std::string>>>
          changes) {
    for (const auto& [name, value] : changes) {
      saved_.emplace_back(name, variable(name));
      put_variable(name, value);
    }
  }
  ScopedVariables(const ScopedVariables&) = delete;
  ScopedVariables& operator=(const ScopedVariables&) = delete;
  ~ScopedVariables() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      try {
        put_variable(it->first, it->second);
      } catch (const std::system_error& error) {
        std::cerr << "warning: " << error.what() << '\n';
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// What the process holds that a run must give back.
struct Holdings {
  std::map<int, std::string> descriptors;  // number -> what it points at
  std::size_t threads = 0;
  std::map<std::string, std::optional<std::string>> variables;

  static Holdings take() {
    Holdings now;
    std::vector<int> numbers;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      numbers.push_back(std::stoi(entry.path().filename().string()));
    }
    // The listing's own descriptor is closed by now; readlink fails on it.
    for (const int fd : numbers) {
      std::error_code error;
      const fs::path target =
          fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
      if (!error) now.descriptors.emplace(fd, target.string());
    }
    for ([[maybe_unused]] const auto& task :
         fs::directory_iterator("/proc/self/task")) {
      ++now.threads;
    }
    for (const char* name : kSandboxVariables) {
      now.variables.emplace(name, variable(name));
    }
    return now;
  }
};

std::string shown(const std::optional<std::string>& value) {
  return value ? harness::quoted(*value) : std::string("(unset)");
}

// Everything that differs between `before` and `after`, one line each.
std::vector<std::string> differences(const Holdings& before,
                                     const Holdings& after) {
  std::vector<std::string> found;
  for (const auto& [fd, target] : after.descriptors) {
    const auto was = before.descriptors.find(fd);
    if (was == before.descriptors.end()) {
      found.push_back("descriptor " + std::to_string(fd) +
                      " left open: " + target);
    } else if (was->second != target) {
      found.push_back("descriptor " + std::to_string(fd) + " now points at " +
                      target + " instead of " + was->second);
    }
  }
  for (const auto& [fd, target] : before.descriptors) {
    if (!after.descriptors.contains(fd)) {
      found.push_back("descriptor " + std::to_string(fd) + " (" + target +
                      ") was closed");
    }
  }
  if (after.threads != before.threads) {
    found.push_back(std::to_string(after.threads) + " threads after the run, " +
                    std::to_string(before.threads) + " before");
  }
  for (const auto& [name, value] : before.variables) {
    const auto& now = after.variables.at(name);
    if (now != value) {
      found.push_back(name + " is " + shown(now) + ", was " + shown(value));
    }
  }
  return found;
}

// A child that was started and never waited for, running or a zombie.
std::optional<std::string> unreaped_child() {
  int status = 0;
  const pid_t pid = ::waitpid(-1, &status, WNOHANG);
  if (pid == -1 && errno == ECHILD) return std::nullopt;
  if (pid == 0) return "a child is still running";
  if (pid > 0) return "child " + std::to_string(pid) + " was left unreaped";
  return std::string("waitpid: ") + std::strerror(errno);
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Standard output sent to an anonymous memory file while the harness writes
// its report, then put back; the report is read from the file.
class CapturedStdout {
 public:
  CapturedStdout() {
    std::fflush(stdout);
    file_ = ::memfd_create("report", MFD_CLOEXEC);
    saved_ = ::dup(STDOUT_FILENO);
    if (file_ < 0 || saved_ < 0 || ::dup2(file_, STDOUT_FILENO) < 0) {
      throw std::system_error(errno, std::generic_category(),
                              "redirect standard output");
    }
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  ~CapturedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(file_);
  }

  std::string text() const {
    std::fflush(stdout);
    std::string content;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(file_, chunk, sizeof chunk, at);
      if (got <= 0) break;
      content.append(chunk, static_cast<std::size_t>(got));
      at += got;
    }
    return content;
  }

 private:
  int file_ = -1;
  int saved_ = -1;
};

// ---------------------------------------------------------------------------
// Cases of this file that fail while holding env_lock, its guard and a
// scratch folder, in two ways a case body must never crash the run.

void throw_holding_the_sandbox(const auto& thrown) {
  auto lock = version_changelog::env_lock.take();
  const version_changelog::ScratchFolder home;
  const EnvGuard guard(home.path(), home.path(), "0.0.1");
  version_changelog::make_perch(home.path(), "test-yeb");
  throw thrown;
}

void throws_an_int_holding_env_lock() { throw_holding_the_sandbox(42); }

void throws_logic_error_holding_env_lock() {
  throw_holding_the_sandbox(std::logic_error("spool exploded"));
}

// Named to sort before every case of the suite, so that with one thread
// they run first and all of the suite's cases run after them.
constexpr std::array kHostileCases{
    harness::make_case<&throws_an_int_holding_env_lock>(
        "aborts_by_throwing_an_int")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&throws_logic_error_holding_env_lock>(
        "aborts_by_throwing_logic_error")
        .of_kind(harness::CaseKind::integration),
};

// ---------------------------------------------------------------------------

struct Scenario {
  std::string_view name{};
  //! A stand-in of tests/faults/stand_ins/ (no ".sh"), or empty for yeb.
  std::string_view stand_in{};
  bool hostile_cases = false;
  std::string_view threads{};
  bool backtraces = false;
  //! The sandbox variables' values while the suite runs.
  std::array<std::optional<std::string_view>, 3> outside{};
  //! The cases that must fail, with a piece of each one's report.
  std::map<std::string_view, std::string_view> failing{};
};

const Scenario kScenarios[] = {
    {.name = "real_yeb_variables_unset",
     .threads = "4",
     .outside = {std::nullopt, std::nullopt, std::nullopt}},
    {.name = "real_yeb_variables_set",
     .threads = "1",
     .outside = {"/outer/home", "/outer/plugin root", "9.9.9"}},
    {.name = "failing_stand_in_after_cases_that_throw",
     .stand_in = "first_install_exit_1",
     .hostile_cases = true,
     .threads = "1",
     .outside = {"/outer/home", std::nullopt, "0.1.0"},
     .failing =
         {{"aborts_by_throwing_an_int",
           "the case threw an object of type int, which is not an exception"},
          {"aborts_by_throwing_logic_error",
           "the case threw std::logic_error: spool exploded"},
          {"first_install_silent_writes_sentinel",
           "exit non-zero: ExitStatus(ExitStatus(1))"}}},
    {.name = "failing_stand_in_in_parallel_with_backtraces",
     .stand_in = "first_install_exit_1",
     .hostile_cases = true,
     .threads = "4",
     .backtraces = true,
     .outside = {std::nullopt, "/outer/plugin root", std::nullopt},
     .failing = {{"aborts_by_throwing_an_int", "which is not an exception"},
                 {"aborts_by_throwing_logic_error", "spool exploded"},
                 {"first_install_silent_writes_sentinel", "exit non-zero"}}},
};

struct Paths {
  fs::path yeb;
  fs::path yeb_home;  // the data-home fixture's program, for the stand-ins
  fs::path stand_ins;
  fs::path temporary;  // the fresh TMPDIR of the whole program
};

// The outcome event of each case in the json report.
std::map<std::string, nlohmann::json> outcomes_of(
    const std::string& report, std::vector<std::string>& problems) {
  std::map<std::string, nlohmann::json> outcomes;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded()) {
      problems.push_back("report line is not JSON: " + line);
      continue;
    }
    if (event.value("type", "") == "test" &&
        event.value("event", "") != "started") {
      outcomes[event.value("name", "")] = event;
    }
  }
  return outcomes;
}

std::vector<std::string> run_scenario(const Scenario& scenario,
                                      const Paths& paths) {
  std::vector<std::string> problems;
  const fs::path program =
      scenario.stand_in.empty()
          ? paths.yeb
          : paths.stand_ins / (std::string(scenario.stand_in) + ".sh");
  const ScopedVariables settings{
      {"VOR_BIN_EXE_yeb", program.string()},
      {"VOR_FAULT_REAL_YEB", paths.yeb.string()},
      {"VOR_FAULT_YEB_HOME", paths.yeb_home.string()},
      {"VOR_UNSTABLE", "1"},
      {"VOR_BACKTRACE",
       scenario.backtraces ? std::optional<std::string>("1") : std::nullopt},
      {"VOR_TEST_NOCAPTURE", std::nullopt},
      // What a run leaves behind is looked for in this process, which calls
      // test_main_static with a command line of its own: the cases run here,
      // not in a runner forked from it.
      {"VOR_TEST_SUPERVISOR", "0"},
      {EnvGuard::kHome, scenario.outside[0]
                            ? std::optional<std::string>(*scenario.outside[0])
                            : std::nullopt},
      {EnvGuard::kPluginRoot,
       scenario.outside[1] ? std::optional<std::string>(*scenario.outside[1])
                           : std::nullopt},
      {EnvGuard::kVersionOverride,
       scenario.outside[2] ? std::optional<std::string>(*scenario.outside[2])
                           : std::nullopt},
  };

  std::vector<harness::CaseDescriptor> cases(
      version_changelog::CaseTable.begin(), version_changelog::CaseTable.end());
  if (scenario.hostile_cases) {
    cases.insert(cases.begin(), kHostileCases.begin(), kHostileCases.end());
  }
  const std::string threads(scenario.threads);
  const char* const argv[] = {"version_changelog", "-Z",   "unstable-options",
                              "--format",          "json", "--test-threads",
                              threads.c_str()};

  int status = -1;
  std::string report;
  {
    const CapturedStdout captured;
    const Holdings before = Holdings::take();
    status = harness::test_main_static(static_cast<int>(std::size(argv)), argv,
                                       cases);
    report = captured.text();
    for (std::string& problem : differences(before, Holdings::take())) {
      problems.push_back(std::move(problem));
    }
  }
  if (auto child = unreaped_child()) problems.push_back(*child);
  for (const std::string& left : entries_of(paths.temporary)) {
    problems.push_back("left in the temporary folder: " + left);
  }

  const int expected_status = scenario.failing.empty() ? 0 : 101;
  if (status != expected_status) {
    problems.push_back("exit status " + std::to_string(status) + ", expected " +
                       std::to_string(expected_status));
  }
  const auto outcomes = outcomes_of(report, problems);
  for (const harness::CaseDescriptor& descriptor : cases) {
    const std::string name(descriptor.name);
    const auto outcome = outcomes.find(name);
    if (outcome == outcomes.end()) {
      problems.push_back(name + ": no outcome in the report");
      continue;
    }
    const std::string event = outcome->second.value("event", "");
    const auto failing = scenario.failing.find(descriptor.name);
    if (failing == scenario.failing.end()) {
      if (event != "ok") {
        problems.push_back(name + ": " + event + ", expected ok: " +
                           outcome->second.value("stdout", ""));
      }
    } else if (event != "failed") {
      problems.push_back(name + ": " + event + ", expected failed");
    } else if (outcome->second.value("stdout", "").find(failing->second) ==
               std::string::npos) {
      problems.push_back(name + ": the report lacks \"" +
                         std::string(failing->second) +
                         "\": " + outcome->second.value("stdout", ""));
    }
  }
  if (scenario.hostile_cases && !version_changelog::env_lock.poisoned()) {
    problems.push_back(
        "env_lock is not poisoned after cases failed holding it");
  }
  return problems;
}

}  // namespace
}  // namespace hygiene

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 4) {
    std::cerr << "usage: suite_hygiene_test <yeb> <yeb_home> <stand-ins>\n";
    return 2;
  }
  // A fresh, empty temporary folder for the whole program, so that anything
  // a run leaves there shows.
  std::string temporary =
      (fs::temp_directory_path() / "suite_hygiene-XXXXXX").string();
  if (::mkdtemp(temporary.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const hygiene::Paths paths{fs::absolute(argv[1]), fs::absolute(argv[2]),
                             fs::absolute(argv[3]), temporary};
  // ThreadSanitizer starts a helper thread of its own along with the first
  // thread of the program; one thread started and joined here lets it do so
  // before the first count.
  std::thread([] {}).join();
  int failed = 0;
  {
    const hygiene::ScopedVariables fresh_tmpdir{{"TMPDIR", temporary}};
    for (const hygiene::Scenario& scenario : hygiene::kScenarios) {
      const std::vector<std::string> problems =
          hygiene::run_scenario(scenario, paths);
      std::cout << (problems.empty() ? "ok   " : "FAIL ") << scenario.name
                << '\n';
      for (const std::string& problem : problems) {
        std::cout << "     " << problem << '\n';
      }
      if (!problems.empty()) ++failed;
    }
  }
  std::error_code ignored;
  fs::remove_all(temporary, ignored);
  std::cout << "hygiene: " << failed << " of " << std::size(hygiene::kScenarios)
            << " scenarios failed\n";
  return failed == 0 ? 0 : 1;
}
