/*
 * Runs yeb as a subprocess on freshly laid out data homes and holds the result against the model's
 * expectation, in three properties: one watches the home while a run is in progress, one kills
 * runs at traced write calls and lets later runs settle them, and one varies TMPDIR. Each property
 * draws a scenario, takes its baselines before any run touches the home, runs, and throws
 * PropertyBreach with the scenario and the captured output at the first broken rule. The rules
 * compare differences from those baselines, so the order of laying out, measuring, running and
 * judging has to stay as it is.
 */
#include "time_cases.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <rapidcheck.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "agent_writer.hpp"
#include "contract_runs.hpp"
#include "harness/case.hpp"
#include "harness/output.hpp"
#include "harness/text.hpp"
#include "home_moment.hpp"
#include "home_observer.hpp"
#include "judge.hpp"
#include "kill_points.hpp"
#include "model/contract_model.hpp"
#include "property_runner.hpp"
#include "sandbox.hpp"
#include "scenario_run.hpp"
#include "spool_lock.hpp"
#include "testkit/scratch_folder.hpp"
#include "time_scenario.hpp"
#include "yeb_command.hpp"
#include "yeb_home/read_back.hpp"
#include "yeb_home/spool.hpp"
#include "yeb_home/sqlite_db.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// Collects the versions drawn for the scenario in the form moment_rules takes them. The new
// version comes first and the old one follows only if there is one, so a scenario without an old
// version gives a list of one.
std::vector<std::string> record_versions(const TimeScenario& drawn) {
  std::vector<std::string> versions{drawn.new_version};
  if (drawn.old_version) versions.push_back(*drawn.old_version);
  return versions;
}

// Ends without a newline, so each caller adds its own after it. Both streams go through
// output_text and are quoted, which keeps blank output visible in a report.
std::string seen_text(const testkit::CapturedOutput& output) {
  return fmt::format("seen: {}, stdout {}, stderr {}",
                     output.status.diagnostic(),
                     harness::quoted(output_text(output.stdout_bytes)),
                     harness::quoted(output_text(output.stderr_bytes)));
}

// ---------------------------------------------------------------------------
// Observers during a run.

void property_observers_see_whole_files_during_runs() {
  // These classes are the ones the property insists on. The two labels for seeing the new record
  // or the new row in mid-run are emitted further down but not listed here, since whether a look
  // falls into that moment is a matter of timing.
  static constexpr std::array<std::string_view, 6> kClasses{
      "announcing run",
      "version-remind run",
      "quiet run: first install",
      "observer looked during the run",
      "observer read a spool during the run",
      "an agent wrote to its spool during the run"};
  check_property(
      {.name = "property_observers_see_whole_files_during_runs",
       .ci_runs = 16,
       .required_classes = kClasses},
      [] {
        // The draw appends its own labels to this list and the steps below add what happened
        // during the run. Everything is handed to tag in one go, before the first check that can
        // throw.
        std::vector<std::string> labels;
        const TimeScenario drawn = draw_time_scenario(labels);
        const Scenario& s = drawn.scenario;
        const Expectation expectation = expect(s);
        // Half the time the agents use their spools meanwhile, as they do
        // while a host runs its hook; else the home is still but for yeb,
        // which is when the observer can tell yeb's spool writes apart.
        const bool agents_write = *rc::gen::arbitrary<bool>();
        // The report and the agents' losses live outside the callback, which can only return the
        // run's output. They are judged after run_scenario has come back, when the full
        // observation is there to print with them.
        ObserverReport report;
        std::vector<std::optional<std::string>> agents_lost;
        RunAround around;
        around.during = [&](const std::function<testkit::CapturedOutput()>& run,
                            const fs::path& home) {
          // The rules are built inside the callback because they depend on the home's path and its
          // state before the run. They must be complete, with the agents' perches added, before
          // the observer is constructed from them.
          MomentRules rules =
              moment_rules(s, expectation, home, record_versions(drawn));
          std::vector<std::unique_ptr<AgentWriter>> agents;
          // Every perch gets a writer, and its id joins the perches whose spool may change.
          // Without that the rules would hold an agent's own write against yeb. The writers are
          // pushed in the order of s.perches, which the loop after the run relies on.
          if (agents_write) {
            for (const Perch& perch : s.perches) {
              rules.spool_perches.insert(perch.id);
              agents.push_back(std::make_unique<AgentWriter>(
                  yeb_home::spool_path(home, perch.id), "agent-" + perch.id));
            }
          }
          // The observer is built before the run starts and stopped after it ends, so its looks
          // span the whole run. The agents are stopped later still, so they keep writing for as
          // long as the observer looks.
          HomeObserver observer(rules, home);
          testkit::CapturedOutput output = run();
          report = observer.stop();
          bool wrote = false;
          // Index i names the same perch here as when the writers were created, so each report is
          // checked against the spool that its writer used. One writer with a committed write is
          // enough for the label.
          for (std::size_t i = 0; i < agents.size(); ++i) {
            const AgentReport written = agents[i]->stop();
            wrote = wrote || !written.committed.empty();
            agents_lost.push_back(
                written.breach(yeb_home::spool_path(home, s.perches[i].id)));
          }
          if (wrote)
            labels.emplace_back("an agent wrote to its spool during the run");
          return output;
        };
        const Observation seen = run_scenario(s, around);
        if (report.looks > 0)
          labels.emplace_back("observer looked during the run");
        if (report.spool_looks > 0)
          labels.emplace_back("observer read a spool during the run");
        if (report.sentinel_changes > 0)
          labels.emplace_back("observer saw the new record during the run");
        if (report.row_looks > 0)
          labels.emplace_back("observer saw the new row during the run");
        tag(labels);
        // The observer's breach is reported first, then an agent's loss, then the verdict on the
        // end state. Only the first one found is thrown, so a fault seen in mid-run is not hidden
        // behind its consequences at the end.
        if (report.first_breach) {
          throw PropertyBreach(fmt::format(
              "{}\nseen by an observer while the run was in progress ({} "
              "look(s))\nscenario:\n{}{}\n",
              *report.first_breach, report.looks, describe(s),
              seen_text(seen.output)));
        }
        for (const std::optional<std::string>& lost : agents_lost) {
          if (lost) {
            throw PropertyBreach(fmt::format("{}\nscenario:\n{}{}\n", *lost,
                                             describe(s),
                                             seen_text(seen.output)));
          }
        }
        if (auto breach = judge(s, expectation, seen)) {
          throw PropertyBreach(*breach);
        }
      });
}

