// File: tests/contract/contract_cases.cpp
//
// The contract cases and their table. Each case builds the smallest sandbox
// that shows its fault, runs yeb as a program (found and started as the
// sixteen cases do it) and fails at its first broken expectation. What a
// case relies on beyond the fixed contract (the pieces of the block, the
// silent and announcing paths of hook-idle, version-remind's exit codes) is
// stated above it as "Assumes".
//
// Resources are declared in taking order (env_lock, scratch folders,
// EnvGuard), so they are released in reverse on every way out.

#include "contract_cases.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "contract_runs.hpp"
#include "harness/text.hpp"
#include "hostile_home_cases.hpp"
#include "sandbox.hpp"
#include "spool.hpp"
#include "spool_lock.hpp"
#include "yeb_command.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// A Keep a Changelog file: its title, then one release section per heading
// (given without its "## "), newest first.
std::string keep_a_changelog(std::initializer_list<std::string_view> headings) {
  std::string text = "# Changelog\n";
  for (const std::string_view heading : headings) {
    if (heading.empty()) continue;
    text += fmt::format("\n## {}\n\n- A change.\n", heading);
  }
  return text;
}

// Every hook-idle run ends this way, whatever it did: exit code 0 and
// nothing on standard output.
void check_quiet_exit(
    const CapturedOutput& output, std::string_view run,
    std::source_location where = std::source_location::current()) {
  harness::check(
      output.status.success(),
      fmt::format("hook-idle must exit 0 ({}); got {} stderr={}", run,
                  output.status.diagnostic(), output_text(output.stderr_bytes)),
      where);
  const std::string stdout_text = output_text(output.stdout_bytes);
  harness::check(
      is_blank(stdout_text),
      fmt::format("hook-idle must print nothing on stdout ({}); got: {}", run,
                  stdout_text),
      where);
}

// The body of the one version-change row in the spool of `perch`.
std::string announced_body(
    const fs::path& home, std::string_view perch, std::string_view run,
    std::source_location where = std::source_location::current()) {
  harness::check_eq(
      count_version_change_rows(home, perch), std::int64_t{1},
      fmt::format("{}: exactly one version-change row expected in the spool "
                  "of {}",
                  run, perch),
      where);
  return harness::require(latest_version_change_body(home, perch),
                          "the version-change body", where);
}

void check_block_holds(
    std::string_view body, std::string_view piece, std::string_view why,
    std::source_location where = std::source_location::current()) {
  harness::check(contains(body, piece),
                 fmt::format("{}: the block must hold {}; got:\n{}", why,
                             harness::quoted(piece), body),
                 where);
}

// The release date `date` of `tag` ("old_date", "new_date"): in the tag's
// own form when the block uses that tag, else anywhere in the block, since
// how a block names its dates is yeb's choice.
void check_block_dates(
    std::string_view body, std::string_view tag, std::string_view date,
    std::string_view why,
    std::source_location where = std::source_location::current()) {
  if (contains(body, fmt::format("<{}>", tag))) {
    check_block_holds(body, fmt::format("<{}>{}</{}>", tag, date, tag), why,
                      where);
  } else {
    check_block_holds(body, date, why, where);
  }
}

void check_sentinel_records(
    const fs::path& home, std::string_view version, std::string_view run,
    std::source_location where = std::source_location::current()) {
  const std::optional<std::string> sentinel = read_sentinel(home);
  harness::check(sentinel && contains(*sentinel, version),
                 fmt::format("{}: the sentinel must record {}; it is {}", run,
                             version, describe_path(sentinel_path(home))),
                 where);
}

void check_sentinel_kept(
    const fs::path& home, std::string_view before, std::string_view why,
    std::source_location where = std::source_location::current()) {
  harness::check(read_sentinel(home) == before,
                 fmt::format("{}: the sentinel must keep its record {} byte "
                             "for byte; it is {}",
                             why, harness::quoted(before),
                             describe_path(sentinel_path(home))),
                 where);
}

void create_folder(
    const fs::path& folder,
    std::source_location where = std::source_location::current()) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    harness::fail_step("cannot create " + folder.string(), error.message(),
                       where);
  }
}

// ---------------------------------------------------------------------------
// Perch selection.

struct OtherPerch {
  std::string_view id;
  std::string_view session;
};

