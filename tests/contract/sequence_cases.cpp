// File: tests/contract/sequence_cases.cpp
//
// Sequences of yeb runs on one data home, hook-idle and version-remind
// interleaved. The sequence's state is the version the home has recorded as
// announced (the sentinel's, or the version a killed run delivered before it
// could rewrite the sentinel), and the perches whose spools are unusable;
// each step is a scenario of that home, the model's expectation for it
// decides the step, and the outcome it names is applied to the state. Each
// step's runs are judged on the spot: every upgrade past the recorded
// version announced exactly once, to the perch of the run; a run that could
// not queue keeps the news; the sentinel always a whole record the sequence
// wrote; after every run that ended by itself, nothing left behind in the
// data home.

#include "sequence_cases.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contract_runs.hpp"
#include "harness/case.hpp"
#include "harness/output.hpp"
#include "harness/text.hpp"
#include "judge.hpp"
#include "model/contract_model.hpp"
#include "model/semver.hpp"
#include "property_runner.hpp"
#include "sandbox.hpp"
#include "scenario_run.hpp"
#include "testkit/file_text.hpp"
#include "testkit/scratch_folder.hpp"
#include "yeb_command.hpp"
#include "yeb_home/home.hpp"
#include "yeb_home/read_back.hpp"
#include "yeb_home/spool.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// Versions a rolling upgrade passes through, oldest first.
constexpr std::array<std::string_view, 7> kVersions{
    "1.9.0", "1.10.9", "1.10.10", "1.10.11", "1.11.0-rc.1", "1.11.0", "2.0.0"};
// Perch indices run from 0 to 2. A burst takes its perches modulo this number, so a burst of four
// or five runs sends more than one run to the same perch.
constexpr int kPerches = 3;

// run_sequence uses an enumerator's numeric value as the index into its array of step labels.
// Adding or moving a kind therefore means changing that array in the same order, as well as both
// switches.
enum class StepKind {
  idle,
  remind,
  remind_rejected,
  spool_folder,
  spool_garbage,
  spool_back,
  burst,
  kill
};

struct Step {
  StepKind kind = StepKind::idle;
  int perch = 0;
  int version = 0;
  //! burst: how many runs; kill: milliseconds before SIGKILL.
  int amount = 0;
  //! remind: the value's form (see remind_value, rejected_value).
  int form = 0;
};

// The same text names the perch in the laid-out home, its folder under yebery/ in allowed_entry,
// and its folder in the stash.
std::string perch_id(int perch) { return fmt::format("agent-{}", perch); }
// The constructor writes this session into the perch and idle_command sends it in the payload.
// Both must come from here, because the session is the only thing in a run's input that tells the
// perches apart.
std::string session_of(int perch) { return fmt::format("session-{}", perch); }

// version-remind's value: the version, now and then with build metadata.
std::optional<std::string> remind_value(const Step& step) {
  const std::string version(kVersions[static_cast<std::size_t>(step.version)]);
  if (step.form % 3 == 0)
    return fmt::format("{}+build.{}", version, step.amount);
  return version;
}

// A value users type that is no version (or none at all).
std::optional<std::string> rejected_value(const Step& step) {
  const std::string version(kVersions[static_cast<std::size_t>(step.version)]);
  switch (step.form % 5) {
    case 0:
      return "v" + version;
    case 1:
      return version + ".";
    case 2:
      return "0" + version;
    case 3:
      return version.substr(0, version.find('.', version.find('.') + 1));
    default:
      return std::nullopt;
  }
}

std::string step_text(const Step& step) {
  const std::string_view version =
      kVersions[static_cast<std::size_t>(step.version)];
  switch (step.kind) {
    case StepKind::idle:
      return fmt::format("hook-idle at {} for {}", version,
                         perch_id(step.perch));
    case StepKind::remind:
      return fmt::format("version-remind {}", *remind_value(step));
    case StepKind::remind_rejected: {
      const std::optional<std::string> value = rejected_value(step);
      return value ? fmt::format("version-remind {} (no version)",
                                 harness::quoted(*value))
                   : "version-remind without an argument";
    }
    case StepKind::spool_folder:
      return fmt::format("spool of {} replaced by a folder",
                         perch_id(step.perch));
    case StepKind::spool_garbage:
      return fmt::format("spool of {} replaced by a file that is no database",
                         perch_id(step.perch));
    case StepKind::spool_back:
      return fmt::format("spool of {} usable again", perch_id(step.perch));
    case StepKind::burst:
      return fmt::format(
          "{} hook-idle runs at {} released together, from {} on", step.amount,
          version, perch_id(step.perch));
    case StepKind::kill:
      return fmt::format("hook-idle at {} for {}, killed after {} ms", version,
                         perch_id(step.perch), step.amount);
  }
  return "?";
}