// ---------------------------------------------------------------------------
// Kills at chosen system-call points.

// What the model allows of the sentinel at the end, over every outcome.
bool sentinel_allowed(const Expectation& expectation,
                      const std::optional<std::string>& before,
                      const std::optional<std::string>& after) {
  // One outcome that permits the end state is enough, and with no outcomes nothing is permitted.
  // "Unchanged" compares the raw bytes, or absence with absence, so a record rewritten with the
  // same version but other spacing does not count as unchanged; it passes only through one of the
  // kinds that accept a record.
  return std::ranges::any_of(expectation.outcomes, [&](const Outcome& o) {
    const bool unchanged = after == before;
    switch (o.sentinel.kind) {
      case SentinelAfter::Kind::unchanged:
        return unchanged;
      case SentinelAfter::Kind::record_of:
        return records(after, o.sentinel.version);
      case SentinelAfter::Kind::unchanged_or_record_of:
        return unchanged || records(after, o.sentinel.version);
      case SentinelAfter::Kind::unchanged_or_any_record:
        return unchanged || recorded_version(after).has_value();
    }
    // Reached only by a kind outside the four above, which then permits nothing.
    return false;
  });
}

// The changes a killed run and the run after it may leave in the data
// home: the sentinel, the spools of the perches that may receive one,
// .more-done, and empty files or folders at its top (a lock).
// A file the killed run left at the top of the home (its temporary) may
// stay: the contract asks a later run to settle the news, not to clear
// another run's files, and a yeb may not know the names another one picks.
bool settled_change(const std::set<std::string>& spool_perches,
                    const std::set<std::string>& left_by_kill,
                    const std::string& path, const yeb_home::Entry* after) {
  // Returns true for a change that is permitted. Paths are relative to the home and judged by
  // their number of components: "yebery/test-yeb/spool.db-wal" has three, its perch is "test-yeb",
  // and it passes if that perch may receive a spool.
  if (path == "last-seen-version.json") return true;
  const fs::path relative(path);
  const auto depth = std::distance(relative.begin(), relative.end());
  // At the top of the home, an entry that is gone passes, as does a name the killed run had left.
  // Any other entry must be empty, and a link is refused even then.
  if (depth == 1) {
    return after == nullptr || left_by_kill.contains(path) ||
           (after->bytes.empty() && after->kind != yeb_home::Entry::Kind::link);
  }
  // Depth two is refused here as well, so a change to a perch folder itself, such as
  // "yebery/test-yeb" appearing, is reported even if that perch may receive news.
  if (depth != 3 || relative.begin()->string() != "yebery") return false;
  const std::string perch = std::next(relative.begin())->string();
  const std::string name = relative.filename().string();
  return spool_perches.contains(perch) &&
         (name == "spool.db" || name.starts_with("spool.db-") ||
          name == ".more-done");
}

// Sums over all perches of the scenario, whichever session they belong to, so a second
// announcement shows up even when it went to another perch. Callers use the difference between two
// counts, because a drawn home may already hold such rows.
std::int64_t version_change_rows(const Scenario& s, const fs::path& home) {
  std::int64_t rows = 0;
  for (const Perch& perch : s.perches) {
    rows += yeb_home::count_version_change_rows(home, perch.id);
  }
  return rows;
}

// strace shows a path either as a quoted argument, as in openat(AT_FDCWD,
// "/h/last-seen-version.json"), or in angle brackets after a descriptor, as in
// write(5</h/last-seen-version.json>). Requiring the closing character right after the name keeps
// out longer names such as "last-seen-version.json.tmp".
bool on_sentinel(const std::string& line) {
  return line.find("/last-seen-version.json\"") != std::string::npos ||
         line.find("/last-seen-version.json>") != std::string::npos;
}

// Both ends are included: inRange leaves out its upper end, hence the added one, so draw_in(0, 4)
// gives 0 to 4. RapidCheck narrows inRange while the test size is small; fixing the size at 100
// opens the full range from the first case on.
int draw_in(std::size_t from, std::size_t to) {
  return *rc::gen::resize(
      100, rc::gen::inRange(static_cast<int>(from), static_cast<int>(to) + 1));
}

// The points a scenario kills at, each in a run of its own: two where the
// object written changes (wherever a yeb puts its lock, staging files,
// receipts, transactions and record in the sequence, the gap between two
// of its writes to different files is one of these), and one at a call on
// the sentinel itself (where a record written in place is torn) or
// anywhere in the sequence (inside one object's writes).
std::vector<std::size_t> draw_points(const std::vector<TracedCall>& calls,
                                     std::vector<std::string>& labels) {
  // The calls must not be empty, since calls.size() - 1 would wrap; run() returns before this when
  // they are. A drawn change is erased from the list, so the second draw cannot pick it again, and
  // a sequence with a single change yields just one such point.
  std::vector<std::size_t> changes = object_changes(calls);
  std::vector<std::size_t> points;
  for (int i = 0; i < 2 && !changes.empty(); ++i) {
    const auto at = static_cast<std::size_t>(draw_in(0, changes.size() - 1));
    points.push_back(changes[at]);
    changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(at));
    labels.emplace_back("kill drawn where the file written changes");
  }
  // On the sentinel, the calls that go on writing what the call before
  // them wrote (a record half written in place), else any call on it.
  const std::vector<std::size_t> all_changes = object_changes(calls);
  std::vector<std::size_t> on_record;
  std::vector<std::size_t> inside_record;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!on_sentinel(calls[i].line)) continue;
    on_record.push_back(i);
    // Suppose calls 5, 6 and 7 are an open, a write and an fsync on the sentinel, and 5 is where
    // the object changes. Then on_record is 5, 6, 7 and inside_record is 6 alone, so 6 is the only
    // candidate. If nothing qualifies as inside, all calls on the sentinel stay candidates.
    const bool sync = calls[i].name == "fsync" || calls[i].name == "fdatasync";
    if (i > 0 && !sync && std::ranges::count(all_changes, i) == 0)
      inside_record.push_back(i);
  }
  if (!inside_record.empty()) on_record = inside_record;
  if (*rc::gen::arbitrary<bool>() && !on_record.empty()) {
    labels.emplace_back("kill drawn at a call on the sentinel");
    points.push_back(
        on_record[static_cast<std::size_t>(draw_in(0, on_record.size() - 1))]);
  } else {
    labels.emplace_back("kill drawn anywhere in the write sequence");
    points.push_back(static_cast<std::size_t>(draw_in(0, calls.size() - 1)));
  }
  // The third point may coincide with one of the first two. unique removes only neighbours that
  // are equal, so the sort has to come first: 7, 3, 7 becomes 3, 7, 7 and then 3, 7. One to three
  // points remain, in ascending order.
  std::ranges::sort(points);
  const auto repeated = std::ranges::unique(points);
  points.erase(repeated.begin(), repeated.end());
  return points;
}