// Both sort before the session's perch; the second records a session that
// merely begins with the payload's.
constexpr std::array kOtherPerches{
    OtherPerch{.id = "a-other", .session = "other-session"},
    OtherPerch{.id = "b-longer-session", .session = "test-session-2"},
};
constexpr std::string_view kSessionPerch = "c-self";

// Assumes: a run leaves the perch of another session as it found it (its
// folder gains no file, a spool included).
void message_goes_only_to_the_perch_of_the_payload_session() {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), "1.10.10");
  for (const OtherPerch& other : kOtherPerches) {
    make_session_perch(home.path(), other.id, other.session);
  }
  make_session_perch(home.path(), kSessionPerch, kSession);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  const CapturedOutput output =
      run_hook_idle(idle_command(home.path(), "1.10.10", kSession));

  check_quiet_exit(output, "upgrade 1.10.9 -> 1.10.10");
  harness::check_eq(
      count_version_change_rows(home.path(), kSessionPerch), std::int64_t{1},
      "the version-change row must go to c-self, the one perch whose "
      "info.json records the payload's session test-session, though a-other "
      "and b-longer-session sort before it");
  for (const OtherPerch& other : kOtherPerches) {
    const std::vector<std::string> entries =
        folder_entries(home.path() / "yebery" / other.id);
    harness::check(
        entries == std::vector<std::string>{"info.json", "ready"},
        fmt::format("perch {} records the session {}, not the payload's, "
                    "and must receive nothing; it now holds: {}",
                    other.id, other.session, fmt::join(entries, ", ")));
  }
}

// ---------------------------------------------------------------------------
// Step count and release dates from the changelog.

struct ChangelogRow {
  std::string_view shape;
  std::array<std::string_view, 4> headings;
  std::string_view old_version;
  std::string_view new_version;
};

struct StepRow {
  ChangelogRow changelog;
  int steps;
};

constexpr std::array kStepRows{
    StepRow{.changelog = {.shape = "numbering with gaps",
                          .headings = {"[1.10.10] - 2026-05-16",
                                       "[1.10.7] - 2026-04-02",
                                       "[1.10.2] - 2026-01-20"},
                          .old_version = "1.10.2",
                          .new_version = "1.10.10"},
            .steps = 2},
    StepRow{.changelog = {.shape = "an Unreleased section and a newer entry "
                                   "above the new version",
                          .headings = {"[Unreleased]", "[1.11.0] - 2026-06-01",
                                       "[1.10.10] - 2026-05-16",
                                       "[1.10.9] - 2026-05-15"},
                          .old_version = "1.10.9",
                          .new_version = "1.10.10"},
            .steps = 1},
    StepRow{.changelog = {.shape = "pre-release entries",
                          .headings = {"[1.11.0] - 2026-06-01",
                                       "[1.11.0-rc.2] - 2026-05-28",
                                       "[1.11.0-rc.1] - 2026-05-25",
                                       "[1.10.10] - 2026-05-16"},
                          .old_version = "1.10.10",
                          .new_version = "1.11.0"},
            .steps = 3},
    StepRow{.changelog = {.shape = "headings without dates",
                          .headings = {"[1.10.10]", "[1.10.9]",
                                       "[1.10.8] - 2026-05-14"},
                          .old_version = "1.10.8",
                          .new_version = "1.10.10"},
            .steps = 2},
};

// The body announcing `row`'s upgrade, its changelog in the plugin root
// (which is the data home, as in the sixteen cases).
std::string announce_over_changelog(const ChangelogRow& row) {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), row.new_version);
  make_perch(home.path(), kSelfPerch);
  const auto& h = row.headings;
  write_file(home.path() / "CHANGELOG.md",
             keep_a_changelog({h[0], h[1], h[2], h[3]}));
  write_sentinel(home.path(), row.old_version);

  const std::string run = fmt::format(
      "upgrade {} -> {} over {}", row.old_version, row.new_version, row.shape);
  const CapturedOutput output =
      run_hook_idle(idle_command(home.path(), row.new_version, kSession));
  check_quiet_exit(output, run);
  return announced_body(home.path(), kSelfPerch, run);
}

// Assumes: the count is of the changelog's release headings whose version
// lies above the old version and up to the new one (fixtures list them
// newest first, so file order and version order agree); "[Unreleased]" is
// no release.
void step_count_counts_the_changelog_entries_between_the_versions() {
  for (const StepRow& row : kStepRows) {
    const std::string body = announce_over_changelog(row.changelog);
    check_block_holds(
        body, fmt::format("<step_count>{}</step_count>", row.steps),
        fmt::format("the changelog has {} entr{} above {} up to {} ({})",
                    row.steps, row.steps == 1 ? "y" : "ies",
                    row.changelog.old_version, row.changelog.new_version,
                    row.changelog.shape));
  }
}

