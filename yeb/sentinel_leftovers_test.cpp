// What a killed announcing run leaves, settled by the next run: the yeb
// program built beside the tests, in a scratch data home where an earlier
// run's files are laid by hand the way it would have left them.

#include "yeb/sentinel_leftovers.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "harness/case.hpp"
#include "test_cases.hpp"
#include "test_support.hpp"
#include "yeb/sentinel.hpp"
#include "yeb/spool.hpp"

namespace yeb::test {
namespace {

constexpr std::string_view kPayload = R"({"session_id":"test-session"})";
constexpr std::string_view kOldRecord = R"({"version":"1.10.9"})";
constexpr std::string_view kCurrentRecord = R"({"version":"1.10.10"})";
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

using Path = std::filesystem::path;

std::string sentinel_text(const Path& home) {
  return read_text(sentinel_path(home)).value_or("<no sentinel>");
}

std::vector<std::string> names_beside_sentinel(const Path& home) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".last-seen-version.json")) names.push_back(name);
  }
  return names;
}

std::size_t version_change_rows(const Path& home, std::string_view id) {
  return spool_bodies(home, id, kVersionChangeSender).size();
}

}  // namespace

void sentinel_leftovers_of_a_killed_run_are_settled_by_the_receipt() {
  struct Row {
    std::string_view name;
    //! Where the killed run's message and receipt went; empty: nowhere.
    std::string_view receipt_perch;
    //! The leftover beside the sentinel, named after its prefix.
    std::string_view leftover;
    //! Version-change rows the next run leaves in test-yeb and other-yeb.
    std::size_t rows_here;
    std::size_t rows_other;
  };
  const std::string staged = ".last-seen-version.json.staged-";
  const Row rows[] = {
      {"queued to this session's perch", "test-yeb", "staged", 1, 0},
      {"queued to another session's perch", "other-yeb", "staged", 0, 1},
      {"killed before queueing", "", "staged", 1, 0},
      {"another run's receipt only", "", "staged, receipt of another token", 1,
       0},
      {"temporary file of a rewrite", "", "temporary", 1, 0},
  };
  for (const Row& row : rows) {
    const std::string what(row.name);
    const ScratchFolder home;
    make_perch(home.path(), "test-yeb", "listen", "test-session");
    make_perch(home.path(), "other-yeb", "listen", "other-session");
    write_text(home.path() / "CHANGELOG.md", kSixEntryChangelog);
    write_text(sentinel_path(home.path()), kOldRecord);
    if (row.leftover == "temporary") {
      write_text(home.path() / ".last-seen-version.json.tmp-1-2", "{\"ver");
    } else {
      write_text(home.path() / (staged + std::string(kToken)), kCurrentRecord);
    }
    if (!row.receipt_perch.empty()) {
      const Status queued = enqueue_message(
          home.path() / "yebery" / std::string(row.receipt_perch) / "spool.db",
          kVersionChangeSender, "the killed run's block", kToken);
      harness::check(queued.ok(), what + ": " + queued.error());
    } else if (row.leftover == "staged, receipt of another token") {
      const Status queued = enqueue_message(
          home.path() / "yebery" / "other-yeb" / "spool.db", "someone",
          "earlier news", "fedcba9876543210fedcba9876543210");
      harness::check(queued.ok(), what + ": " + queued.error());
    }

    const YebRun run =
        run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
    check_exit(run, 0, what);
    harness::check_eq(run.err, std::string_view(), what + ": stderr");
    harness::check_eq(version_change_rows(home.path(), "test-yeb"),
                      row.rows_here, what + ": rows in test-yeb");
    harness::check_eq(version_change_rows(home.path(), "other-yeb"),
                      row.rows_other, what + ": rows in other-yeb");
    harness::check_eq(sentinel_text(home.path()), kCurrentRecord,
                      what + ": sentinel");
    harness::check_eq(names_beside_sentinel(home.path()).size(), std::size_t{0},
                      what + ": files left beside sentinel");
  }
}

// A rolling upgrade: sessions at 1.10.10 and 1.10.11 go idle in turns.
// The upgrade to 1.10.11 is announced once; the older version's runs leave
// the newer record alone. An upgrade past it is announced again, and
// version-remind still rolls back on purpose.
void hook_idle_announces_an_upgrade_once_while_an_older_version_runs() {
  const ScratchFolder home;
  make_perch(home.path(), "test-yeb", "listen", "test-session");
  write_text(home.path() / "CHANGELOG.md", kSixEntryChangelog);
  write_text(sentinel_path(home.path()), kOldRecord);

  struct Step {
    std::string_view command;  // "hook-idle" or a version to remind
    std::string_view running;
    std::size_t rows_after;
    std::string_view sentinel_after;
  };
  constexpr std::string_view kNewer = R"({"version":"1.10.11"})";
  const Step steps[] = {
      {"hook-idle", "1.10.11", 1, kNewer},
      {"hook-idle", "1.10.10", 1, kNewer},
      {"hook-idle", "1.10.11", 1, kNewer},
      {"hook-idle", "1.10.10", 1, kNewer},
      {"hook-idle", "1.10.11", 1, kNewer},
      {"hook-idle", "1.10.10", 1, kNewer},
      {"hook-idle", "1.10.12", 2, R"({"version":"1.10.12"})"},
      {"1.10.9", "1.10.12", 2, kOldRecord},
      {"hook-idle", "1.10.10", 3, kCurrentRecord},
  };
  int number = 0;
  for (const Step& step : steps) {
    const std::string what = "step " + std::to_string(++number) + ": " +
                             std::string(step.command) + " at " +
                             std::string(step.running);
    const Overlay overlay = sandbox_overlay(home.path(), step.running);
    const YebRun run =
        step.command == "hook-idle"
            ? run_yeb({"hook-idle"}, overlay, kPayload)
            : run_yeb({"version-remind", std::string(step.command)}, overlay);
    check_exit(run, 0, what);
    harness::check_eq(run.err, std::string_view(), what + ": stderr");
    harness::check_eq(version_change_rows(home.path(), "test-yeb"),
                      step.rows_after, what + ": version-change rows");
    harness::check_eq(sentinel_text(home.path()), step.sentinel_after,
                      what + ": sentinel");
  }
}