// Who runs next after a kill: the same session twice, or another
// session's idle run first (its perch may receive the news, but the
// upgrade is still announced once over all of them) and then this one,
// or a version-remind (back to the old version, or to the running one)
// and then this session's idle run.
enum class LaterRuns {
  same_session_twice,
  other_session_first,
  remind_then_idle
};

// The scenario as another session's idle run sees it, when the data home
// has a perch of another session.
std::optional<Scenario> from_other_session(const TimeScenario& drawn) {
  // Only an idle run carries a session payload worth swapping, so a version-remind scenario gives
  // nothing. The copy keeps everything but the payload, perches included, which lets rows be
  // counted over the same perches for both scenarios.
  const Scenario& s = drawn.scenario;
  if (s.command.kind != YebCommand::Kind::hook_idle ||
      drawn.other_sessions.empty())
    return std::nullopt;
  Scenario other = s;
  other.payload = {"session of another perch",
                   session_payload(drawn.other_sessions.front())};
  return other;
}

std::string shortened(const std::string& line) {
  constexpr std::size_t kMost = 160;
  return line.size() <= kMost ? line : line.substr(0, kMost) + "...";
}

// A spool an agent could be writing to: a database SQLite reads.
bool usable_database(const fs::path& spool) {
  // Asked before a SpoolLock is taken, because the lock fails the case when it cannot be had and
  // would create a database where none is. symlink_status looks at the link itself, so a link to a
  // good database is refused, as is an empty file, which SQLite would otherwise read as an empty
  // database.
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(spool, error)) ||
      fs::file_size(spool, error) == 0)
    return false;
  std::optional<yeb_home::Database> db =
      yeb_home::Database::try_open(spool, SQLITE_OPEN_READONLY);
  if (!db) return false;
  // Opening alone proves little, since SQLite reads the file only when a statement needs it.
  // Counting the rows of sqlite_master makes it read the header and the schema, so a file that is
  // not a database fails here.
  std::optional<yeb_home::Statement> tables =
      db->try_prepare("SELECT count(*) FROM sqlite_master");
  return tables && tables->try_step() == SQLITE_ROW;
}

// Carries one drawn scenario through its kills. The undisturbed run is traced first to learn the
// write calls, then each chosen call gets a fresh home, a run killed there and two later runs that
// must settle it. It keeps a reference to the drawn scenario, which must outlive it.
class KillTry {
 public:
  KillTry(const TimeScenario& drawn, fs::path strace)
      : drawn_(drawn),
        s_(drawn.scenario),
        expectation_(expect(s_)),
        other_(from_other_session(drawn)),
        strace_(std::move(strace)),
        scratch_(kScratchPrefix) {}

