/*
 * Builds one random data home and one run against it, using RapidCheck draws, so it has to be
 * called from inside a running property. The kind of run is drawn first and decides how the
 * recorded and running versions relate. The recorded version then becomes the sentinel, and a
 * changelog, perches and payload are added around it. Positions in kVersions stand for age, so
 * "older" and "newer" are index comparisons, and the array must stay sorted.
 */
#include "time_scenario.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <array>
#include <string_view>

#include "contract_runs.hpp"
#include "yeb_home/home.hpp"

namespace version_changelog::contract {
namespace {

// Oldest first; a pre-release and build metadata among them, since both
// change what a record of "the same version" may look like.
constexpr std::array<std::string_view, 6> kVersions{
    "1.9.0", "1.10.9", "1.10.10", "1.11.0-rc.1", "1.11.0", "2.0.0+build.5"};

// Both ends are included, hence high + 1 for inRange, whose upper bound is exclusive. RapidCheck
// narrows inRange at small sizes; fixing the size at 100 opens the full range from the first test
// case on.
int draw_index(int low, int high) {
  return *rc::gen::resize(100, rc::gen::inRange(low, high + 1));
}

// The index is not checked, so callers keep it between 0 and kVersions.size() - 1.
std::string version_at(int index) {
  return std::string(kVersions[static_cast<std::size_t>(index)]);
}

Changelog plain_changelog() {
  Changelog changelog;
  // Walks from newest to oldest. The test runs before the decrement, so the body sees 5 down to 0
  // and the unsigned index never wraps inside it: 2.0.0+build.5 comes first, dated 2026-05-15, and
  // 1.9.0 last, dated 2026-05-10.
  for (std::size_t i = kVersions.size(); i-- > 0;) {
    changelog.entries.push_back({.form = HeadingForm::bracket_dated,
                                 .version = std::string(kVersions[i]),
                                 .date = fmt::format("2026-05-{:02}", 10 + i),
                                 .lines = {"- A change."}});
  }
  return changelog;
}

SentinelFile sentinel_of(const std::optional<std::string>& version,
                         std::vector<std::string>& labels) {
  if (!version) {
    labels.push_back("sentinel absent");
    return {"absent", std::nullopt};
  }
  if (*rc::gen::arbitrary<bool>()) {
    labels.push_back("sentinel pretty-printed");
    return {"record, pretty-printed",
            fmt::format("{{\n  \"version\": \"{}\"\n}}\n", *version)};
  }
  labels.push_back("sentinel compact");
  return {"record, compact", compact_record(*version)};
}

// The session's perch, holding a spool or not, and up to two others that
// must never receive anything.
std::vector<Perch> perches_of(std::vector<std::string>& labels,
                              std::vector<std::string>& other_sessions) {
  std::vector<Perch> perches;
  Perch self;
  self.id = std::string(kSelfPerch);
  self.label = "readable";
  self.info =
      yeb_home::perch_record(kSelfPerch, "listen", kSession, "listener");
  if (*rc::gen::arbitrary<bool>()) {
    self.spool = SpoolState::with_rows;
    labels.push_back("spool with earlier rows");
  }
  perches.push_back(self);
  const int others = draw_index(0, 2);
  for (int i = 0; i < others; ++i) {
    const std::string id = fmt::format("agent-{}", i + 2);
    Perch other;
    other.id = id;
    other.label = "readable";
    // Must precede the record below, which reads this session back through back().
    other_sessions.push_back(fmt::format("session-{}", i + 2));
    other.info =
        yeb_home::perch_record(id, "listen", other_sessions.back(), "listener");
    other.spool = SpoolState::with_rows;
    perches.push_back(other);
  }
  if (others > 0) labels.push_back("other perches");
  return perches;
}

}  // namespace

TimeScenario draw_time_scenario(std::vector<std::string>& labels) {
  TimeScenario drawn;
  // Weights out of 10: about six runs in ten announce.
  drawn.kind = *rc::gen::weightedElement<TimeScenario::Kind>(
      {{6, TimeScenario::Kind::announcing},
       {2, TimeScenario::Kind::quiet},
       {2, TimeScenario::Kind::remind}});
  const int last = static_cast<int>(kVersions.size()) - 1;
  Scenario& s = drawn.scenario;
  switch (drawn.kind) {
    case TimeScenario::Kind::announcing: {
      const int to = draw_index(1, last);
      // Stops at to - 1, so the record is strictly older; to = 3 draws from 0 to 2. This is why to
      // starts at 1.
      drawn.old_version = version_at(draw_index(0, to - 1));
      drawn.new_version = version_at(to);
      labels.push_back("announcing run");
      break;
    }
    case TimeScenario::Kind::quiet: {
      const int to = draw_index(0, last);
      drawn.new_version = version_at(to);
      switch (draw_index(0, 2)) {
        case 0:
          drawn.old_version = drawn.new_version;
          labels.push_back("quiet run: record equal");
          break;
        case 1:
          // When to is already the last index, only the equal version can be drawn.
          drawn.old_version = version_at(draw_index(to, last));
          labels.push_back("quiet run: record newer or equal");
          break;
        default:
          labels.push_back("quiet run: first install");
          break;
      }
      break;
    }
    case TimeScenario::Kind::remind: {
      drawn.new_version = version_at(draw_index(0, last));
      if (*rc::gen::arbitrary<bool>()) {
        // Drawn independently of the new version, so the record may be older, equal or newer.
        drawn.old_version = version_at(draw_index(0, last));
      }
      s.command = {YebCommand::Kind::version_remind, drawn.new_version};
      labels.push_back("version-remind run");
      break;
    }
  }
  // Needs old_version settled by the switch above; left unset, it yields an absent sentinel.
  s.sentinel = sentinel_of(drawn.old_version, labels);
  s.changelog = plain_changelog();
  s.perches = perches_of(labels, drawn.other_sessions);
  s.payload = {"session of the first perch", session_payload(kSession)};
  // A remind run carries its version in the command instead.
  if (drawn.kind != TimeScenario::Kind::remind) {
    s.env.running = drawn.new_version;
  }
  return drawn;
}

}  // namespace version_changelog::contract
