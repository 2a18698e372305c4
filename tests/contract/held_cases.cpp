#include "held_cases.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "contract_runs.hpp"
#include "harness/case.hpp"
#include "harness/output.hpp"
#include "harness/text.hpp"
#include "held_run.hpp"
#include "judge.hpp"
#include "kill_points.hpp"
#include "model/contract_model.hpp"
#include "model/semver.hpp"
#include "property_runner.hpp"
#include "sandbox.hpp"
#include "scenario_run.hpp"
#include "testkit/scratch_folder.hpp"
#include "time_scenario.hpp"
#include "yeb_command.hpp"
#include "yeb_home/home.hpp"
#include "yeb_home/read_back.hpp"
#include "yeb_home/spool.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The pairs users and hosts make.

enum class Pair { idle_held_remind_runs, remind_held_idle_runs, idle_pair };

constexpr std::string_view kOtherPerch = "agent-2";
constexpr std::string_view kOtherSession = "session-2";

struct HeldScenario {
  Pair pair = Pair::idle_held_remind_runs;
  //! The held command and the one that runs meanwhile, over one home.
  Scenario first;
  Scenario second;
  //! The run a host makes next: hook-idle of the first idle run's session.
  Scenario later;
  //! VOR_HOME names a folder not yet made inside the sandbox.
  bool home_made = true;
};

int draw_index(std::size_t low, std::size_t high) {
  return *rc::gen::resize(
      100, rc::gen::inRange(static_cast<int>(low), static_cast<int>(high) + 1));
}

Scenario as_remind(Scenario s, const std::string& version) {
  s.command = {YebCommand::Kind::version_remind, version};
  s.env.running.reset();
  return s;
}

Scenario as_idle_of(Scenario s, std::string_view session) {
  s.command = {YebCommand::Kind::hook_idle, ""};
  s.payload = {"session of a perch", session_payload(session)};
  return s;
}

std::string remind_class(const std::optional<std::size_t>& record,
                         std::size_t remind) {
  if (!record) return "remind over no record";
  if (remind == *record) return "remind equal";
  return remind > *record ? "remind forward" : "remind back";
}