  void run(std::vector<std::string>& labels) {
    // The trace comes before all draws because the points are indexes into it. The plans, the
    // reminded versions and the holds are then drawn for all points before the first kill, so how
    // one killed run turns out does not alter what is drawn for the next.
    const std::vector<TracedCall> calls = trace_undisturbed();
    if (calls.empty()) {
      labels.emplace_back("no write call to kill at");
      tag(labels);
      return;
    }
    const std::vector<std::size_t> points = draw_points(calls, labels);
    std::vector<LaterRuns> plans;
    std::vector<std::string> reminded;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // With another session at hand an idle scenario gets that session first half the time, a
      // reminder a quarter and two plain runs a quarter. Without one it is half and half between
      // the last two. A version-remind scenario keeps to two plain runs.
      plans.push_back(other_ && *rc::gen::arbitrary<bool>()
                          ? LaterRuns::other_session_first
                          : LaterRuns::same_session_twice);
      reminded.push_back(drawn_.new_version);
      if (plans.back() == LaterRuns::same_session_twice &&
          s_.command.kind == YebCommand::Kind::hook_idle &&
          *rc::gen::arbitrary<bool>()) {
        plans.back() = LaterRuns::remind_then_idle;
        // Going back to the old version is drawn only for an announcing scenario that has one,
        // where it gives the idle run after the reminder an upgrade to announce again. Otherwise
        // the reminder names the running version.
        if (drawn_.kind == TimeScenario::Kind::announcing &&
            drawn_.old_version && *rc::gen::arbitrary<bool>()) {
          reminded.back() = *drawn_.old_version;
        }
      }
    }
    // Half the time the agent is writing to its spool as the next run
    // starts, for a while well below the wait every spool reader keeps.
    std::vector<std::chrono::milliseconds> holds;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Zero stands for no hold and is tested as such before a lock is taken. A real hold lasts
      // between 150 and 600 ms.
      holds.emplace_back(*rc::gen::arbitrary<bool>() ? draw_in(150, 600) : 0);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::size_t index = points[i];
      // The fields for the current point are set before kill_then_settle, because it and the
      // helpers below it read them rather than take them as arguments. The text counts from one:
      // index 0 of 12 calls reads "call 1 of 12".
      point_ = calls[index];
      plan_ = plans[i];
      reminded_ = reminded[i];
      hold_ = holds[i];
      point_text_ = fmt::format(
          "call {} of {} in the write sequence, {} #{} of process {}: {}\n"
          "later runs: {}",
          index + 1, calls.size(), point_.name, point_.nth, point_.process + 1,
          shortened(point_.line),
          plan_ == LaterRuns::other_session_first
              ? "an idle run of another session, then one of this session"
              : (plan_ == LaterRuns::remind_then_idle
                     ? fmt::format("version-remind {}, then an idle run",
                                   reminded_)
                     : "two runs of this session"));
      // The last call is tested first, so in a sequence of one call the kill is labelled as the
      // last, not the first.
      labels.push_back(index + 1 == calls.size()
                           ? "kill at the last write call"
                           : (index == 0 ? "kill at the first write call"
                                         : "kill at a middle write call"));
      kill_then_settle(labels);
    }
    tag(labels);
  }

 private:
  // Every run gets a TMPDIR of its own, as hosts start them: nothing a run
  // keeps there is seen by the run after it.
  fs::path own_tmpdir() {
    // The counter goes up before it is used, so the traced run gets tmp-1. The number is unique
    // within this object, and it also numbers the traces of the held runs.
    fs::path tmp = scratch_.path() / fmt::format("tmp-{}", ++runs_);
    fs::create_directories(tmp);
    return tmp;
  }

  std::vector<TracedCall> trace_undisturbed() {
    // The home is thrown away once the trace is read, so the kills start from a new layout and not
    // from what this run has settled. A call found here is recognised in a later run by its name,
    // its count and its process, not by its path.
    const testkit::ScratchFolder home(kScratchPrefix);
    const testkit::ScratchFolder elsewhere(kScratchPrefix);
    lay_out_scenario(s_, home.path(), elsewhere.path());
    const fs::path trace = scratch_.path() / "undisturbed.trace";
    const fs::path tmp = own_tmpdir();
    testkit::Command run =
        under_strace(strace_, trace_options(trace),
                     scenario_command(s_, home.path(), elsewhere.path()));
    run.set_env("TMPDIR", tmp.string());
    capture_bounded(run, run_text(" (traced)"), [&] { return context(); });
    return traced_write_calls(trace, {home.path(), tmp});
  }

  void kill_then_settle(std::vector<std::string>& labels) {
    const testkit::ScratchFolder home(kScratchPrefix);
    const testkit::ScratchFolder elsewhere(kScratchPrefix);
    lay_out_scenario(s_, home.path(), elsewhere.path());
    // The rules, the snapshot and the row count are all taken between laying out the home and
    // starting the run. They are the "before" that every later check measures against; taken after
    // the kill, they would accept whatever the killed run had done.
    MomentRules rules =
        moment_rules(s_, expectation_, home.path(), record_versions(drawn_));
    const yeb_home::Snapshot before = yeb_home::snapshot(home.path());
    const std::int64_t rows_before = version_change_rows(s_, home.path());

    // A trace of its own: the watcher must never read another run's,
    // whose processes are gone and whose numbers another may have now.
    const fs::path trace =
        scratch_.path() / fmt::format("held-{}.trace", runs_ + 1);
    std::vector<std::string> options = trace_options(trace);
    for (std::string& option : hold_options(point_)) {
      options.push_back(std::move(option));
    }
    testkit::Command held = under_strace(
        strace_, options, scenario_command(s_, home.path(), elsewhere.path()));
    held.set_env("TMPDIR", own_tmpdir().string());
    const KilledRun killed = run_killed_at(
        held, point_, trace, run_text(" (held)"), [&] { return context(); });
    std::string seen = "the killed run: " + seen_text(killed.output) + "\n";
    std::set<std::string> left_by_kill;
    // Only names that were not there before the run are remembered. They excuse files at the top
    // of the home in the final check; a file that a later run adds there gets no such excuse
    // unless it is empty.
    for (const std::string& name : folder_entries(home.path())) {
      if (!before.contains(name)) left_by_kill.insert(name);
    }
    if (!killed.killed_at_point && !killed.killed_elsewhere) {
      // Not reached this time (a yeb whose calls vary): then an ordinary
      // run, held to the same end.
      labels.emplace_back("point not reached: the run ended by itself");
    } else {
      if (killed.killed_elsewhere) {
        seen +=
            "(killed at another process's call of the point's name: "
            "its processes started in another order)\n";
      }
      labels.emplace_back(killed.killed_at_point
                              ? "kill held at its point"
                              : "killed at another process's held call");
      // The home must satisfy the moment rules even in the instant after the kill, before any
      // later run has had a chance to repair it. This is checked only for a run that was really
      // killed.
      if (auto broken = moment_breach(rules, home.path())) {
        breach_seen(*broken, "right after the kill", seen);
      }
      // Two independent facts give the four labels: whether a row was added and whether the
      // sentinel's bytes changed. A row present with the sentinel as before is the state in which
      // a careless later run would announce a second time.
      const std::int64_t rows = version_change_rows(s_, home.path());
      const bool moved = sentinel_bytes(home.path()) != rules.sentinel_before;
      labels.emplace_back(
          rows > rows_before
              ? (moved ? "killed with the row queued and the record written"
                       : "killed with the row queued, the record not yet")
              : (moved ? "killed with the record written, no row"
                       : "killed before the row and the record"));
    }

    // A copy, because the plan with another session widens it for this kill only, while the
    // expectation is shared by all points. The list below it points at scenarios held by this
    // object or by the drawn one, so the pointers stay good until the judgement.
    std::set<std::string> spool_perches = expectation_.spool_perches;
    std::vector<std::pair<const Scenario*, testkit::CapturedOutput>> later;
    // The spool the killed run queued in, held as its agent holds it in a
    // write transaction: whoever settles the kill must wait for it, as
    // every reader of the spool does, not take "busy" for an answer.
    const fs::path own_spool = yeb_home::spool_path(home.path(), kSelfPerch);
    // Stays in scope to the end of this method, so it is the lock's own bound that frees the
    // spool, not the scope. With a hold of 300 ms a later run that waits for the spool gets
    // through once that time is up.
    std::optional<SpoolLock> agent_writing;
    if (hold_.count() > 0 && usable_database(own_spool)) {
      agent_writing.emplace(own_spool, hold_);
      labels.emplace_back("the agent held its spool as the next run started");
      seen += fmt::format(
          "the agent held {}'s spool for {} ms as the next "
          "run started\n",
          kSelfPerch, hold_.count());
    }
    // This plan has its own judgement and returns early. judge_settled measures from the sentinel
    // the scenario started with, and the reminder has replaced that record on purpose.
    if (plan_ == LaterRuns::remind_then_idle) {
      labels.emplace_back(reminded_ == drawn_.new_version
                              ? "later version-remind of the running version"
                              : "later version-remind back to the old version");
      remind_then_idle(home, elsewhere, before, left_by_kill, spool_perches,
                       rows_before, seen);
      return;
    }
    if (plan_ == LaterRuns::other_session_first) {
      labels.emplace_back("later run from another session");
      // The other session may bring the news to perches of its own. Those that receive it in an
      // announcing outcome join the receivers, and its spools join the permitted ones. This has to
      // happen before judge_settled applies the rules again.
      const Expectation other = expect(*other_);
      for (const Outcome& outcome : other.outcomes) {
        if (outcome.announce)
          rules.receivers.insert(outcome.perches.begin(),
                                 outcome.perches.end());
      }
      spool_perches.insert(other.spool_perches.begin(),
                           other.spool_perches.end());
      rules.spool_perches = spool_perches;
      later.emplace_back(&*other_, later_run(*other_, home, elsewhere, seen,
                                             "another session's run"));
    } else {
      labels.emplace_back("two later runs of the same session");
    }
    // Starts from the runs already made, so there are two later runs in either plan. After another
    // session's run i begins at 1, and that single run is called "the run after it".
    for (int i = static_cast<int>(later.size()); i < 2; ++i) {
      later.emplace_back(
          &s_, later_run(s_, home, elsewhere, seen,
                         i == 0 ? "the later run" : "the run after it"));
    }
    judge_settled(home.path(), before, left_by_kill, spool_perches, rows_before,
                  rules, later, seen);
  }

  testkit::CapturedOutput later_run(const Scenario& scenario,
                                    const testkit::ScratchFolder& home,
                                    const testkit::ScratchFolder& elsewhere,
                                    std::string& seen, std::string_view who) {
    // Runs the command plainly, without strace, and adds its output to the running account in
    // seen. Judging the exit status and the output is left to the caller.
    testkit::Command run =
        scenario_command(scenario, home.path(), elsewhere.path());
    run.set_env("TMPDIR", own_tmpdir().string());
    testkit::CapturedOutput output = capture_bounded(
        run, run_text(" (after the kill)"), [&] { return context(); });
    seen += fmt::format("{}: {}\n", who, seen_text(output));
    return output;
  }

  // A reminder settles what the kill left before it records, as every run
  // under the data home's lock does: the version it reports recorded is
  // the record, and the idle run after it announces from that version as
  // the model says, not from a staged record the reminder passed over.
  void remind_then_idle(const testkit::ScratchFolder& home,
                        const testkit::ScratchFolder& elsewhere,
                        const yeb_home::Snapshot& before,
                        const std::set<std::string>& left_by_kill,
                        const std::set<std::string>& spool_perches,
                        std::int64_t rows_before, std::string& seen) {
    // Only the command differs from the drawn scenario. The rows are counted before the reminder
    // starts, so that a row queued by the kill can be told from one queued by the reminder.
    Scenario remind = s_;
    remind.command = {YebCommand::Kind::version_remind, reminded_};
    const std::int64_t rows_killed = version_change_rows(s_, home.path());
    const testkit::CapturedOutput reminder =
        later_run(remind, home, elsewhere, seen, "the reminder");
    const std::optional<std::string> record = sentinel_bytes(home.path());
    seen += fmt::format("the sentinel after the reminder: {}\n",
                        record ? harness::quoted(*record) : "absent");
    if (!reminder.status.success()) {
      breach("exit-status", "every later run must exit 0", seen);
    }
    const std::optional<Semver> recorded = recorded_version(record);
    // Compares the version as text, so the record must spell it as it was passed to
    // version-remind. A sentinel that cannot be read as a record breaks the same rule.
    if (!recorded || recorded->text != reminded_) {
      breach("reminded-version",
             fmt::format("version-remind {} after a killed run must leave "
                         "{} recorded, whatever the kill left",
                         reminded_, reminded_),
             seen);
    }
    const std::int64_t rows_reminded = version_change_rows(s_, home.path());
    // With 2 rows at the start and 3 after the kill, the reminder must leave 3. A count of 4 after
    // the kill breaks the rule even if the reminder added nothing, since the killed run would have
    // queued the upgrade twice.
    if (rows_reminded != rows_killed || rows_killed - rows_before > 1) {
      breach(
          "announced-once",
          fmt::format("the killed run may queue the upgrade once and the "
                      "reminder never; {} row(s) after the kill, {} after "
                      "the reminder",
                      rows_killed - rows_before, rows_reminded - rows_before),
          seen);
    }
    // This copy only feeds the model: it tells expect that the sentinel now holds the bytes found
    // after the reminder. The run itself uses the drawn scenario, because that record is already
    // on disk in the home.
    Scenario idle = s_;
    idle.sentinel = {"the reminded record", record};
    const Expectation next = expect(idle);
    const testkit::CapturedOutput output =
        later_run(s_, home, elsewhere, seen, "the run after it");
    if (!output.status.success()) {
      breach("exit-status", "every later run must exit 0", seen);
    }
    if (!is_blank(output_text(output.stdout_bytes))) {
      breach("quiet-stdout", "hook-idle must print nothing on standard output",
             seen);
    }
    // The outcomes may disagree on whether to announce. If all of them do, exactly one row must be
    // added; if none does, no row may be; if some do, zero and one are both accepted. More than
    // one is refused in every case.
    const bool must_announce = std::ranges::all_of(
        next.outcomes, [](const Outcome& o) { return o.announce; });
    const bool may_announce = std::ranges::any_of(
        next.outcomes, [](const Outcome& o) { return o.announce; });
    const std::int64_t added =
        version_change_rows(s_, home.path()) - rows_reminded;
    if (added > 1 || (must_announce && added != 1) ||
        (!may_announce && added != 0)) {
      breach("reminded-version",
             fmt::format("the idle run after version-remind {} must queue "
                         "the upgrade from it {}; {} row(s) were",
                         reminded_, must_announce ? "once" : "never", added),
             seen);
    }
    const std::optional<std::string> sentinel = sentinel_bytes(home.path());
    // The starting point here is the reminded record, not the one the scenario was laid out with,
    // so "unchanged" means that the idle run left the reminder's record alone.
    if (!sentinel_allowed(next, record, sentinel)) {
      breach("sentinel-after",
             fmt::format("the sentinel must end as the model allows ({}); it "
                         "was {} and is {}",
                         next.outcomes.front().why,
                         record ? harness::quoted(*record) : "absent",
                         sentinel ? harness::quoted(*sentinel) : "absent"),
             seen);
    }
    hold_nothing_left_behind(home.path(), before, left_by_kill, spool_perches,
                             seen);
  }

  // Judges the killed run and its later runs together, since it does not matter which of them
  // queued the row or wrote the record. The baselines are those from before the kill.
  void judge_settled(
      const fs::path& home, const yeb_home::Snapshot& before,
      const std::set<std::string>& left_by_kill,
      const std::set<std::string>& spool_perches, std::int64_t rows_before,
      const MomentRules& rules,
      const std::vector<std::pair<const Scenario*, testkit::CapturedOutput>>&
          later,
      const std::string& seen) const {
    for (const auto& [scenario, output] : later) {
      if (!output.status.success()) {
        breach("exit-status", "every later run must exit 0", seen);
      }
      // Only idle runs are held to silence on standard output. The check looks at each run's own
      // scenario, because the list may mix two of them.
      if (scenario->command.kind == YebCommand::Kind::hook_idle &&
          !is_blank(output_text(output.stdout_bytes))) {
        breach("quiet-stdout",
               "hook-idle must print nothing on standard output", seen);
      }
    }
    const bool must_announce = std::ranges::all_of(
        expectation_.outcomes, [](const Outcome& o) { return o.announce; });
    const std::int64_t added = version_change_rows(s_, home) - rows_before;
    // If every outcome announces, one row in total is required: queued by the killed run and
    // skipped by the later ones, or the other way round. If not, no row may appear unless the
    // rules carry a block, and then the next check still caps the count at one.
    if (must_announce ? added != 1 : (added != 0 && !rules.block)) {
      breach("announced-once",
             fmt::format("over the killed run and the later one the upgrade "
                         "must be queued {}; {} version-change row(s) were",
                         must_announce ? "exactly once" : "never", added),
             seen);
    }
    if (added > 1) {
      breach("announced-once",
             fmt::format("the upgrade may be queued once; {} rows were", added),
             seen);
    }
    // The same check as right after the kill, now on the settled home. The rules may have been
    // widened by the other session's perches in between.
    if (auto broken = moment_breach(rules, home)) {
      breach_seen(*broken, "once the later runs had ended", seen);
    }
    const std::optional<std::string> sentinel = sentinel_bytes(home);
    if (!sentinel_allowed(expectation_, rules.sentinel_before, sentinel)) {
      breach("sentinel-after",
             fmt::format("the sentinel must end as the model allows ({}); it "
                         "was {} and is {}",
                         expectation_.outcomes.front().why,
                         rules.sentinel_before
                             ? harness::quoted(*rules.sentinel_before)
                             : "absent",
                         sentinel ? harness::quoted(*sentinel) : "absent"),
             seen);
    }
    hold_nothing_left_behind(home, before, left_by_kill, spool_perches, seen);
  }

  void hold_nothing_left_behind(const fs::path& home,
                                const yeb_home::Snapshot& before,
                                const std::set<std::string>& left_by_kill,
                                const std::set<std::string>& spool_perches,
                                const std::string& seen) const {
    // Compares the home with the snapshot from before the kill and keeps the changes that
    // settled_change does not permit. What the killed run left in a TMPDIR plays no part, since
    // those folders lie outside the home.
    const std::vector<std::string> left = forbidden_changes(
        before, yeb_home::snapshot(home),
        [&](const std::string& path, const yeb_home::Entry*,
            const yeb_home::Entry* after) {
          return settled_change(spool_perches, left_by_kill, path, after);
        });
    if (!left.empty()) {
      breach("nothing-left-behind",
             fmt::format("once a later run has settled the kill, the data "
                         "home holds only its own files; it also shows: {}",
                         fmt::join(left, ", ")),
             seen);
    }
  }

  // Names the run as every run of the suite is named, "yeb <command>
  // subprocess", so that a hang reads the same everywhere.
  std::string run_text(std::string_view which) const {
    return fmt::format("yeb {} subprocess{}",
                       s_.command.kind == YebCommand::Kind::hook_idle
                           ? "hook-idle"
                           : "version-remind",
                       which);
  }

  std::string context() const {
    // Handed to the bounded runs as a callback, so a run that fails to finish is reported with its
    // point and scenario. During the first trace no point has been chosen yet, and the empty text
    // marks that.
    return fmt::format(
        "kill point: {}\nscenario:\n{}",
        point_text_.empty() ? "(tracing the undisturbed run)" : point_text_,
        describe(s_));
  }

  [[noreturn]] void breach_seen(const std::string& first, std::string_view when,
                                const std::string& seen) const {
    throw PropertyBreach(
        fmt::format("{}\nseen {}\n{}\n{}", first, when, context(), seen));
  }

  [[noreturn]] void breach(std::string_view rule, const std::string& detail,
                           const std::string& seen) const {
    // Always says that the later runs had ended, so it fits only checks made after at least one of
    // them. The check made right after the kill calls breach_seen with its own wording.
    breach_seen(fmt::format("rule {} broken: {}", rule, detail),
                "once the later runs had ended", seen);
  }

  // Members are initialised in the order of declaration: the scenario reference reads the drawn
  // one, and the expectation reads the scenario reference. Moving them would make one read another
  // before it is set.
  const TimeScenario& drawn_;
  const Scenario& s_;
  const Expectation expectation_;
  const std::optional<Scenario> other_;
  fs::path strace_;
  testkit::ScratchFolder scratch_;
  int runs_ = 0;
  // From here on the fields describe the point being tried and are overwritten for the next one.
  TracedCall point_;
  LaterRuns plan_ = LaterRuns::same_session_twice;
  std::chrono::milliseconds hold_{0};
  std::string point_text_;
  //! version-remind's value with LaterRuns::remind_then_idle.
  std::string reminded_;
};