rc::Gen<Step> step_gen(bool concurrent) {
  const auto kind =
      concurrent
          ? rc::gen::weightedElement<StepKind>({{40, StepKind::idle},
                                                {25, StepKind::burst},
                                                {25, StepKind::kill},
                                                {5, StepKind::remind},
                                                {5, StepKind::spool_folder},
                                                {5, StepKind::spool_back}})
          : rc::gen::weightedElement<StepKind>({{55, StepKind::idle},
                                                {8, StepKind::remind},
                                                {6, StepKind::remind_rejected},
                                                {8, StepKind::spool_folder},
                                                {7, StepKind::spool_garbage},
                                                {16, StepKind::spool_back}});
  return rc::gen::map(
      rc::gen::tuple(
          kind, rc::gen::resize(100, rc::gen::inRange(0, kPerches)),
          rc::gen::resize(
              100, rc::gen::inRange(0, static_cast<int>(kVersions.size()))),
          rc::gen::resize(100, rc::gen::inRange(1, 16)),
          rc::gen::resize(100, rc::gen::inRange(0, 15))),
      [](const std::tuple<StepKind, int, int, int, int>& t) {
        Step step{std::get<0>(t), std::get<1>(t), std::get<2>(t),
                  std::get<3>(t), std::get<4>(t)};
        if (step.kind == StepKind::burst) step.amount = 2 + step.amount % 4;
        return step;
      });
}

// ---------------------------------------------------------------------------
// The sequence's state, and the model's expectation of one run applied to it.

struct State {
  //! The version announced last (or recorded by a first install, a
  //! downgrade, a reminder); nothing while the home holds no record.
  std::optional<std::string> recorded;
  //! A killed run queued its block but may not have rewritten the sentinel:
  //! the sentinel may still hold this older record until a run settles it.
  std::optional<std::string> unsettled;
  // Perch indices whose spool block_spool has moved away. Only block_spool and unblock_spool
  // change the set, each together with the files on disk, so the model and the home agree on it
  // between steps.
  std::set<int> unusable;
  //! Every version the sentinel may hold: the first record and every
  //! version a run or a reminder of the sequence stood for.
  std::set<std::string> written;
};

//! What the model allows of one run of a step: its one outcome, under the
//! rule names the sequence reports.
struct RunWant {
  bool announce = false;
  BlockSpec block{};
  std::string why{};
  std::string rule{};
  SentinelAfter sentinel{};
};

// The sequence reports an upgrade announced twice, or one not announced, as
// one rule: the news owed is announced exactly once.
std::string sequence_rule(const std::string& model_rule) {
  if (model_rule == "one-announcement" || model_rule == "equal-version") {
    return "announced-once";
  }
  return model_rule;
}

// The sequence's data home as a scenario: every perch readable and ready,
// each of its own session, and a changelog of every version, newest first.
Scenario sequence_home(const std::optional<std::string>& first_bytes) {
  Scenario home;
  home.sentinel = {"as the sequence began", first_bytes};
  home.elsewhere_changelog.kind = Changelog::Kind::absent;
  int day = 10 + static_cast<int>(kVersions.size());
  for (auto it = kVersions.rbegin(); it != kVersions.rend(); ++it, --day) {
    home.changelog.entries.push_back({.form = HeadingForm::bracket_dated,
                                      .version = std::string(*it),
                                      .date = fmt::format("2026-05-{:02}", day),
                                      .lines = {"- A change."}});
  }
  for (int i = 0; i < kPerches; ++i) {
    home.perches.push_back(
        {.id = perch_id(i),
         .label = "readable",
         .info = fmt::format(R"({{"yeb_id":"{}","session_id":"{}"}})",
                             perch_id(i), session_of(i))});
  }
  return home;
}

// `yeb` under timeout(1), which sends SIGKILL after `milliseconds`, with the
// environment and input `yeb` has.
testkit::Command killed_after(const testkit::Command& yeb, int milliseconds) {
  testkit::Command run("/usr/bin/timeout");
  run.arg("-s").arg("KILL").arg(fmt::format("{}.{:03}", 0, milliseconds));
  return behind(std::move(run), yeb);
}

// ---------------------------------------------------------------------------
// The sandbox of one sequence.

class Sequence {
 public:
  Sequence(std::optional<std::string> first_record,
           std::optional<std::string> first_bytes)
      : home_("yeb_contract"),
        stash_("yeb_contract"),
        first_bytes_(first_bytes),
        base_(sequence_home(first_bytes)) {
    lay_out_scenario(base_, home_.path(), home_.path());
    state_.recorded = first_record;
    if (first_record) state_.written.insert(*first_record);
    history_.push_back(fmt::format(
        "start: perches agent-0..agent-{} (sessions session-N), changelog of "
        "every version, sentinel {}",
        kPerches - 1, first_bytes ? harness::quoted(*first_bytes) : "absent"));
  }

  void step(const Step& step) {
    current_ = step_text(step);
    const std::string running(
        kVersions[static_cast<std::size_t>(step.version)]);
    switch (step.kind) {
      case StepKind::idle:
        idle(step.perch, running);
        break;
      case StepKind::remind:
        remind(remind_value(step));
        break;
      case StepKind::remind_rejected:
        remind(rejected_value(step));
        break;
      case StepKind::spool_folder:
      case StepKind::spool_garbage:
        block_spool(step.perch, step.kind == StepKind::spool_folder);
        break;
      case StepKind::spool_back:
        unblock_spool(step.perch);
        break;
      case StepKind::burst:
        burst(step.perch, step.amount, running);
        break;
      case StepKind::kill:
        kill(step.perch, running, step.amount);
        break;
    }
    history_.push_back(current_);
  }