HeldScenario draw_held_scenario(std::vector<std::string>& labels) {
  // The home of the time properties (a plain changelog, the session's
  // perch and others); the versions and the commands are drawn here.
  std::vector<std::string> home_labels;
  Scenario home = draw_time_scenario(home_labels).scenario;
  std::vector<std::string> versions;
  for (const ChangelogEntry& entry : home.changelog.entries) {
    versions.insert(versions.begin(), entry.version);
  }
  HeldScenario drawn;
  drawn.pair =
      *rc::gen::weightedElement<Pair>({{3, Pair::idle_held_remind_runs},
                                       {3, Pair::remind_held_idle_runs},
                                       {4, Pair::idle_pair}});
  const std::size_t last = versions.size() - 1;
  const auto running = static_cast<std::size_t>(draw_index(1, last));
  std::optional<std::size_t> record;
  // News due most of the time: that is when a run that acts on what it
  // read before another's write loses or repeats something.
  switch (*rc::gen::weightedElement<int>({{1, 0}, {6, 1}, {2, 2}})) {
    case 1:
      record = static_cast<std::size_t>(draw_index(0, running - 1));
      break;
    case 2:
      record = static_cast<std::size_t>(draw_index(running, last));
      break;
    default:
      break;
  }
  labels.emplace_back(!record
                          ? "first install"
                          : (*record < running ? "news due" : "no news due"));
  if (!record) {
    home.sentinel = {"absent", std::nullopt};
  } else if (*rc::gen::arbitrary<bool>()) {
    home.sentinel = {
        "record, pretty-printed",
        fmt::format("{{\n  \"version\": \"{}\"\n}}\n", versions[*record])};
  } else {
    home.sentinel = {"record, compact", compact_record(versions[*record])};
  }
  home.env.running = versions[running];
  const bool other_there = std::ranges::any_of(
      home.perches, [](const Perch& p) { return p.id == kOtherPerch; });
  if (drawn.pair == Pair::idle_pair && !other_there) {
    Perch other;
    other.id = std::string(kOtherPerch);
    other.label = "readable";
    other.info = yeb_home::perch_record(kOtherPerch, "listen", kOtherSession,
                                        "listener");
    home.perches.push_back(other);
  }
  const Scenario self = as_idle_of(home, kSession);
  drawn.later = self;
  switch (drawn.pair) {
    case Pair::idle_held_remind_runs:
    case Pair::remind_held_idle_runs: {
      // Mostly a version that is neither the record nor the running one,
      // so that each serial order leaves a record of its own.
      std::vector<std::size_t> apart;
      for (std::size_t i = 0; i <= last; ++i) {
        if (i != running && i != record) apart.push_back(i);
      }
      std::size_t remind = 0;
      switch (*rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 2}})) {
        case 0:
          remind =
              apart[static_cast<std::size_t>(draw_index(0, apart.size() - 1))];
          break;
        case 1:
          remind = record.value_or(running);
          break;
        default:
          remind = static_cast<std::size_t>(draw_index(0, last));
          break;
      }
      labels.push_back(remind_class(record, remind));
      const bool remind_held = drawn.pair == Pair::remind_held_idle_runs;
      // A reminder is how a user sets up a machine whose host has not yet
      // made the data home.
      if (remind_held &&
          *rc::gen::weightedElement<bool>({{1, true}, {2, false}})) {
        drawn.home_made = false;
        home.sentinel = {"absent", std::nullopt};
        home.perches.clear();
        drawn.later = as_idle_of(home, kSession);
        labels.emplace_back("data home not yet made");
      }
      const Scenario reminder = as_remind(home, versions[remind]);
      const Scenario idle = as_idle_of(home, kSession);
      drawn.first = remind_held ? reminder : idle;
      drawn.second = remind_held ? idle : reminder;
      labels.emplace_back(remind_held
                              ? "version-remind held while hook-idle runs"
                              : "hook-idle held while version-remind runs");
      break;
    }
    case Pair::idle_pair: {
      const bool self_first = *rc::gen::arbitrary<bool>();
      const Scenario other = as_idle_of(home, kOtherSession);
      drawn.first = self_first ? self : other;
      drawn.second = self_first ? other : self;
      labels.emplace_back(
          "hook-idle held while another session's hook-idle runs");
      break;
    }
  }
  return drawn;
}

// ---------------------------------------------------------------------------
// The points a run is held at.

bool on_record(const TracedCall& call) {
  return call.line.find("/last-seen-version.json\"") != std::string::npos ||
         call.line.find("/last-seen-version.json>") != std::string::npos;
}

bool takes_a_lock(const TracedCall& call) {
  if (call.name == "flock")
    return call.line.find("LOCK_UN") == std::string::npos;
  return call.name == "fcntl" &&
         call.line.find("_SETLK") != std::string::npos &&
         call.line.find("F_UNLCK") == std::string::npos;
}

bool reads_record(const TracedCall& call) {
  return on_record(call) && !writes(call) &&
         (call.name == "read" || call.name == "pread64" ||
          call.name == "openat" || call.name == "open");
}

// The indices of each kind of point: before the first lock is taken, as it
// is taken (the run then holds it), after a read of the record and before
// the next write, at the last write.
struct PointKinds {
  std::vector<std::size_t> before_lock, at_lock, first_read, read_before_write,
      later_reads, after_reading, last_write, between_writes, staged_stands;
};

// The path a call names first, as strace quotes it; empty when none.
std::string first_path(const TracedCall& call) {
  const std::size_t from = call.line.find('"', call.line.find('('));
  if (from == std::string::npos) return {};
  const std::size_t to = call.line.find('"', from + 1);
  return to == std::string::npos ? std::string()
                                 : call.line.substr(from + 1, to - from - 1);
}

bool creates_file(const TracedCall& call) {
  return (call.name == "openat" || call.name == "open" ||
          call.name == "creat") &&
         writes(call) &&
         (call.name == "creat" ||
          call.line.find("O_CREAT") != std::string::npos);
}