void property_runs_killed_at_write_calls_announce_once() {
  // Without strace there are no calls to find or hold, so the case reports that it was skipped and
  // returns without a failure.
  const std::optional<fs::path> strace = find_strace();
  if (!strace) {
    harness::out() << "property_runs_killed_at_write_calls_announce_once: "
                      "strace is missing; skipped\n";
    return;
  }
  static constexpr std::array<std::string_view, 8> kClasses{
      "announcing run",
      "version-remind run",
      "kill held at its point",
      "kill at a middle write call",
      "kill drawn where the file written changes",
      "killed with the row queued, the record not yet",
      "later run from another session",
      "later version-remind back to the old version"};
  check_property({.name = "property_runs_killed_at_write_calls_announce_once",
                  .ci_runs = 8,
                  .required_classes = kClasses,
                  .repeatable_runs = 16},
                 [&] {
                   std::vector<std::string> labels;
                   const TimeScenario drawn = draw_time_scenario(labels);
                   // Taken after the draw and kept until the try has ended, so the traced run, the
                   // killed runs and their later runs all go on under one hold of the lock.
                   auto lock = env_lock.take();
                   KillTry(drawn, *strace).run(labels);
                 });
}

// ---------------------------------------------------------------------------
// Temporary storage apart from the data home.