 private:
  // Shows the model as it stands at the moment of the failure. Since the checks come before the
  // model is updated, the recorded version printed is normally the one the expectation was built
  // on.
  [[noreturn]] void breach(const std::string& rule, const std::string& detail,
                           const std::string& seen = {}) const {
    std::string text = fmt::format("rule {} broken: step {} ({}): {}\n", rule,
                                   history_.size(), current_, detail);
    text += fmt::format("the model: recorded {}{}\nthe sequence:\n",
                        state_.recorded.value_or("nothing"),
                        state_.unsettled
                            ? fmt::format(" (the sentinel may still hold {})",
                                          *state_.unsettled)
                            : "");
    for (std::size_t i = 0; i < history_.size(); ++i) {
      text += fmt::format("  {}. {}\n", i, history_[i]);
    }
    text += fmt::format("  {}. {}   <- breaks the rule\n", history_.size(),
                        current_);
    text += seen;
    throw PropertyBreach(text);
  }

  // The lambda builds the text of the sequence from history_ and current_ when it is called, and
  // it refers to this object, so it must not outlive the call. Bursts do not come through here, as
  // they have to start several children before waiting.
  testkit::CapturedOutput capture(const testkit::Command& run,
                                  std::string_view failure_text) const {
    return capture_bounded(run, failure_text, [&] {
      std::string text = "the sequence:\n";
      for (std::size_t i = 0; i < history_.size(); ++i) {
        text += fmt::format("  {}. {}\n", i, history_[i]);
      }
      return text + fmt::format("  {}. {}   <- did not end\n", history_.size(),
                                current_);
    });
  }

  // The home as the model sees it before a run: the record announced last
  // (or the bytes the sequence began with), the spools as the steps left
  // them, every spool taken as usable when `any_spool` is set.
  Scenario home_scenario(bool any_spool = false) const {
    Scenario s = base_;
    if (state_.recorded) {
      s.sentinel = {"the record announced last",
                    compact_record(*state_.recorded)};
    }
    for (int i = 0; i < kPerches; ++i) {
      s.perches[static_cast<std::size_t>(i)].spool =
          !any_spool && state_.unusable.contains(i) ? SpoolState::not_a_database
                                                    : SpoolState::absent;
    }
    return s;
  }

  Scenario idle_scenario(int perch, const std::string& running,
                         bool any_spool = false) const {
    Scenario s = home_scenario(any_spool);
    s.env.running = running;
    s.payload = {"the session of " + perch_id(perch),
                 session_payload(session_of(perch))};
    return s;
  }

  // The model's one outcome for `scenario`, as the sequence judges it. A
  // run that finds the older record of an unsettled delivery may take it as
  // the old version, as long as it announces the upgrade once.
  RunWant want_of(const Scenario& scenario) const {
    const Expectation expectation = expect(scenario);
    if (expectation.outcomes.size() != 1) {
      harness::fail(fmt::format(
          "the model leaves {} outcomes for a step of a sequence, whose "
          "homes leave it no choice:\n{}",
          expectation.outcomes.size(), describe(scenario)));
    }
    const Outcome& outcome = expectation.outcomes.front();
    RunWant want{.announce = outcome.announce,
                 .block = outcome.block,
                 .why = outcome.why,
                 .rule = sequence_rule(outcome.rule),
                 .sentinel = outcome.sentinel};
    if (want.announce && state_.unsettled && scenario.env.running) {
      const Semver older = parse_semver(*state_.unsettled).value();
      const Semver running = parse_semver(*scenario.env.running).value();
      const auto [low, high] =
          allowed_steps(&scenario.changelog, older, running);
      want.block.old_forms.push_back(*state_.unsettled);
      want.block.old_date = {};
      want.block.step_low = std::min(want.block.step_low, low);
      want.block.step_high = std::max(want.block.step_high, high);
    }
    return want;
  }

  testkit::Command run_command(const Scenario& scenario) const {
    testkit::Command run =
        scenario_command(scenario, home_.path(), home_.path());
    run.set_env("TMPDIR", run_tmp().string());
    return run;
  }

  // Callers take this once before and once after a step and judge only the difference, so rows
  // queued by earlier steps do not count against a later one.
  std::array<std::int64_t, kPerches> rows() const {
    std::array<std::int64_t, kPerches> counts{};
    for (int i = 0; i < kPerches; ++i) {
      counts[static_cast<std::size_t>(i)] =
          yeb_home::count_version_change_rows(home_.path(), perch_id(i));
    }
    return counts;
  }

  // Reads the sentinel at the time of the call, not at the time the output was captured. Call it
  // after the run has ended; for a burst, each line shows the sentinel as the whole burst left it.
  std::string seen_text(const testkit::CapturedOutput& output) const {
    return fmt::format("seen: {}, stdout {}, stderr {}, sentinel now {}\n",
                       output.status.diagnostic(),
                       harness::quoted(output_text(output.stdout_bytes)),
                       harness::quoted(output_text(output.stderr_bytes)),
                       describe_sentinel());
  }