bool renames(const TracedCall& call) { return call.name.starts_with("rename"); }

// Every call from the creation of a file the run later renames (a staged
// record, a temporary one) up to that rename: held there, the file stands
// under its own name, where a run that clears what it takes for another's
// leftovers would find it.
std::vector<std::size_t> while_staged(const std::vector<TracedCall>& calls) {
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!creates_file(calls[i])) continue;
    const std::string staged = first_path(calls[i]);
    for (std::size_t j = i + 1; j < calls.size(); ++j) {
      if (!renames(calls[j]) || first_path(calls[j]) != staged) continue;
      for (std::size_t k = i; k < j; ++k) {
        if (std::ranges::count(points, k) == 0) points.push_back(k);
      }
      break;
    }
  }
  std::ranges::sort(points);
  return points;
}

PointKinds point_kinds(const std::vector<TracedCall>& calls) {
  PointKinds kinds;
  const auto lock = std::ranges::find_if(calls, takes_a_lock);
  const auto first_lock = static_cast<std::size_t>(lock - calls.begin());
  for (std::size_t i = 0; i < first_lock && i < calls.size(); ++i) {
    if (first_lock < calls.size() || !writes(calls[i])) {
      kinds.before_lock.push_back(i);
    } else {
      break;
    }
  }
  if (first_lock < calls.size()) kinds.at_lock.push_back(first_lock);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!reads_record(calls[i])) continue;
    if (calls[i].name == "read" || calls[i].name == "pread64") {
      (kinds.first_read.empty() ? kinds.first_read : kinds.later_reads)
          .push_back(i);
    }
    for (std::size_t j = i; j < calls.size() && !writes(calls[j]); ++j) {
      if (std::ranges::count(kinds.after_reading, j) == 0)
        kinds.after_reading.push_back(j);
    }
  }
  // The last reading before each write: what that write may act upon.
  std::optional<std::size_t> last_read;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (std::ranges::count(kinds.first_read, i) +
            std::ranges::count(kinds.later_reads, i) >
        0) {
      last_read = i;
    } else if (writes(calls[i]) && last_read) {
      kinds.read_before_write.push_back(*last_read);
      std::erase(kinds.later_reads, *last_read);
      last_read.reset();
    }
  }
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (writes(calls[i])) {
      kinds.last_write.push_back(i);
      break;
    }
  }
  // Each write to another file than the call before wrote, but the last:
  // held there, the run has some of its files written and others still to
  // write (a staged record not yet renamed, a row queued and the record
  // not yet), wherever in its sequence a yeb puts them.
  std::vector<TracedCall> written;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!writes(calls[i])) continue;
    written.push_back(calls[i]);
    at.push_back(i);
  }
  if (!written.empty()) {
    std::vector<std::size_t> firsts{0};
    std::ranges::copy(object_changes(written), std::back_inserter(firsts));
    for (const std::size_t w : firsts) {
      if (at[w] != kinds.last_write.front())
        kinds.between_writes.push_back(at[w]);
    }
  }
  kinds.staged_stands = while_staged(calls);
  return kinds;
}

struct DrawnPoint {
  std::size_t index = 0;
  std::string_view label;
};

