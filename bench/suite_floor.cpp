// The floor under a whole version_changelog run: the same seventeen yeb
// runs, each in a sandbox laid out as its case lays it out (scratch folder
// as data home and plugin root, perches, changelog, sentinel) by the
// data-home fixture, with the same arguments, environment changes and
// payload, started back to back and nothing else: no harness, no threads,
// no spool reads, no checks beyond the exit status.
//
//   suite_floor YEB
//
// Each run is started by the kit's child process, as the suite's runs are,
// with the payload in a pipe that this thread writes; both outputs go to
// /dev/null, so nothing is read back and this one thread does all there
// is.

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/case.hpp"
#include "testkit/child_process.hpp"
#include "testkit/scratch_folder.hpp"
#include "yeb_home/changelogs.hpp"
#include "yeb_home/home.hpp"
#include "yeb_home/yeb_program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChangelog = yeb_home::kSixEntryChangelog;
constexpr std::string_view kChangelogWithoutNewEntry =
    "# Changelog\n\n## [1.10.9] - 2026-05-15\n\n- Entry for 1.10.9.\n";
constexpr std::string_view kSession = R"({"session_id":"test-session"})";

enum class Perches { none, self, reference, live_and_psyche };
enum class Subcommand { hook_idle, remind };

// One yeb run of the suite, as its case prepares and starts it.
struct Run {
  Perches perches = Perches::self;
  std::string_view changelog = kChangelog;  // empty: none written
  std::optional<std::string_view> sentinel{};
  Subcommand command = Subcommand::hook_idle;
  std::optional<std::string_view> version_override = "1.10.10";
  std::optional<std::string_view> remind_argument{};
  std::optional<std::string_view> payload = kSession;
  bool echo_commune = false;
};

std::string sentinel(std::string_view version) {
  return yeb_home::sentinel_record(version);
}

yeb_home::Perch perch(std::string id, std::string mode, std::string session,
                      std::string state) {
  return {.id = std::move(id),
          .session_id = std::move(session),
          .mode = std::move(mode),
          .state = std::move(state)};
}

yeb_home::Home home_of(const Run& run) {
  yeb_home::Home home;
  switch (run.perches) {
    case Perches::none:
      break;
    case Perches::self:
      home.perches = {perch("test-yeb", "listen", "test-session", "listener")};
      break;
    case Perches::reference:
      home.perches = {
          perch("reference-perch", "listen", "test-session", "listener")};
      break;
    case Perches::live_and_psyche:
      home.perches = {
          perch("test-live", "live", "test-session-live", "live"),
          perch("test-live-psyche", "psyche", "test-session-psyche", "psyche")};
      break;
  }
  if (!run.changelog.empty()) home.changelog = std::string(run.changelog);
  if (run.sentinel) home.sentinel = std::string(*run.sentinel);
  return home;
}

testkit::Command yeb_command(const char* yeb, const fs::path& home,
                             const Run& run) {
  testkit::Command command(yeb);
  if (run.command == Subcommand::hook_idle) {
    command.arg("hook-idle");
    yeb_home::apply(command,
                    yeb_home::hook_idle_environment(home, home, "1.10.10"));
    if (run.echo_commune) command.set_env("YEB_ECHO_COMMUNE", "1");
  } else {
    command.arg("version-remind");
    if (run.remind_argument) command.arg(std::string(*run.remind_argument));
    // The remind cases run under their EnvGuard: plugin root set, the
    // running version set or removed.
    yeb_home::apply(command, yeb_home::version_remind_environment(home));
    command.set_env("CLAUDE_PLUGIN_ROOT", home.string());
  }
  if (run.version_override) {
    command.set_env("VOR_OVERRIDE_PKG_VERSION",
                    std::string(*run.version_override));
  } else {
    command.remove_env("VOR_OVERRIDE_PKG_VERSION");
  }
  if (run.payload) command.payload(*run.payload);
  command.stdout_to("/dev/null").stderr_to("/dev/null");
  return command;
}

// Runs yeb once in a fresh sandbox; returns its exit status.
int run_once(const char* yeb, const Run& run) {
  const testkit::ScratchFolder home("suite_floor");
  yeb_home::lay_out(home.path(), home_of(run));
  const testkit::ExitStatus status =
      testkit::start_and_capture(yeb_command(yeb, home.path(), run), "yeb")
          .status;
  return status.signal() == 0 ? status.code() : 128 + status.signal();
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
        .command = Subcommand::remind,
        .version_override = std::nullopt,
        .payload = std::nullopt},
       -1},
      {{.perches = Perches::none,
        .changelog = "",
        .command = Subcommand::remind,
        .version_override = std::nullopt,
        .remind_argument = "not-a-version",
        .payload = std::nullopt},
       1},
      {{.perches = Perches::none,
        .changelog = "",
        .sentinel = current,
        .command = Subcommand::remind,
        .remind_argument = "1.10.9",
        .payload = std::nullopt},
       0},
      {{.sentinel = older, .echo_commune = true}, 0},
      {{.sentinel = older}, 0},
  }};
  int wrong = 0;
  try {
    for (const auto& [run, expected] : runs) {
      const int status = run_once(argv[1], run);
      if (expected < 0 ? status == 0 : status != expected) ++wrong;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "suite_floor: %s\n", error.what());
    return 1;
  }
  if (wrong != 0) {
    std::fprintf(stderr, "suite_floor: %d runs ended unexpectedly\n", wrong);
    return 1;
  }
  return 0;
}