  std::string describe_sentinel() const {
    const std::optional<std::string> bytes = sentinel_bytes(home_.path());
    return bytes ? harness::quoted(*bytes) : std::string("absent");
  }

  // Standard error is left unjudged and only appears in the report. These demands hold for runs
  // that ended by themselves, so kill applies them only when the run beat its timeout.
  void check_quiet(const testkit::CapturedOutput& output) const {
    if (!output.status.success()) {
      breach("exit-status", "hook-idle must exit 0", seen_text(output));
    }
    if (!is_blank(output_text(output.stdout_bytes))) {
      breach("quiet-stdout", "hook-idle must print nothing on standard output",
             seen_text(output));
    }
  }

  // The rows the step added: none, or one in `perches` naming the upgrade.
  void check_rows(const std::array<std::int64_t, kPerches>& before,
                  const RunWant& want, const std::set<int>& perches,
                  const std::string& seen) const {
    const std::array<std::int64_t, kPerches> after = rows();
    std::int64_t added = 0;
    int receiver = -1;
    std::string got;
    for (int i = 0; i < kPerches; ++i) {
      const std::int64_t delta = after[static_cast<std::size_t>(i)] -
                                 before[static_cast<std::size_t>(i)];
      if (delta != 0) {
        receiver = i;
        got += fmt::format(" {} in {}", delta, perch_id(i));
      }
      added += delta;
    }
    if (!want.announce) {
      if (added != 0 || !got.empty()) {
        breach(want.rule,
               fmt::format("no version-change row may be queued ({}); "
                           "queued:{}",
                           want.why, got),
               seen);
      }
      return;
    }
    if (added != 1 || !perches.contains(receiver)) {
      breach("announced-once",
             fmt::format("exactly one version-change row must be queued, in "
                         "the perch of a run of this step ({}); queued:{}",
                         want.why, got.empty() ? " none" : got),
             seen);
    }
    const std::optional<std::string> body =
        yeb_home::latest_version_change_body(home_.path(), perch_id(receiver));
    if (!body)
      breach("block-content", "the queued row holds no text body", seen);
    if (auto broken = block_breach(*body, want.block)) {
      breach(broken->rule, broken->detail, seen);
    }
  }

  void check_sentinel(const SentinelAfter& want, const std::string& rule,
                      const std::optional<std::string>& before,
                      const std::string& seen) const {
    const std::optional<std::string> after = sentinel_bytes(home_.path());
    // A run that settles what a killed run left puts its record in place
    // first: that counts as the sentinel as it was.
    const bool unchanged =
        after == before || (state_.unsettled && state_.recorded &&
                            records(after, *state_.recorded));
    bool ok = false;
    switch (want.kind) {
      case SentinelAfter::Kind::unchanged:
        ok = unchanged;
        break;
      case SentinelAfter::Kind::record_of:
        ok = records(after, want.version) &&
             (!want.compact ||
              after->find(compact_record(want.version).substr(1)) !=
                  std::string::npos);
        break;
      case SentinelAfter::Kind::unchanged_or_record_of:
        ok = unchanged || records(after, want.version);
        break;
      case SentinelAfter::Kind::unchanged_or_any_record:
        ok = unchanged || recorded_version(after).has_value();
        break;
    }
    if (!ok) {
      breach(rule,
             fmt::format(
                 "the sentinel must {}; it was {} and is {}",
                 want.kind == SentinelAfter::Kind::unchanged
                     ? std::string("be left byte for byte")
                     : fmt::format("record {}{}", want.version,
                                   want.kind == SentinelAfter::Kind::record_of
                                       ? (want.compact ? ", compact" : "")
                                       : " or be left as it was"),
                 before ? harness::quoted(*before) : "absent",
                 after ? harness::quoted(*after) : "absent"),
             seen);
    }
    check_whole_record(seen);
  }

  // Whatever happened, the sentinel holds a record the sequence wrote, or
  // the bytes it started with.
  void check_whole_record(const std::string& seen) const {
    const std::optional<std::string> bytes = sentinel_bytes(home_.path());
    // No sentinel is no breach here. Whether it had to exist is for check_sentinel to say, through
    // the expected kind.
    if (!bytes) return;
    const std::optional<Semver> version = recorded_version(bytes);
    if (version && state_.written.contains(version->text)) return;
    if (version) {
      // The text of the version found need not be spelled like the one in the set, so each written
      // version is also tried through records before the sentinel is judged foreign.
      for (const std::string& written : state_.written) {
        if (records(bytes, written)) return;
      }
    }
    // Covers a home that started with garbage and has not yet had a run replace it, for example
    // one whose first run was killed early.
    if (bytes == first_bytes_) return;
    breach(
        "whole-record",
        fmt::format("the sentinel must be a whole record the sequence "
                    "wrote ({}); it is {}",
                    fmt::join(state_.written, ", "), harness::quoted(*bytes)),
        seen);
  }