std::vector<DrawnPoint> draw_points(const std::vector<TracedCall>& calls,
                                    bool idle_meanwhile) {
  const PointKinds kinds = point_kinds(calls);
  const std::array<std::pair<std::string_view, const std::vector<std::size_t>*>,
                   9>
      all{{{"held before the lock", &kinds.before_lock},
           {"held holding the lock", &kinds.at_lock},
           {"held right after reading the record", &kinds.first_read},
           {"held right after the last reading before a write",
            &kinds.read_before_write},
           {"held right after reading the record again", &kinds.later_reads},
           {"held between reading the record and writing",
            &kinds.after_reading},
           {"held after the last write", &kinds.last_write},
           {"held between two writes", &kinds.between_writes},
           {"held while a file it renames later stands",
            &kinds.staged_stands}}};
  // Each kind the run has, by its weight; anywhere in the run besides. A
  // hook-idle running meanwhile settles what killed runs left: the files a
  // held run has staged are what it must tell apart from those.
  std::array<int, all.size()> weights{2, 1, 3, 3, 1, 1, 2, 3, 2};
  if (idle_meanwhile) weights.back() = 6;
  std::vector<std::pair<int, std::size_t>> weighted{{1, all.size()}};
  for (std::size_t kind = 0; kind < all.size(); ++kind) {
    if (!all[kind].second->empty()) weighted.emplace_back(weights[kind], kind);
  }
  std::vector<DrawnPoint> points;
  const int count = *rc::gen::weightedElement<int>({{1, 1}, {2, 2}});
  for (int n = 0; n < count; ++n) {
    // Right after a reading of the record (the first, where a decision
    // taken early starts, or the last before a write, which acts on it),
    // and on until the next write, is where a run that acts on what it
    // read shows it: drawn most.
    int total = 0;
    for (const auto& [weight, kind] : weighted) total += weight;
    int ticket = draw_index(0, static_cast<std::size_t>(total - 1));
    std::size_t kind = all.size();
    for (const auto& [weight, candidate] : weighted) {
      if ((ticket -= weight) < 0) {
        kind = candidate;
        break;
      }
    }
    DrawnPoint point;
    if (kind < all.size()) {
      const std::vector<std::size_t>& among = *all[kind].second;
      point = {among[static_cast<std::size_t>(draw_index(0, among.size() - 1))],
               all[kind].first};
    } else {
      point = {static_cast<std::size_t>(draw_index(0, calls.size() - 1)),
               "held anywhere in the run"};
    }
    if (std::ranges::none_of(points, [&](const DrawnPoint& p) {
          return p.index == point.index;
        })) {
      points.push_back(point);
    }
  }
  return points;
}

// ---------------------------------------------------------------------------
// The serial orders the outcome is judged against.

// What the sentinel holds between the two runs of an order: the bytes it
// began with, or a record of a version in any formatting.
struct Recorded {
  bool exact = true;
  std::optional<std::string> bytes;
  std::string version{};

  bool holds(const std::optional<std::string>& seen) const {
    return exact ? seen == bytes : records(seen, version);
  }
  std::string text() const {
    if (!exact) return "a record of " + version;
    return bytes ? harness::quoted(*bytes) : std::string("absent");
  }
};

std::vector<Recorded> recorded_after(const Outcome& outcome,
                                     const Recorded& before) {
  const Recorded written{.exact = false,
                         .bytes = std::nullopt,
                         .version = outcome.sentinel.version};
  switch (outcome.sentinel.kind) {
    case SentinelAfter::Kind::record_of:
      return {written};
    case SentinelAfter::Kind::unchanged_or_record_of:
      return {before, written};
    case SentinelAfter::Kind::unchanged:
    case SentinelAfter::Kind::unchanged_or_any_record:
      break;
  }
  return {before};
}

Scenario with_sentinel(Scenario s, const Recorded& recorded) {
  if (!recorded.exact) {
    s.sentinel = {"the record the run before wrote",
                  compact_record(recorded.version)};
  } else if (!recorded.bytes) {
    s.sentinel = {"absent", std::nullopt};
  }
  return s;
}

bool exit_allowed(const Expectation& e, const testkit::ExitStatus& status) {
  switch (e.exit) {
    case Expectation::Exit::zero:
      return status.success();
    case Expectation::Exit::one:
      return status.code() == 1;
    case Expectation::Exit::nonzero:
      return !status.success() && status.signal() == 0;
  }
  return false;
}

bool output_allowed(const Expectation& e,
                    const testkit::CapturedOutput& output) {
  return exit_allowed(e, output.status) &&
         (!e.quiet_stdout || is_blank(output_text(output.stdout_bytes)));
}