struct DateRow {
  ChangelogRow changelog;
  std::optional<std::string_view> old_date;
  std::optional<std::string_view> new_date;
  // Dates of other entries that must not stand in for a missing one.
  std::string_view other_date;
};

constexpr std::array kDateRows{
    DateRow{.changelog = {.shape = "dated entries with gaps",
                          .headings = {"[1.10.10] - 2026-05-16",
                                       "[1.10.7] - 2026-04-02",
                                       "[1.10.2] - 2026-01-20"},
                          .old_version = "1.10.2",
                          .new_version = "1.10.10"},
            .old_date = "2026-01-20",
            .new_date = "2026-05-16",
            .other_date = "2026-04-02"},
    DateRow{.changelog = {.shape = "a new entry without a date",
                          .headings = {"[1.10.10]", "[1.10.9] - 2026-05-15"},
                          .old_version = "1.10.9",
                          .new_version = "1.10.10"},
            .old_date = "2026-05-15",
            .new_date = std::nullopt,
            .other_date = "2026-05-15"},
};

// Assumes: the block shows the release dates where the template's
// {old_date} and {new_date} stand, in the tag form that {old}, {new} and
// {step_count} have: "<old_date>DATE</old_date>" and
// "<new_date>DATE</new_date>", each date as its heading writes it. What an
// undated entry shows is free, as long as it is no other entry's date.
void release_dates_come_from_the_old_and_new_entries() {
  for (const DateRow& row : kDateRows) {
    const std::string body = announce_over_changelog(row.changelog);
    const ChangelogRow& c = row.changelog;
    const auto check_date = [&](std::string_view tag, std::string_view version,
                                std::optional<std::string_view> date) {
      if (date) {
        check_block_dates(body, tag, *date,
                          fmt::format("{} is the date of the entry {} ({})",
                                      *date, version, c.shape));
        return;
      }
      const std::string wrong =
          fmt::format("<{}>{}</{}>", tag, row.other_date, tag);
      harness::check(
          !contains(body, wrong),
          fmt::format("the entry {} has no date, yet the block gives it the "
                      "date of another entry ({}): {}; got:\n{}",
                      version, c.shape, harness::quoted(wrong), body));
    };
    check_date("old_date", c.old_version, row.old_date);
    check_date("new_date", c.new_version, row.new_date);
  }
}

// ---------------------------------------------------------------------------
// Versions compared by semantic-version precedence, on both sides.

struct VersionPair {
  std::string_view recorded;
  std::string_view running;
  std::string_view why;
};

constexpr std::array kOlderRecords{
    VersionPair{.recorded = "1.9.0",
                .running = "1.10.0",
                .why = "numbers compare as numbers"},
    VersionPair{.recorded = "1.11.0-rc.1",
                .running = "1.11.0",
                .why = "a pre-release is below its release"},
    VersionPair{.recorded = "2.0.0-rc.9",
                .running = "2.0.0-rc.10",
                .why = "numeric pre-release identifiers compare as numbers"},
};

constexpr std::array kEqualRecords{
    VersionPair{.recorded = "1.10.10+build.5",
                .running = "1.10.10",
                .why = "build metadata of the record is ignored"},
    VersionPair{.recorded = "1.10.10",
                .running = "1.10.10+ci.7",
                .why = "build metadata of the running version is ignored"},
};

constexpr std::array kNewerRecords{
    VersionPair{.recorded = "1.11.0",
                .running = "1.11.0-rc.1",
                .why = "a release is above its pre-release"},
    VersionPair{.recorded = "1.10.0",
                .running = "1.9.0",
                .why = "numbers compare as numbers"},
};