  // After a run that ended by itself: only the home's own files.
  void check_nothing_left(const std::string& seen) const {
    // Looks at the whole home, not just at what the last run changed. Leftovers of an earlier
    // killed run are thus reported as well, unless a run that ended by itself has removed them by
    // then.
    std::vector<std::string> left;
    for (const auto& [path, entry] : yeb_home::snapshot(home_.path())) {
      if (allowed_entry(path, entry)) continue;
      left.push_back(path);
    }
    if (!left.empty()) {
      breach("nothing-left-behind",
             fmt::format("after a run that ended by itself the data home must "
                         "hold only its sentinel, changelog, perches and "
                         "spools; it also holds: {}",
                         fmt::join(left, ", ")),
             seen);
    }
  }

  bool allowed_entry(const std::string& path,
                     const yeb_home::Entry& entry) const {
    if (path == "last-seen-version.json" || path == "CHANGELOG.md" ||
        path == "yebery") {
      return true;
    }
    // Other entries directly in the home pass only if they are an empty file or a folder. A
    // temporary copy with content is reported, and so is anything inside such a folder, because
    // its path has a slash and matches no perch.
    if (path.find('/') == std::string::npos) {
      return entry.bytes.empty() &&
             (entry.kind == yeb_home::Entry::Kind::file ||
              entry.kind == yeb_home::Entry::Kind::folder);
    }
    for (int i = 0; i < kPerches; ++i) {
      const std::string folder = "yebery/" + perch_id(i);
      if (path == folder) return true;
      // The slash is part of the prefix, so a folder whose name merely begins with a perch's name
      // is not taken for that perch.
      if (!path.starts_with(folder + "/")) continue;
      const std::string name = path.substr(folder.size() + 1);
      // While the spool is blocked, anything whose name starts with spool.db is let through: the
      // folder put there, whatever lies in it, and side files next to it. A usable perch gets the
      // exact list of names below.
      if (state_.unusable.contains(i) && name.starts_with("spool.db"))
        return true;
      return name == "info.json" || name == "ready" || name == "spool.db" ||
             name == "spool.db-journal" || name == "spool.db-wal" ||
             name == "spool.db-shm" || name == ".more-done";
    }
    return false;
  }

  void after_delivery(const RunWant& want, const std::string& running) {
    // After an announcement, a first install or a record the run had to write, the running version
    // is the recorded one. If the expectation was plainly unchanged, neither branch applies and
    // the recorded version stays.
    if (want.announce || !state_.recorded ||
        want.sentinel.kind == SentinelAfter::Kind::record_of) {
      state_.recorded = running;
    } else if (want.sentinel.kind ==
               SentinelAfter::Kind::unchanged_or_record_of) {
      // Downgrade, or an unsettled record: follow the choice yeb made.
      const std::optional<Semver> now =
          recorded_version(sentinel_bytes(home_.path()));
      // Say 2.0.0 is recorded and 1.11.0 runs. If yeb wrote 1.11.0, the model goes back to it and
      // a later run at 2.0.0 is owed an announcement; if yeb kept 2.0.0, that later run must be
      // silent.
      if (now) state_.recorded = now->text;
    }
    // Clears the mark without looking at the sentinel. kill, which may need to set it, therefore
    // does so after this call and not before.
    state_.unsettled.reset();
    state_.written.insert(running);
  }

  void idle(int perch, const std::string& running) {
    state_.written.insert(running);
    const RunWant want = want_of(idle_scenario(perch, running));
    const auto before_rows = rows();
    const std::optional<std::string> before = sentinel_bytes(home_.path());
    const testkit::CapturedOutput output = capture(
        run_command(idle_scenario(perch, running)), "yeb hook-idle subprocess");
    const std::string seen = seen_text(output);
    check_quiet(output);
    check_rows(before_rows, want, {perch}, seen);
    check_sentinel(want.sentinel, want.announce ? "sentinel-after" : want.rule,
                   before, seen);
    check_nothing_left(seen);
    if (want.rule != "news-kept") after_delivery(want, running);
  }

  // A reminder, accepted or refused as the model decides.
  void remind(const std::optional<std::string>& value) {
    Scenario scenario = home_scenario();
    scenario.command = {value ? YebCommand::Kind::version_remind
                              : YebCommand::Kind::version_remind_no_argument,
                        value.value_or("")};
    tag_remind(value);
    const Expectation expectation = expect(scenario);
    const Outcome& outcome = expectation.outcomes.front();
    const auto before_rows = rows();
    const std::optional<std::string> before = sentinel_bytes(home_.path());
    const testkit::CapturedOutput output =
        capture(run_command(scenario), "yeb version-remind subprocess");
    const std::string seen = seen_text(output);
    const RunWant none{.why = "version-remind queues nothing",
                       .rule = "remind-record"};
    const bool accepted =
        outcome.sentinel.kind == SentinelAfter::Kind::record_of;
    if (accepted) {
      if (!output.status.success())
        breach("remind-record", "version-remind must exit 0", seen);
      check_rows(before_rows, none, {}, seen);
      state_.written.insert(*value);
      check_sentinel(outcome.sentinel, "remind-record", before, seen);
      state_.recorded = *value;
      state_.unsettled.reset();
    } else {
      check_refusal(expectation, output, seen);
      check_rows(before_rows, none, {}, seen);
      // A settled leftover may move the sentinel; a refusal writes nothing.
      check_sentinel(
          {state_.unsettled ? SentinelAfter::Kind::unchanged_or_record_of
                            : SentinelAfter::Kind::unchanged,
           state_.recorded.value_or("")},
          "remind-refused", before, seen);
      if (state_.unsettled && sentinel_bytes(home_.path()) != before) {
        state_.unsettled.reset();
      }
    }
    check_nothing_left(seen);
  }