// What the runs left in the spools: version-change rows gained per perch,
// and the newest body of each perch that gained one.
struct Queued {
  std::map<std::string, std::int64_t> added;
  std::map<std::string, std::optional<std::string>> newest;
};

bool queued_allowed(const std::vector<const Outcome*>& announcing,
                    const Queued& queued) {
  std::vector<std::string> gained;
  for (const auto& [perch, rows] : queued.added) {
    if (rows < 0) return false;
    for (std::int64_t i = 0; i < rows; ++i) gained.push_back(perch);
  }
  if (gained.size() != announcing.size()) return false;
  if (gained.empty()) return true;
  if (gained.size() == 1) {
    const Outcome& o = *announcing.front();
    const std::optional<std::string>& body = queued.newest.at(gained.front());
    return o.perches.contains(gained.front()) && body &&
           !block_breach(*body, o.block);
  }
  // Two announcements (a spool that could not take the first): each to a
  // perch its run may write to, in either assignment.
  const auto to = [&](std::size_t a, std::size_t b) {
    return announcing[0]->perches.contains(gained[a]) &&
           announcing[1]->perches.contains(gained[b]);
  };
  return gained.size() == 2 && (to(0, 1) || to(1, 0));
}

std::string outcome_text(const Outcome& o) {
  return o.announce ? fmt::format("{} (a row to {})", o.why,
                                  fmt::join(o.perches, " or "))
                    : o.why;
}

// Whether one serial order of `runs` allows what was seen; its reading
// for the failure text is added to `readings` either way.
bool order_allows(const std::array<const Scenario*, 2>& runs,
                  const std::array<const testkit::CapturedOutput*, 2>& outputs,
                  const Queued& queued, const std::optional<std::string>& end,
                  std::string_view order, std::vector<std::string>& readings) {
  const Recorded start{.exact = true, .bytes = runs[0]->sentinel.bytes};
  const Expectation one = expect(*runs[0]);
  bool allowed = false;
  for (const Outcome& first : one.outcomes) {
    for (const Recorded& between : recorded_after(first, start)) {
      const Expectation two = expect(with_sentinel(*runs[1], between));
      for (const Outcome& second : two.outcomes) {
        std::vector<const Outcome*> announcing;
        if (first.announce) announcing.push_back(&first);
        if (second.announce) announcing.push_back(&second);
        bool ends = false;
        for (const Recorded& after : recorded_after(second, between)) {
          ends = ends || after.holds(end);
        }
        readings.push_back(fmt::format(
            "  {}: {}; then {}; the sentinel between them {}", order,
            outcome_text(first), outcome_text(second), between.text()));
        allowed = allowed || (output_allowed(one, *outputs[0]) &&
                              output_allowed(two, *outputs[1]) &&
                              queued_allowed(announcing, queued) && ends);
      }
    }
  }
  return allowed;
}

std::string seen_text(std::string_view who,
                      const testkit::CapturedOutput& output) {
  return fmt::format("{}: {}, stdout {}, stderr {}\n", who,
                     output.status.diagnostic(),
                     harness::quoted(output_text(output.stdout_bytes)),
                     harness::quoted(output_text(output.stderr_bytes)));
}

std::string command_text(const Scenario& s) {
  switch (s.command.kind) {
    case YebCommand::Kind::hook_idle:
      return fmt::format("yeb hook-idle ({}, running {})", s.payload.bytes,
                         s.env.running.value_or("unset"));
    case YebCommand::Kind::version_remind:
      return "yeb version-remind " + s.command.argument;
    case YebCommand::Kind::version_remind_no_argument:
      break;
  }
  return "yeb version-remind";
}

std::string subprocess_text(const Scenario& s, std::string_view which) {
  return fmt::format("yeb {} subprocess ({})",
                     s.command.kind == YebCommand::Kind::hook_idle
                         ? "hook-idle"
                         : "version-remind",
                     which);
}

std::string shortened(const std::string& line) {
  constexpr std::size_t kMost = 200;
  return line.size() <= kMost ? line : line.substr(0, kMost) + "...";
}

// ---------------------------------------------------------------------------
// One scenario: the first command traced once, then held at each point.