// Assumes: versions are ordered by semantic-version precedence.
void record_older_by_precedence_is_announced() {
  for (const VersionPair& pair : kOlderRecords) {
    auto lock = env_lock.take();
    const ScratchFolder home(kScratchPrefix);
    const EnvGuard guard(home.path(), home.path(), pair.running);
    make_perch(home.path(), kSelfPerch);
    write_file(
        home.path() / "CHANGELOG.md",
        keep_a_changelog({fmt::format("[{}] - 2026-05-16", pair.running),
                          fmt::format("[{}] - 2026-05-15", pair.recorded)}));
    write_sentinel(home.path(), pair.recorded);

    const std::string run = fmt::format("record {} is older than {}: {}",
                                        pair.recorded, pair.running, pair.why);
    const CapturedOutput output =
        run_hook_idle(idle_command(home.path(), pair.running, kSession));

    check_quiet_exit(output, run);
    const std::string body = announced_body(home.path(), kSelfPerch, run);
    check_block_holds(body, fmt::format("<old>{}</old>", pair.recorded), run);
    check_block_holds(body, fmt::format("<new>{}</new>", pair.running), run);
    check_sentinel_records(home.path(), pair.running, run);
  }
}

// Assumes: versions of equal precedence are equal; an equal record is left
// byte for byte.
void record_equal_by_precedence_is_left_byte_for_byte() {
  for (const VersionPair& pair : kEqualRecords) {
    auto lock = env_lock.take();
    const ScratchFolder home(kScratchPrefix);
    const EnvGuard guard(home.path(), home.path(), pair.running);
    make_perch(home.path(), kSelfPerch);
    write_changelog(home.path());
    write_sentinel(home.path(), pair.recorded);
    const std::string before =
        harness::require(read_sentinel(home.path()), "sentinel before the run");

    const std::string run = fmt::format("record {} equals {}: {}",
                                        pair.recorded, pair.running, pair.why);
    const CapturedOutput output =
        run_hook_idle(idle_command(home.path(), pair.running, kSession));

    check_quiet_exit(output, run);
    harness::check_eq(count_version_change_rows(home.path(), kSelfPerch),
                      std::int64_t{0},
                      fmt::format("{}: nothing to announce", run));
    check_sentinel_kept(home.path(), before, run);
  }
}

// Assumes: only an older record is announced; what a newer one becomes is
// free.
void record_newer_by_precedence_is_not_announced() {
  for (const VersionPair& pair : kNewerRecords) {
    auto lock = env_lock.take();
    const ScratchFolder home(kScratchPrefix);
    const EnvGuard guard(home.path(), home.path(), pair.running);
    make_perch(home.path(), kSelfPerch);
    write_changelog(home.path());
    write_sentinel(home.path(), pair.recorded);

    const std::string run = fmt::format("record {} is newer than {}: {}",
                                        pair.recorded, pair.running, pair.why);
    const CapturedOutput output =
        run_hook_idle(idle_command(home.path(), pair.running, kSession));

    check_quiet_exit(output, run);
    harness::check_eq(
        count_version_change_rows(home.path(), kSelfPerch), std::int64_t{0},
        fmt::format("{}: a downgrade must not be announced", run));
  }
}

// ---------------------------------------------------------------------------
// Where things are read from.

// Assumes: HOME does not name the data home when VOR_HOME is set.
void data_home_comes_from_vor_home_not_home() {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const ScratchFolder user_home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), "1.10.10");
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  Command run = idle_command(home.path(), "1.10.10", kSession);
  run.set_env("HOME", user_home.path().string())
      .set_env("USERPROFILE", user_home.path().string());
  const CapturedOutput output = run_hook_idle(run);

  constexpr std::string_view kRun =
      "upgrade 1.10.9 -> 1.10.10 with HOME apart from VOR_HOME";
  check_quiet_exit(output, kRun);
  harness::check_eq(count_version_change_rows(home.path(), kSelfPerch),
                    std::int64_t{1},
                    "with HOME apart from VOR_HOME, the perch and sentinel "
                    "under VOR_HOME must be used: one version-change row "
                    "expected in its perch test-yeb");
  check_sentinel_records(home.path(), "1.10.10", kRun);
}