  // Where a reminder moves the record: the class of the interleaving.
  void tag_remind(const std::optional<std::string>& value) const {
    const std::optional<Semver> to =
        value ? parse_semver(*value) : std::nullopt;
    const std::optional<Semver> from =
        state_.recorded ? parse_semver(*state_.recorded) : std::nullopt;
    if (!value) {
      RC_TAG("remind without argument");
    } else if (!to) {
      RC_TAG("remind of no version");
    } else if (!from) {
      RC_TAG("remind over no record");
    } else {
      const int order = compare_precedence(*to, *from);
      RC_TAG(order > 0 ? "remind forward"
                       : (order < 0 ? "remind back" : "remind equal"));
    }
    if (to && !to->build.empty()) RC_TAG("remind with build metadata");
  }

  void check_refusal(const Expectation& expectation,
                     const testkit::CapturedOutput& output,
                     const std::string& seen) const {
    if (expectation.exit == Expectation::Exit::one &&
        output.status.code() != 1) {
      breach("remind-refused", "version-remind of no version must exit 1",
             seen);
    }
    if (expectation.exit == Expectation::Exit::nonzero &&
        (output.status.success() || output.status.signal() != 0)) {
      breach("remind-refused",
             "version-remind without a version must exit with a code other "
             "than 0",
             seen);
    }
    const std::string error = output_text(output.stderr_bytes);
    if (expectation.stderr_mentions &&
        lower_ascii(error).find(*expectation.stderr_mentions) ==
            std::string::npos) {
      breach("remind-refused",
             fmt::format("standard error must mention {}",
                         harness::quoted(*expectation.stderr_mentions)),
             seen);
    }
    if (expectation.stderr_required && error.empty()) {
      breach("remind-refused", "standard error must say what is wrong", seen);
    }
  }

  // Lies outside the home, so that files set aside are not seen by check_nothing_left. Files get
  // here and back by rename, which needs both scratch folders on the same file system.
  fs::path stash(int perch) const { return stash_.path() / perch_id(perch); }

  // The runs' own TMPDIR: what a killed run leaves there goes with the
  // sequence, and the data home is judged apart from it.
  fs::path run_tmp() const {
    // Cannot clash with a perch's stash, whose name starts with agent-. Creating it again is
    // harmless, so each command can ask for it.
    const fs::path tmp = stash_.path() / "tmp";
    fs::create_directories(tmp);
    return tmp;
  }