class HeldTry {
 public:
  HeldTry(const HeldScenario& drawn, fs::path strace)
      : drawn_(drawn), strace_(std::move(strace)), scratch_(kScratchPrefix) {}

  void run(std::vector<std::string>& labels) {
    std::vector<TracedCall> calls = trace_undisturbed();
    // strace counts `when=` no further.
    constexpr int kMostCounted = 65535;
    std::erase_if(
        calls, [](const TracedCall& call) { return call.nth > kMostCounted; });
    if (calls.empty()) {
      labels.emplace_back("no call to hold at");
      tag(labels);
      return;
    }
    const bool idle_meanwhile =
        drawn_.second.command.kind == YebCommand::Kind::hook_idle;
    for (const DrawnPoint& point : draw_points(calls, idle_meanwhile)) {
      point_ = calls[point.index];
      labels.emplace_back(point.label);
      if (idle_meanwhile &&
          std::ranges::count(while_staged(calls), point.index) > 0)
        labels.emplace_back("held with a file staged while hook-idle runs");
      point_text_ = fmt::format(
          "{} held at call {} of {} under the data home ({}), {} #{} of "
          "process {}, stopped as it returned: {}",
          command_text(drawn_.first), point.index + 1, calls.size(),
          point.label, point_.name, point_.nth, point_.process + 1,
          shortened(point_.line));
      hold_and_judge(labels);
    }
    tag(labels);
  }

 private:
  // A sandbox: the plugin root, and the data home in it or (not yet made)
  // below it.
  struct Sandbox {
    testkit::ScratchFolder root{kScratchPrefix};
    testkit::ScratchFolder elsewhere{kScratchPrefix};
    fs::path data;
  };

  void lay_out(Sandbox& box) const {
    lay_out_scenario(drawn_.first, box.root.path(), box.elsewhere.path());
    box.data =
        drawn_.home_made ? box.root.path() : box.root.path() / "data-home";
  }

  testkit::Command command(const Scenario& s, const Sandbox& box) {
    testkit::Command run =
        scenario_command(s, box.root.path(), box.elsewhere.path());
    run.set_env("VOR_HOME", box.data.string());
    fs::path tmp = scratch_.path() / fmt::format("tmp-{}", ++runs_);
    fs::create_directories(tmp);
    run.set_env("TMPDIR", tmp.string());
    tmpdir_ = tmp;
    return run;
  }

  std::vector<TracedCall> trace_undisturbed() {
    Sandbox box;
    lay_out(box);
    const fs::path trace = scratch_.path() / "undisturbed.trace";
    // With strace's seccomp filter, which costs less and counts each call
    // as the held run, traced without it, does.
    std::vector<std::string> options = access_trace_options(trace);
    options.insert(options.begin(), "--seccomp-bpf");
    const testkit::Command run =
        under_strace(strace_, options, command(drawn_.first, box));
    capture_bounded(run, subprocess_text(drawn_.first, "traced"),
                    [&] { return context(); });
    return traced_home_calls(trace, {box.data, tmpdir_});
  }