// Assumes: CHANGELOG.md is read from CLAUDE_PLUGIN_ROOT only, perches and
// sentinel from the data home only; a changelog in the data home means
// nothing.
void changelog_comes_from_the_plugin_root_not_the_data_home() {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const ScratchFolder plugin_root(kScratchPrefix);
  const EnvGuard guard(home.path(), plugin_root.path(), "1.10.10");
  make_perch(home.path(), kSelfPerch);
  write_file(
      plugin_root.path() / "CHANGELOG.md",
      keep_a_changelog({"[1.10.10] - 2026-05-16", "[1.10.7] - 2026-04-02",
                        "[1.10.2] - 2026-01-20"}));
  write_file(
      home.path() / "CHANGELOG.md",
      keep_a_changelog({"[1.10.10] - 2025-12-31", "[1.10.5] - 2025-12-01",
                        "[1.10.4] - 2025-11-20", "[1.10.2] - 2025-11-01"}));
  write_sentinel(home.path(), "1.10.2");

  Command run = idle_command(home.path(), "1.10.10", kSession);
  run.set_env("CLAUDE_PLUGIN_ROOT", plugin_root.path().string());
  const CapturedOutput output = run_hook_idle(run);

  constexpr std::string_view kRun =
      "upgrade 1.10.2 -> 1.10.10 with the plugin root apart from the data "
      "home";
  check_quiet_exit(output, kRun);
  const std::string body = announced_body(home.path(), kSelfPerch, kRun);
  const std::string why = fmt::format(
      "step count and dates must come from {}, not from the data home's "
      "changelog",
      (plugin_root.path() / "CHANGELOG.md").string());
  check_block_holds(body, "<step_count>2</step_count>", why);
  check_block_dates(body, "old_date", "2026-01-20", why);
  check_block_dates(body, "new_date", "2026-05-16", why);
}

// ---------------------------------------------------------------------------
// A run that cannot queue the message keeps the news for a later run.

enum class SpoolObstacle { not_a_database, folder, locked };

struct ObstacleRow {
  std::string_view what;
  SpoolObstacle obstacle;
};

constexpr std::array kSpoolObstacles{
    ObstacleRow{.what = "spool.db is not a database",
                .obstacle = SpoolObstacle::not_a_database},
    ObstacleRow{.what = "spool.db is a folder",
                .obstacle = SpoolObstacle::folder},
    ObstacleRow{.what = "spool.db is locked by another writer past yeb's wait",
                .obstacle = SpoolObstacle::locked},
};

// Far past any wait an idle hook can afford; the lock lets go then, within
// the bound of the run (kHangBound), so that a yeb that waits on is told so
// rather than timed out.
constexpr std::chrono::seconds kLockBound{20};
static_assert(kLockBound < kHangBound);

void check_news_kept(const ObstacleRow& row) {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), "1.10.10");
  make_perch(home.path(), kSelfPerch);
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");
  const std::string before =
      harness::require(read_sentinel(home.path()), "sentinel before the run");
  const fs::path spool = spool_path(home.path(), kSelfPerch);
  const std::string first =
      fmt::format("upgrade 1.10.9 -> 1.10.10, {}", row.what);

  switch (row.obstacle) {
    case SpoolObstacle::not_a_database:
      write_file(spool, "this is not an SQLite database\n");
      check_quiet_exit(
          run_hook_idle(idle_command(home.path(), "1.10.10", kSession)), first);
      break;
    case SpoolObstacle::folder:
      create_folder(spool);
      check_quiet_exit(
          run_hook_idle(idle_command(home.path(), "1.10.10", kSession)), first);
      break;
    case SpoolObstacle::locked: {
      const SpoolLock held(spool, kLockBound);
      const CapturedOutput output =
          run_hook_idle(idle_command(home.path(), "1.10.10", kSession));
      harness::check(
          !held.gave_way(),
          fmt::format("{}: yeb was still waiting for the spool after {} s; "
                      "an idle hook must give up and leave the news for a "
                      "later run",
                      first, kLockBound.count()));
      check_quiet_exit(output, first);
      break;
    }
  }
  check_sentinel_kept(
      home.path(), before,
      fmt::format("{}: the message could not be queued, so a later run must "
                  "still announce",
                  first));

  // The lock leaves an empty database behind, which is a sound spool.
  if (row.obstacle != SpoolObstacle::locked) {
    std::error_code error;
    fs::remove_all(spool, error);
    if (error)
      harness::fail_step("cannot remove " + spool.string(), error.message());
  }
  const std::string later =
      fmt::format("the run after the obstacle was gone ({})", row.what);
  const CapturedOutput output =
      run_hook_idle(idle_command(home.path(), "1.10.10", kSession));
  check_quiet_exit(output, later);
  const std::string body = announced_body(home.path(), kSelfPerch, later);
  check_block_holds(body, "<old>1.10.9</old>", later);
  check_block_holds(body, "<new>1.10.10</new>", later);
  check_sentinel_records(home.path(), "1.10.10", later);
}