  void block_spool(int perch, bool folder) {
    // A second block would move the blocking folder or file into the stash, over or beside the
    // real spool. A perch blocked by a folder and then drawn for garbage therefore keeps the
    // folder.
    if (state_.unusable.contains(perch)) return;
    const fs::path spool = yeb_home::spool_path(home_.path(), perch_id(perch));
    fs::create_directories(stash(perch));
    std::error_code error;
    // The SQLite database and its side files have to move together. A journal or write-ahead log
    // left behind could be applied to another file, and the database put back without it could
    // lack committed rows.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      const fs::path from = spool.string() + suffix;
      // symlink_status looks at the entry itself, so a link with no target counts as present and
      // is moved too. Side files that do not exist are skipped.
      if (fs::exists(fs::symlink_status(from, error))) {
        fs::rename(from, stash(perch) / from.filename());
      }
    }
    if (folder) {
      fs::create_directory(spool);
    } else {
      // A run of x bytes lacks the header SQLite expects, so opening the file as a database fails,
      // whereas the folder above cannot be opened as a file at all.
      testkit::write_file(spool, std::string(4096, 'x'));
    }
    state_.unusable.insert(perch);
  }

  void unblock_spool(int perch) {
    // Most homes have nothing blocked at first, so a drawn spool_back often has no effect. Without
    // this return the loop below would delete a working spool with nothing in the stash to replace
    // it.
    if (!state_.unusable.contains(perch)) return;
    const fs::path spool = yeb_home::spool_path(home_.path(), perch_id(perch));
    std::error_code error;
    // Clears the blocking entry and any side files that runs made next to it before the real files
    // return, since a file cannot be renamed onto a folder. remove_all takes either kind and
    // accepts a name that does not exist.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      fs::remove_all(spool.string() + suffix, error);
    }
    // Brings back the same files, so rows queued before the block count again, and leaves the
    // stash empty for the next block of this perch.
    for (const auto& entry : fs::directory_iterator(stash(perch))) {
      fs::rename(entry.path(), spool.parent_path() / entry.path().filename());
    }
    state_.unusable.erase(perch);
  }

  void burst(int first, int runs, const std::string& running) {
    state_.written.insert(running);
    std::set<int> perches;
    std::vector<testkit::Command> commands;
    bool all_usable = true;
    for (int i = 0; i < runs; ++i) {
      const int perch = (first + i) % kPerches;
      perches.insert(perch);
      all_usable = all_usable && !state_.unusable.contains(perch);
      commands.push_back(run_command(idle_scenario(perch, running)));
    }
    // Which run takes the news first is free; a blocked spool may keep it.
    const RunWant want = want_of(idle_scenario(first, running, true));
    if (want.announce && !all_usable) {
      burst_with_blocked_spool(commands, want, running);
      return;
    }
    const auto before_rows = rows();
    const std::optional<std::string> before = sentinel_bytes(home_.path());
    std::vector<testkit::StartedChild> started;
    for (const testkit::Command& command : commands) {
      started.push_back(testkit::start(command, "yeb hook-idle subprocess"));
    }
    std::string seen;
    std::vector<testkit::CapturedOutput> outputs;
    for (testkit::StartedChild& child : started)
      outputs.push_back(child.wait());
    for (const testkit::CapturedOutput& output : outputs)
      seen += seen_text(output);
    for (const testkit::CapturedOutput& output : outputs) check_quiet(output);
    check_rows(before_rows, want, perches, seen);
    check_sentinel(want.sentinel, want.announce ? "sentinel-after" : want.rule,
                   before, seen);
    check_nothing_left(seen);
    after_delivery(want, running);
  }

  void burst_with_blocked_spool(const std::vector<testkit::Command>& commands,
                                const RunWant& want,
                                const std::string& running) {
    const auto before_rows = rows();
    std::vector<testkit::StartedChild> started;
    for (const testkit::Command& command : commands) {
      started.push_back(testkit::start(command, "yeb hook-idle subprocess"));
    }
    std::string seen;
    std::vector<testkit::CapturedOutput> outputs;
    for (testkit::StartedChild& child : started)
      outputs.push_back(child.wait());
    for (const testkit::CapturedOutput& output : outputs)
      seen += seen_text(output);
    for (const testkit::CapturedOutput& output : outputs) check_quiet(output);
    const auto after_rows = rows();
    std::int64_t added = 0;
    for (int i = 0; i < kPerches; ++i) {
      added += after_rows[static_cast<std::size_t>(i)] -
               before_rows[static_cast<std::size_t>(i)];
    }
    const bool delivered = added == 1;
    if (added > 1) {
      breach("announced-once",
             "runs released together queued the upgrade more than once", seen);
    }
    // The news went out once, or it is kept whole for a later run.
    const std::optional<std::string> now = sentinel_bytes(home_.path());
    if (delivered ? !records(now, running)
                  : recorded_version(now) && !records(now, *state_.recorded)) {
      breach(delivered ? "sentinel-after" : "news-kept",
             fmt::format("after runs released together the sentinel must "
                         "record {}; it is {}",
                         delivered ? running : *state_.recorded,
                         describe_sentinel()),
             seen);
    }
    check_nothing_left(seen);
    if (delivered) after_delivery(want, running);
  }

  void kill(int perch, const std::string& running, int milliseconds) {
    state_.written.insert(running);
    const Scenario scenario = idle_scenario(perch, running);
    const testkit::Command run =
        killed_after(run_command(scenario), milliseconds);
    const RunWant want = want_of(scenario);
    const auto before_rows = rows();
    const std::optional<std::string> before = sentinel_bytes(home_.path());
    const testkit::CapturedOutput output =
        capture(run, "yeb hook-idle subprocess (killed)");
    const std::string seen = seen_text(output);
    // timeout(1) signals the whole group, itself included: SIGKILL or 137.
    const bool killed =
        output.status.signal() == 9 || output.status.code() == 137;
    RC_TAG(killed ? "kill landed mid-run" : "run ended before its kill");
    if (!killed) {
      // It ended before the kill: an ordinary run.
      check_quiet(output);
      check_rows(before_rows, want, {perch}, seen);
      check_sentinel(want.sentinel,
                     want.announce ? "sentinel-after" : want.rule, before,
                     seen);
      check_nothing_left(seen);
      if (want.rule != "news-kept") after_delivery(want, running);
      return;
    }
    const auto after_rows = rows();
    std::int64_t added = 0;
    for (int i = 0; i < kPerches; ++i) {
      added += after_rows[static_cast<std::size_t>(i)] -
               before_rows[static_cast<std::size_t>(i)];
    }
    if (added > (want.announce ? 1 : 0) ||
        (added == 1 && after_rows[static_cast<std::size_t>(perch)] ==
                           before_rows[static_cast<std::size_t>(perch)])) {
      breach(want.announce ? "announced-once" : want.rule,
             fmt::format("a killed run may queue at most the one row due ({}); "
                         "it queued {}",
                         want.why, added),
             seen);
    }
    const std::optional<std::string> now = sentinel_bytes(home_.path());
    if (added == 1) {
      check_rows(before_rows, want, {perch}, seen);
      // Delivered: the sentinel records it, or still the old record until
      // a later run settles what this one left.
      if (now != before && !records(now, running)) {
        breach("whole-record",
               "after a killed delivery the sentinel must be the "
               "old record or record the new version",
               seen);
      }
      const std::optional<std::string> old = state_.recorded;
      after_delivery(want, running);
      if (now == before && old) state_.unsettled = old;
      return;
    }
    if (want.announce) {
      // Not delivered: the news must still be owed.
      if (now != before &&
          !(state_.unsettled && records(now, *state_.recorded))) {
        breach("news-kept",
               fmt::format("a run killed before it queued the upgrade must "
                           "leave the old record; it was {} and is {}",
                           before ? harness::quoted(*before) : "absent",
                           describe_sentinel()),
               seen);
      }
      return;
    }
    // Nothing due: the sentinel as before or as the run would have left it.
    if (now != before && !records(now, running) &&
        !(want.sentinel.kind == SentinelAfter::Kind::unchanged_or_record_of)) {
      breach("whole-record",
             "a killed run left a sentinel no run of the "
             "sequence would write",
             seen);
    }
    check_whole_record(seen);
    if (now != before) after_delivery(want, running);
  }

  testkit::ScratchFolder home_;
  testkit::ScratchFolder stash_;
  // The sentinel's bytes before the first step.
  std::optional<std::string> first_bytes_;
  // The home as laid out, before any step.
  Scenario base_;
  State state_;
  std::vector<std::string> history_;
  std::string current_;
};