  void hold_and_judge(std::vector<std::string>& labels) {
    Sandbox box;
    lay_out(box);
    const yeb_home::Snapshot before = yeb_home::snapshot(box.root.path());
    const std::map<std::string, std::int64_t> rows_before = rows(box);
    const fs::path trace =
        scratch_.path() / fmt::format("held-{}.trace", runs_ + 1);
    std::vector<std::string> options = access_trace_options(trace);
    for (std::string& option : stop_options(point_)) {
      options.push_back(std::move(option));
    }
    HeldRuns runs{
        .first = under_strace(strace_, options, command(drawn_.first, box)),
        .point = point_,
        .trace = trace,
        .second = command(drawn_.second, box),
        .first_text = subprocess_text(drawn_.first, "held"),
        .second_text =
            subprocess_text(drawn_.second, "while the other is held")};
    const HeldPair pair = run_while_held(runs, [&] { return context(); });
    std::string seen = seen_text("the held run", pair.first) +
                       seen_text("the run meanwhile", pair.second);
    if (!pair.held) {
      labels.emplace_back(
          "point not reached: the runs went one after the other");
    } else {
      labels.emplace_back(
          pair.second_waited ? "the second run waited for the held one"
                             : "the second run ended while the first was held");
    }
    const std::optional<std::string> end = sentinel_bytes(box.data);
    seen += fmt::format("sentinel after both: {}\n",
                        end ? harness::quoted(*end) : "absent");
    const Queued queued = queued_since(box, rows_before);
    std::vector<std::string> readings;
    const bool allowed = order_allows({&drawn_.first, &drawn_.second},
                                      {&pair.first, &pair.second}, queued, end,
                                      "held run first", readings) ||
                         order_allows({&drawn_.second, &drawn_.first},
                                      {&pair.second, &pair.first}, queued, end,
                                      "the other first", readings);
    if (!allowed) {
      breach(fmt::format(
                 "rule one-order broken: the two runs must end as one of them "
                 "run after the other would; rows queued: {}\nwhat each "
                 "order allows:\n{}",
                 queued_text(queued), fmt::join(readings, "\n")),
             seen);
    }
    left_behind(box, before, seen);
    later_run(box, end, seen);
  }

  std::map<std::string, std::int64_t> rows(const Sandbox& box) const {
    std::map<std::string, std::int64_t> counts;
    for (const Perch& perch : drawn_.first.perches) {
      counts[perch.id] =
          yeb_home::count_version_change_rows(box.data, perch.id);
    }
    return counts;
  }

  Queued queued_since(const Sandbox& box,
                      const std::map<std::string, std::int64_t>& before) const {
    Queued queued;
    for (const auto& [perch, count] : rows(box)) {
      queued.added[perch] = count - before.at(perch);
      if (queued.added[perch] != 0) {
        queued.newest[perch] =
            yeb_home::latest_version_change_body(box.data, perch);
      }
    }
    return queued;
  }

  static std::string queued_text(const Queued& queued) {
    std::vector<std::string> parts;
    for (const auto& [perch, rows] : queued.added) {
      parts.push_back(fmt::format("{}:{}", perch, rows));
    }
    return parts.empty() ? "no perch"
                         : fmt::format("{}", fmt::join(parts, " "));
  }

  // Once both runs have ended the perches hold only their own files, and
  // nothing else in the sandbox has changed.
  void left_behind(const Sandbox& box, const yeb_home::Snapshot& before,
                   const std::string& seen) const {
    std::set<std::string> spool_perches;
    for (const Scenario* s : {&drawn_.first, &drawn_.second, &drawn_.later}) {
      const Expectation e = expect(*s);
      spool_perches.insert(e.spool_perches.begin(), e.spool_perches.end());
    }
    const std::string prefix = drawn_.home_made ? "" : "data-home/";
    const std::vector<std::string> left = forbidden_changes(
        before, yeb_home::snapshot(box.root.path()),
        [&](const std::string& path, const yeb_home::Entry*,
            const yeb_home::Entry* after) {
          if (!prefix.empty() && path + "/" == prefix) return true;
          if (!path.starts_with(prefix)) return false;
          const fs::path relative(path.substr(prefix.size()));
          if (relative == "last-seen-version.json") return true;
          const auto depth = std::distance(relative.begin(), relative.end());
          // At the top of the data home a run that met another may keep a
          // file of its own (a lock, a note of the wait): only the home's
          // own files are held here.
          if (depth == 1) {
            return after == nullptr ||
                   after->kind != yeb_home::Entry::Kind::link;
          }
          if (depth != 3 || relative.begin()->string() != "yebery")
            return false;
          const std::string name = relative.filename().string();
          return spool_perches.contains(
                     std::next(relative.begin())->string()) &&
                 (name == "spool.db" || name.starts_with("spool.db-") ||
                  name == ".more-done");
        });
    if (!left.empty()) {
      breach(fmt::format("rule nothing-left-behind broken: once both runs "
                         "have ended, the perches hold only their own files "
                         "and nothing else changed; it also shows: {}",
                         fmt::join(left, ", ")),
             seen);
    }
  }