enum class TmpKind { other_file_system, unset, empty, missing, unwritable };

// In the order of TmpKind, whose value is used as the index: other_file_system is 0 and gives the
// first label. A new kind needs its label at the same position.
constexpr std::array<std::string_view, 5> kTmpLabels{
    "TMPDIR on another file system", "TMPDIR unset", "TMPDIR empty",
    "TMPDIR a missing folder", "TMPDIR an unwritable folder"};

std::string_view label_of(TmpKind kind) {
  return kTmpLabels[static_cast<std::size_t>(kind)];
}

// A scratch folder of this suite under `parent`, which lies elsewhere than
// the suite's own scratch folders; removed with everything in it.
class FolderUnder {
 public:
  explicit FolderUnder(const fs::path& parent) {
    std::string pattern =
        (parent / fmt::format("{}-XXXXXX", kScratchPrefix)).string();
    // mkdtemp replaces the six X characters in the buffer itself, so the path can be taken from
    // the pattern only after the call, and the buffer must be writable.
    if (::mkdtemp(pattern.data()) == nullptr) {
      harness::fail(fmt::format("cannot make a folder under {}: {}",
                                parent.string(), std::strerror(errno)));
    }
    path_ = pattern;
  }
  // Not copyable, because each copy would delete the same folder when it goes.
  FolderUnder(const FolderUnder&) = delete;
  FolderUnder& operator=(const FolderUnder&) = delete;
  ~FolderUnder() {
    // Errors are swallowed through the error code, since an exception must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const noexcept { return path_; }

 private:
  fs::path path_;
};

// stat follows links, so the answer is about the file system that the path finally leads to. A
// path that cannot be examined gives nothing, which the caller treats as "not usable" and not as
// "different".
std::optional<dev_t> device_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_dev;
}