void run_sequence(bool concurrent) {
  const int first = *rc::gen::resize(100, rc::gen::inRange(0, 10));
  std::optional<std::string> record;
  std::optional<std::string> bytes;
  if (first < static_cast<int>(kVersions.size())) {
    record = std::string(kVersions[static_cast<std::size_t>(first)]);
    bytes = compact_record(*record);
  } else if (first == 7) {
    bytes = "not-json-at-all-just-garbage";
  }
  const std::vector<Step> steps = *rc::gen::resize(
      14, rc::gen::container<std::vector<Step>>(step_gen(concurrent)));
  std::vector<std::string> labels;
  labels.push_back(
      record ? "starts with a record"
             : (bytes ? "starts with garbage" : "starts with no sentinel"));
  bool downgrade = false;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].kind == StepKind::idle &&
        steps[i - 1].kind == StepKind::idle &&
        steps[i].version < steps[i - 1].version) {
      downgrade = true;
    }
  }
  if (downgrade) labels.push_back("a downgrade between two runs");
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].kind == StepKind::idle &&
        (steps[i - 1].kind == StepKind::remind ||
         steps[i - 1].kind == StepKind::remind_rejected)) {
      labels.push_back("hook-idle right after a reminder");
      break;
    }
  }
  for (const Step& step : steps) {
    labels.push_back(std::array{
        "step hook-idle", "step version-remind", "step version-remind rejected",
        "step spool made a folder", "step spool made no database",
        "step spool usable again", "step burst",
        "step killed run"}[static_cast<std::size_t>(step.kind)]);
  }
  tag(labels);

  auto lock = env_lock.take();
  Sequence sequence(record, bytes);
  for (const Step& step : steps) sequence.step(step);
}

constexpr std::array<std::string_view, 15> kSerialClasses{
    "starts with a record",
    "starts with garbage",
    "starts with no sentinel",
    "a downgrade between two runs",
    "step version-remind",
    "step version-remind rejected",
    "step spool made a folder",
    "step spool usable again",
    "remind forward",
    "remind back",
    "remind equal",
    "remind with build metadata",
    "remind of no version",
    "remind without argument",
    "hook-idle right after a reminder"};

// Where a kill lands depends on yeb's speed, not on the draw: reported, not
// required.
constexpr std::array<std::string_view, 3> kConcurrentClasses{
    "step burst", "step killed run", "step hook-idle"};

}  // namespace

void property_idle_sequences_announce_each_upgrade_once() {
  check_property({.name = "property_idle_sequences_announce_each_upgrade_once",
                  .ci_runs = 38,
                  .required_classes = kSerialClasses},
                 [] { run_sequence(false); });
}

void property_concurrent_and_killed_runs_announce_once() {
  // Where a kill lands and which run of a burst wins differ from run to
  // run: the fault matrix, which needs the same verdict every time, leaves
  // this property out with VOR_CONTRACT_REPEATABLE=1.
  if (const char* repeatable = std::getenv("VOR_CONTRACT_REPEATABLE");
      repeatable != nullptr && std::string_view(repeatable) == "1") {
    harness::out() << "property_concurrent_and_killed_runs_announce_once: "
                      "left out, VOR_CONTRACT_REPEATABLE=1\n";
    return;
  }
  check_property({.name = "property_concurrent_and_killed_runs_announce_once",
                  .ci_runs = 18,
                  .required_classes = kConcurrentClasses},
                 [] { run_sequence(true); });
}

}  // namespace version_changelog::contract