  // The run a host makes next, judged by the model on the home as the two
  // runs left it: news they owe is announced now, once, and news they gave
  // is not given again.
  void later_run(const Sandbox& box, const std::optional<std::string>& end,
                 std::string& seen) {
    Scenario next = drawn_.later;
    next.sentinel = {"as the two runs left it", end};
    const Expectation e = expect(next);
    const std::map<std::string, std::int64_t> before = rows(box);
    const testkit::CapturedOutput output =
        capture_bounded(command(next, box), subprocess_text(next, "next"),
                        [&] { return context(); });
    seen += seen_text("the run a host makes next", output);
    const Queued queued = queued_since(box, before);
    const std::optional<std::string> after = sentinel_bytes(box.data);
    const Recorded start{.exact = true, .bytes = end};
    const bool allowed = output_allowed(e, output) &&
                         std::ranges::any_of(e.outcomes, [&](const Outcome& o) {
                           std::vector<const Outcome*> announcing;
                           if (o.announce) announcing.push_back(&o);
                           return queued_allowed(announcing, queued) &&
                                  std::ranges::any_of(recorded_after(o, start),
                                                      [&](const Recorded& r) {
                                                        return r.holds(after);
                                                      });
                         });
    if (!allowed) {
      breach(fmt::format("rule one-order broken: the run a host makes next "
                         "must settle the news the two runs left ({}); rows "
                         "queued: {}, the sentinel now {}",
                         e.outcomes.front().why, queued_text(queued),
                         after ? harness::quoted(*after) : "absent"),
             seen);
    }
  }

  std::string context() const {
    return fmt::format("{}\nmeanwhile: {}\nscenario of the held run:\n{}",
                       point_text_.empty() ? "(tracing the undisturbed run)"
                                           : point_text_,
                       command_text(drawn_.second), describe(drawn_.first)) +
           (drawn_.home_made ? "" : "(VOR_HOME: a folder not yet made)\n");
  }

  [[noreturn]] void breach(const std::string& first,
                           const std::string& seen) const {
    throw PropertyBreach(fmt::format("{}\n{}\n{}", first, context(), seen));
  }

  const HeldScenario& drawn_;
  fs::path strace_;
  testkit::ScratchFolder scratch_;
  int runs_ = 0;
  fs::path tmpdir_;
  TracedCall point_;
  std::string point_text_;
};

void property_commands_held_at_a_point_settle_as_one_order() {
  const std::string_view name =
      "property_commands_held_at_a_point_settle_as_one_order";
  const std::optional<fs::path> strace = find_strace();
  if (!strace) {
    harness::out() << name << ": strace is missing; skipped\n";
    return;
  }
  // The points are drawn among the calls the yeb judged makes, and which
  // run waits for which hangs on them too: those classes are printed, not
  // required, so that a sound yeb of other calls never fails for them.
  static constexpr std::array<std::string_view, 9> kClasses{
      "hook-idle held while version-remind runs",
      "version-remind held while hook-idle runs",
      "hook-idle held while another session's hook-idle runs",
      "news due",
      "no news due",
      "remind forward",
      "remind back",
      "remind equal",
      "data home not yet made"};
  check_property({.name = name,
                  .ci_runs = 12,
                  .required_classes = kClasses,
                  .repeatable_runs = 12},
                 [&] {
                   std::vector<std::string> labels;
                   const HeldScenario drawn = draw_held_scenario(labels);
                   auto lock = env_lock.take();
                   HeldTry(drawn, *strace).run(labels);
                 });
}

constexpr std::array kCases{
    harness::make_case<&property_commands_held_at_a_point_settle_as_one_order>(
        "property_commands_held_at_a_point_settle_as_one_order")
        .of_kind(harness::CaseKind::integration),
};

}  // namespace

const std::span<const harness::CaseDescriptor> kHeldCases{kCases};

}  // namespace version_changelog::contract