// Assumes: an idle hook waits for a locked spool for a bounded time (under
// a minute); a spool that is not a database is not yeb's to replace.
void failed_queue_keeps_the_news_for_a_later_run() {
  for (const ObstacleRow& row : kSpoolObstacles) check_news_kept(row);
}

// ---------------------------------------------------------------------------
// Idle runs fired at once.

// Opens once, when told or when it goes out of scope, so that runs waiting
// on it are let go on every way out before anything waits for them.
class [[nodiscard]] StartGate {
 public:
  StartGate() : opened_(promise_.get_future().share()) {}
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;
  ~StartGate() { open(); }

  void open() {
    if (open_) return;
    open_ = true;
    promise_.set_value();
  }
  void wait() const { opened_.wait(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_;
  bool open_ = false;
};

constexpr int kConcurrentRuns = 8;

// Assumes: runs fired at once, each for its own agent, announce the one
// upgrade once between them, in whichever perch.
void concurrent_idle_runs_announce_one_transition_once() {
  auto lock = env_lock.take();
  const ScratchFolder home(kScratchPrefix);
  const EnvGuard guard(home.path(), home.path(), "1.10.10");
  std::vector<std::string> perches;
  std::vector<Command> runs;
  for (int i = 0; i < kConcurrentRuns; ++i) {
    perches.push_back(fmt::format("agent-{}", i));
    const std::string session = fmt::format("session-{}", i);
    make_session_perch(home.path(), perches.back(), session);
    runs.push_back(idle_command(home.path(), "1.10.10", session));
  }
  write_changelog(home.path());
  write_sentinel(home.path(), "1.10.9");

  std::vector<std::future<CapturedOutput>> outputs;
  // After the futures: it opens before they wait for their runs.
  StartGate gate;
  for (const Command& run : runs) {
    outputs.push_back(std::async(std::launch::async, [&gate, &run] {
      gate.wait();
      return run_hook_idle(run);
    }));
  }
  gate.open();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    check_quiet_exit(outputs[i].get(), fmt::format("run {} of {} fired at once",
                                                   i + 1, kConcurrentRuns));
  }

  std::int64_t rows = 0;
  for (const std::string& perch : perches) {
    rows += count_version_change_rows(home.path(), perch);
  }
  harness::check_eq(
      rows, std::int64_t{1},
      fmt::format("{} idle runs fired at once on one data home must announce "
                  "the upgrade 1.10.9 -> 1.10.10 exactly once between them",
                  kConcurrentRuns));
  check_sentinel_records(home.path(), "1.10.10",
                         "after the runs fired at once");
}

// ---------------------------------------------------------------------------
// The table.

constexpr std::array kCases{
    harness::make_case<&changelog_comes_from_the_plugin_root_not_the_data_home>(
        "changelog_comes_from_the_plugin_root_not_the_data_home")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&concurrent_idle_runs_announce_one_transition_once>(
        "concurrent_idle_runs_announce_one_transition_once")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&control_characters_never_reach_stderr_raw>(
        "control_characters_never_reach_stderr_raw")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&data_home_comes_from_vor_home_not_home>(
        "data_home_comes_from_vor_home_not_home")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&failed_queue_keeps_the_news_for_a_later_run>(
        "failed_queue_keeps_the_news_for_a_later_run")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&linked_spool_is_never_written_through>(
        "linked_spool_is_never_written_through")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&message_goes_only_to_the_perch_of_the_payload_session>(
        "message_goes_only_to_the_perch_of_the_payload_session")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&payload_on_a_pipe_left_open_ends_the_run>(
        "payload_on_a_pipe_left_open_ends_the_run")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&record_equal_by_precedence_is_left_byte_for_byte>(
        "record_equal_by_precedence_is_left_byte_for_byte")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&record_newer_by_precedence_is_not_announced>(
        "record_newer_by_precedence_is_not_announced")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&record_older_by_precedence_is_announced>(
        "record_older_by_precedence_is_announced")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&release_dates_come_from_the_old_and_new_entries>(
        "release_dates_come_from_the_old_and_new_entries")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<
        &step_count_counts_the_changelog_entries_between_the_versions>(
        "step_count_counts_the_changelog_entries_between_the_versions")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&unreadable_sentinel_keeps_the_news>(
        "unreadable_sentinel_keeps_the_news")
        .of_kind(harness::CaseKind::integration),
};

// The harness lists and runs the cases in table order, the byte order of
// their names.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

const std::span<const harness::CaseDescriptor> kContractCases{kCases};

}  // namespace version_changelog::contract