// A staged record whose receipt may sit in a spool that cannot be read is
// neither installed nor discarded: the run stops with one line, and once
// the spool reads again its answer decides, without a second announcement.
void sentinel_leftovers_wait_for_a_definite_answer() {
  const ScratchFolder home;
  make_perch(home.path(), "test-yeb", "listen", "test-session");
  write_text(home.path() / "CHANGELOG.md", kSixEntryChangelog);
  write_text(sentinel_path(home.path()), kOldRecord);
  const Path staged =
      home.path() / (".last-seen-version.json.staged-" + std::string(kToken));
  write_text(staged, kCurrentRecord);
  const Path spool = home.path() / "yebery" / "test-yeb" / "spool.db";
  const Path kept = home.path() / "spool.db.kept";
  const Status queued = enqueue_message(kept, kVersionChangeSender,
                                        "the killed run's block", kToken);
  harness::check(queued.ok(), queued.error());
  // The spool as a damaged file shows no receipt, yet may have held one.
  write_text(spool, std::string(4096, 'J'));

  const YebRun stuck =
      run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
  check_exit(stuck, 0, "spool unreadable");
  harness::check(stuck.err.find("cannot be settled") != std::string::npos &&
                     std::count(stuck.err.begin(), stuck.err.end(), '\n') == 1,
                 "spool unreadable: one line expected; got: " + stuck.err);
  harness::check(read_text(staged).has_value(),
                 "spool unreadable: the staged record was discarded");
  harness::check_eq(sentinel_text(home.path()), kOldRecord,
                    "spool unreadable: sentinel");

  std::filesystem::rename(kept, spool);
  const YebRun settled =
      run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
  check_exit(settled, 0, "spool readable again");
  harness::check_eq(settled.err, std::string_view(),
                    "spool readable again: stderr");
  harness::check_eq(version_change_rows(home.path(), "test-yeb"),
                    std::size_t{1},
                    "spool readable again: the killed run's row only");
  harness::check_eq(sentinel_text(home.path()), kCurrentRecord,
                    "spool readable again: sentinel");
}

// A staged record with its receipt would become the sentinel at the next
// idle run; version-remind settles it first, so the version set by hand is
// the one that stays.
void version_remind_wins_over_a_killed_runs_staged_record() {
  const ScratchFolder home;
  make_perch(home.path(), "test-yeb", "listen", "test-session");
  write_text(sentinel_path(home.path()), kOldRecord);
  write_text(
      home.path() / (".last-seen-version.json.staged-" + std::string(kToken)),
      kCurrentRecord);
  const Status queued =
      enqueue_message(home.path() / "yebery" / "test-yeb" / "spool.db",
                      kVersionChangeSender, "the killed run's block", kToken);
  harness::check(queued.ok(), queued.error());

  const YebRun remind =
      run_yeb({"version-remind", "1.10.5"}, sandbox_overlay(home.path()));
  check_exit(remind, 0, "version-remind");
  harness::check_eq(sentinel_text(home.path()),
                    std::string_view(R"({"version":"1.10.5"})"),
                    "sentinel after version-remind");
  harness::check_eq(names_beside_sentinel(home.path()).size(), std::size_t{0},
                    "files left beside sentinel");

  const YebRun idle =
      run_yeb({"hook-idle"}, sandbox_overlay(home.path()), kPayload);
  check_exit(idle, 0, "hook-idle after version-remind");
  harness::check_eq(version_change_rows(home.path(), "test-yeb"),
                    std::size_t{2}, "the upgrade from 1.10.5 is announced");
  harness::check_eq(sentinel_text(home.path()), kCurrentRecord,
                    "sentinel after hook-idle");
}

namespace {

constexpr std::array kCases{
    harness::make_case<
        &hook_idle_announces_an_upgrade_once_while_an_older_version_runs>(
        "hook_idle_announces_an_upgrade_once_while_an_older_version_runs"),
    harness::make_case<
        &sentinel_leftovers_of_a_killed_run_are_settled_by_the_receipt>(
        "sentinel_leftovers_of_a_killed_run_are_settled_by_the_receipt"),
    harness::make_case<&sentinel_leftovers_wait_for_a_definite_answer>(
        "sentinel_leftovers_wait_for_a_definite_answer"),
    harness::make_case<&version_remind_wins_over_a_killed_runs_staged_record>(
        "version_remind_wins_over_a_killed_runs_staged_record"),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

std::span<const harness::CaseDescriptor> sentinel_leftovers_cases() {
  return kCases;
}

}  // namespace yeb::test