// A writable folder on another file system than the suite's scratch
// folders (and so than every data home it lays out), if the machine has
// one.
std::optional<fs::path> other_file_system() {
  const testkit::ScratchFolder probe(kScratchPrefix);
  const std::optional<dev_t> home = device_of(probe.path());
  for (const char* candidate :
       {"/dev/shm", "/run/shm", "/run/user", "/tmp", "/var/tmp", "/run"}) {
    // The first candidate that exists, lies on another device than the probe folder and can be
    // written to by this user wins. "/tmp" is skipped where the scratch folders lie on the same
    // file system.
    const std::optional<dev_t> device = device_of(candidate);
    if (device && home && *device != *home && ::access(candidate, W_OK) == 0)
      return fs::path(candidate);
  }
  return std::nullopt;
}

// Whether this process can create a file in a folder of mode 0500 (root
// can), which would make "unwritable" a folder like any other.
bool can_write_read_only_folder() {
  const testkit::ScratchFolder probe(kScratchPrefix);
  const fs::path folder = probe.path() / "read-only";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path file = folder / "probe";
  // If open is refused it returns -1, and close(-1) fails as well, so the result is zero only when
  // the file was really created. That settles the question and closes the descriptor in one
  // expression.
  const bool wrote =
      ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)) == 0;
  std::error_code error;
  fs::remove(file, error);
  // Gives the folder its full permissions back so that the probe folder can be cleared away,
  // whether or not the file was made.
  fs::permissions(folder, fs::perms::owner_all, error);
  return wrote;
}

// Two runs a host starts at once on one data home, each with a TMPDIR of
// its own (the second on another file system when the machine has one):
// what a run keeps in its TMPDIR the other never sees, so it cannot be
// what makes them announce once between them.
void runs_beside_each_other(const TimeScenario& drawn,
                            const std::optional<fs::path>& other) {
  const Scenario& s = drawn.scenario;
  const Expectation expectation = expect(s);
  const testkit::ScratchFolder home(kScratchPrefix);
  const testkit::ScratchFolder elsewhere(kScratchPrefix);
  const testkit::ScratchFolder scratch(kScratchPrefix);
  lay_out_scenario(s, home.path(), elsewhere.path());
  const MomentRules rules =
      moment_rules(s, expectation, home.path(), record_versions(drawn));
  const std::int64_t rows_before = version_change_rows(s, home.path());
  // Owns the folder on the other file system until both runs have been judged. Without such a file
  // system both folders lie side by side in the scratch folder, still distinct from each other.
  std::optional<FolderUnder> apart;
  if (other) apart.emplace(*other);
  const std::array<fs::path, 2> tmpdirs{
      scratch.path() / "tmp-first",
      apart ? apart->path() : scratch.path() / "tmp-second"};
  for (const fs::path& tmpdir : tmpdirs) fs::create_directories(tmpdir);
  const auto context = [&] {
    return fmt::format("two runs at once, TMPDIR {} and {}\nscenario:\n{}",
                       tmpdirs[0].string(), tmpdirs[1].string(), describe(s));
  };
  // Each thread writes only to the slot of its own index, so the arrays need no lock.
  std::array<std::optional<testkit::CapturedOutput>, 2> outputs;
  std::array<std::exception_ptr, 2> errors;
  {
    // The inner block ends before anything is read: the jthread destructors join both runs there,
    // so the slots are filled once the block is left.
    std::vector<std::jthread> runs;
    for (std::size_t i = 0; i < 2; ++i) {
      runs.emplace_back([&, i] {
        try {
          testkit::Command run =
              scenario_command(s, home.path(), elsewhere.path());
          run.set_env("TMPDIR", tmpdirs[i].string());
          outputs[i] = capture_bounded(
              run,
              fmt::format("yeb {} subprocess (beside another)",
                          s.command.kind == YebCommand::Kind::hook_idle
                              ? "hook-idle"
                              : "version-remind"),
              context);
        } catch (...) {
          // An exception leaving a thread's function would end the whole program. It is stored and
          // thrown again on the calling thread after both runs have been joined.
          errors[i] = std::current_exception();
        }
      });
    }
  }
  // Has to come before the outputs are used, because the slot of a run that threw is still empty.
  // If both threw, the first one's exception is the one reported.
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  std::string seen;
  for (const auto& output : outputs) seen += seen_text(*output) + "\n";
  const auto breach = [&](std::string_view rule, const std::string& detail) {
    throw PropertyBreach(fmt::format("rule {} broken: {}\n{}\n{}", rule, detail,
                                     context(), seen));
  };
  for (const auto& output : outputs) {
    if (!output->status.success())
      breach("exit-status", "each run must exit 0");
    if (s.command.kind == YebCommand::Kind::hook_idle &&
        !is_blank(output_text(output->stdout_bytes))) {
      breach("quiet-stdout", "hook-idle must print nothing on standard output");
    }
  }
  const std::int64_t added = version_change_rows(s, home.path()) - rows_before;
  // A required announcement must add exactly one row over both runs, so two runs that each queue
  // it give 2 and fail. Otherwise the limit is zero, or one if the rules carry a block.
  if (rules.must_announce ? added != 1 : added > (rules.block ? 1 : 0)) {
    breach("announced-once",
           fmt::format("two runs at once must queue the upgrade {}; {} "
                       "version-change row(s) were",
                       rules.must_announce ? "exactly once between them"
                                           : "at most once",
                       added));
  }
  if (auto broken = moment_breach(rules, home.path())) {
    throw PropertyBreach(fmt::format("{}\nonce both runs had ended\n{}\n{}",
                                     *broken, context(), seen));
  }
  const std::optional<std::string> sentinel = sentinel_bytes(home.path());
  if (!sentinel_allowed(expectation, rules.sentinel_before, sentinel)) {
    breach("sentinel-after",
           fmt::format("the sentinel must end as the model allows ({}); it is "
                       "{}",
                       expectation.outcomes.front().why,
                       sentinel ? harness::quoted(*sentinel) : "absent"));
  }
}

void property_temporary_storage_apart_still_announces_once() {
  // Both probes run once, ahead of the cases, because the required classes depend on them: a kind
  // this machine cannot produce must not be demanded, or the property could never be satisfied
  // here.
  const std::optional<fs::path> other = other_file_system();
  const bool unwritable_reachable = !can_write_read_only_folder();
  std::vector<std::string_view> required{
      "announcing run", "TMPDIR unset", "TMPDIR empty",
      "TMPDIR a missing folder", "two runs at once, each its own TMPDIR"};
  const std::string_view name =
      "property_temporary_storage_apart_still_announces_once";
  if (other) {
    required.push_back(label_of(TmpKind::other_file_system));
  } else {
    harness::out() << name
                   << ": TMPDIR on another file system: not reachable on this "
                      "machine (no writable folder on another file system)\n";
  }
  if (unwritable_reachable) {
    required.push_back(label_of(TmpKind::unwritable));
  } else {
    harness::out() << name
                   << ": TMPDIR an unwritable folder: not reachable on this "
                      "machine (this user writes into a folder of mode "
                      "0500)\n";
  }
  check_property(
      {.name = name, .ci_runs = 16, .required_classes = required}, [&] {
        std::vector<std::string> labels;
        const TimeScenario drawn = draw_time_scenario(labels);
        // One case in four takes the pair of runs and returns, as that path has its own judgement.
        // The others go on to a single run with one kind of TMPDIR.
        if (*rc::gen::weightedElement<bool>({{1, true}, {3, false}})) {
          labels.emplace_back("two runs at once, each its own TMPDIR");
          tag(labels);
          auto lock = env_lock.take();
          runs_beside_each_other(drawn, other);
          return;
        }
        // The list holds only kinds this machine can produce. That is what lets the switch below
        // dereference the other file system without testing it again.
        std::vector<TmpKind> kinds{TmpKind::unset, TmpKind::empty,
                                   TmpKind::missing};
        if (other) kinds.push_back(TmpKind::other_file_system);
        if (unwritable_reachable) kinds.push_back(TmpKind::unwritable);
        const TmpKind kind = *rc::gen::elementOf(kinds);
        labels.emplace_back(label_of(kind));
        tag(labels);
        const testkit::ScratchFolder scratch(kScratchPrefix);
        std::optional<FolderUnder> apart;
        // No value means that the variable is removed, while an empty string means that it is set
        // to nothing. The two are separate kinds and must not be merged.
        std::optional<std::string> tmpdir;
        switch (kind) {
          case TmpKind::other_file_system:
            apart.emplace(*other);
            tmpdir = apart->path().string();
            break;
          case TmpKind::unset:
            break;
          case TmpKind::empty:
            tmpdir = "";
            break;
          case TmpKind::missing:
            // The folder is named but never created, so the variable points at nothing.
            tmpdir = (scratch.path() / "missing").string();
            break;
          case TmpKind::unwritable: {
            const fs::path folder = scratch.path() / "read-only";
            fs::create_directory(folder);
            fs::permissions(folder,
                            fs::perms::owner_read | fs::perms::owner_exec);
            tmpdir = folder.string();
            break;
          }
        }
        RunAround around;
        // Removing the variable is needed and not merely leaving it alone, because the run could
        // otherwise inherit the TMPDIR of the suite's own environment.
        around.adjust = [&](testkit::Command& run) {
          if (tmpdir) {
            run.set_env("TMPDIR", *tmpdir);
          } else {
            run.remove_env("TMPDIR");
          }
        };
        const Scenario& s = drawn.scenario;
        const Observation seen = run_scenario(s, around);
        // Restored before the judgement, which may throw, so that the scratch folder can be
        // cleared on either way out.
        if (kind == TmpKind::unwritable) {
          std::error_code error;
          fs::permissions(scratch.path() / "read-only", fs::perms::owner_all,
                          error);
        }
        if (auto breach = judge(s, expect(s), seen)) {
          throw PropertyBreach(fmt::format(
              "{}\n(TMPDIR: {})", *breach,
              tmpdir ? harness::quoted(*tmpdir) : std::string("unset")));
        }
      });
}

constexpr std::array kCases{
    harness::make_case<&property_observers_see_whole_files_during_runs>(
        "property_observers_see_whole_files_during_runs")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_runs_killed_at_write_calls_announce_once>(
        "property_runs_killed_at_write_calls_announce_once")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_temporary_storage_apart_still_announces_once>(
        "property_temporary_storage_apart_still_announces_once")
        .of_kind(harness::CaseKind::integration),
};
// Holds the table to the order of its names at compile time, so a new case has to be inserted at
// its place and not simply added at the end.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

const std::span<const harness::CaseDescriptor> kTimeCases{kCases};

}  // namespace version_changelog::contract
