#include "model/contract_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "harness/text.hpp"
#include "model/json_readings.hpp"
#include "model/places_model.hpp"

namespace version_changelog::contract {
namespace {

using nlohmann::json;

// Past this size a changelog may be read only in part (an implementer's
// limit): the count is then only bounded from above.
constexpr std::size_t kFullyReadChangelog = 1u << 20;

std::optional<json> parse_json(std::string_view bytes) {
  // With exceptions off, a syntax error comes back as a discarded value, which is turned into
  // nullopt here so that malformed input is an ordinary case for the callers.
  json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// "unknown" when the payload member is absent.
enum class Flag { absent, is_true, other_true_like, other };

// Expects an object, which the caller has checked. Only is_true silences the hook for certain;
// absent and other both let the run go on, and other_true_like allows either.
Flag stop_hook_flag(const json& payload) {
  const auto it = payload.find("stop_hook_active");
  if (it == payload.end()) return Flag::absent;
  if (it->is_boolean()) return it->get<bool>() ? Flag::is_true : Flag::other;
  // A host that sends "true" or 1 means it; reading it either way is fair.
  if ((it->is_string() && it->get<std::string>() == "true") ||
      (it->is_number() && *it != 0)) {
    return Flag::other_true_like;
  }
  // Reached by values such as null, 0 or the string "yes", which count as not set.
  return Flag::other;
}

struct Candidates {
  std::set<std::string> certain;    // readable record of the session, ready
  std::set<std::string> uncertain;  // the same without a ready file
};

// The grammar caps no number; a reader holding the core numbers in 64 bits
// refuses a version past 2^64 - 1, an implementer's limit the model leaves
// open.
bool past_64_bits(const Semver& version) {
  constexpr std::string_view kLargest = "18446744073709551615";
  for (const std::string& number :
       {version.major, version.minor, version.patch}) {
    if (number.size() > kLargest.size() ||
        (number.size() == kLargest.size() && number > kLargest)) {
      return true;
    }
  }
  return false;
}

bool records_session(const json& info, const std::string& session) {
  if (!info.is_object()) return false;
  const auto it = info.find("session_id");
  return it != info.end() && it->is_string() &&
         it->get<std::string>() == session;
}

// A perch whose info.json only some sound readings take for the session's
// may be taken or passed over, like one without `ready`.
Candidates matching_perches(const Scenario& s, const std::string& session) {
  Candidates found;
  for (const Perch& perch : s.perches) {
    if (!perch.info) continue;
    const JsonReadings readings = json_readings(*perch.info);
    int matching = 0;
    for (const json& info : readings.values) {
      if (records_session(info, session)) ++matching;
    }
    if (matching == 0) continue;
    const bool every = !readings.may_refuse &&
                       matching == static_cast<int>(readings.values.size());
    (perch.ready && every ? found.certain : found.uncertain).insert(perch.id);
  }
  return found;
}

// The first perch with the id decides, and an unknown id counts as unusable. An absent or empty
// spool is usable because the run can still create its rows there.
bool spool_usable(const Scenario& s, const std::string& perch_id) {
  for (const Perch& perch : s.perches) {
    if (perch.id != perch_id) continue;
    return perch.spool == SpoolState::absent ||
           perch.spool == SpoolState::empty_file ||
           perch.spool == SpoolState::with_rows;
  }
  return false;
}

// The base for outcomes without a row: announce keeps its default of false. Callers that need
// another rule or a looser sentinel overwrite those fields afterwards.
Outcome silent(std::string why) {
  Outcome outcome;
  outcome.why = std::move(why);
  outcome.rule = "silent-guard";
  outcome.sentinel.kind = SentinelAfter::Kind::unchanged;
  return outcome;
}

// A block may quote the version in full or as without_build gives it. The second form is added
// only when it differs, so the list holds no duplicate.
std::vector<std::string> forms_of(const Semver& version) {
  std::vector<std::string> forms{version.text};
  if (without_build(version) != version.text) {
    forms.push_back(without_build(version));
  }
  return forms;
}

void expect_for_payload(const Scenario& s, const nlohmann::json& payload,
                        Expectation& e);
void expect_for_record(const Scenario& s, const std::optional<Semver>& recorded,
                       const Semver& running_version,
                       const std::set<std::string>& targets, Expectation& e);

void expect_hook_idle(const Scenario& s, Expectation& e) {
  e.exit = Expectation::Exit::zero;
  // Where the data home is decides what may change, whatever the guards.
  if (s.env.data_home != FolderVar::here) {
    e.home_is_data_home = false;
    e.elsewhere_is_data_home = s.env.data_home == FolderVar::elsewhere;
    // Without a data home named, where yeb keeps its data is its own, but
    // never the folder it starts in, which no variable names.
    e.elsewhere_unchecked = s.env.data_home != FolderVar::elsewhere;
  }
  if (s.env.echo_commune == "1") {
    e.outcomes.push_back(
        silent("YEB_ECHO_COMMUNE is \"1\": the hook stays silent"));
    return;
  }
  if (s.env.data_home != FolderVar::here) {
    e.outcomes.push_back(silent(
        "VOR_HOME does not name the sandbox home, whose perches are then no "
        "one's: nothing in it may change"));
    return;
  }
  const JsonReadings payloads = json_readings(s.payload.bytes);
  if (payloads.values.size() + (payloads.may_refuse ? 1 : 0) > 1) {
    e.notes.push_back(
        "the payload reads as JSON in more than one sound way: each reading's "
        "outcomes are allowed");
  }
  for (const json& payload : payloads.values) {
    expect_for_payload(s, payload, e);
  }
  if (payloads.may_refuse || payloads.values.empty()) {
    e.outcomes.push_back(silent("the payload is no JSON object: no session"));
  }
}

void expect_for_payload(const Scenario& s, const json& payload_value,
                        Expectation& e) {
  // Each sound reading of the payload is judged as its own run.
  const json* payload = &payload_value;
  if (!payload->is_object()) {
    e.outcomes.push_back(silent("the payload is no JSON object: no session"));
    return;
  }
  const Flag stop_hook = stop_hook_flag(*payload);
  if (stop_hook == Flag::is_true) {
    e.outcomes.push_back(
        silent("stop_hook_active is true: the hook stays silent"));
    return;
  }
  if (stop_hook == Flag::other_true_like) {
    e.notes.push_back(
        "stop_hook_active is true-like but not the boolean true: silence or "
        "the run below are both allowed");
    e.outcomes.push_back(silent("stop_hook_active read as true"));
  }
  const auto session = payload->find("session_id");
  if (session == payload->end() || !session->is_string()) {
    e.outcomes.push_back(
        silent("the payload has no session_id string: no perch"));
    return;
  }
  const Candidates candidates =
      matching_perches(s, session->get<std::string>());
  if (candidates.certain.empty() && candidates.uncertain.empty()) {
    e.outcomes.push_back(
        silent(fmt::format("no perch records the session {}",
                           harness::quoted(session->get<std::string>()))));
    return;
  }
  // Whether a perch without `ready` counts is yeb's to decide: it may
  // receive the row like any perch of the session, or be passed over.
  std::set<std::string> targets = candidates.certain;
  targets.insert(candidates.uncertain.begin(), candidates.uncertain.end());
  if (candidates.certain.empty()) {
    e.notes.push_back(
        "the perches of the session lack their ready file: ignoring them or "
        "taking one are both allowed");
    e.outcomes.push_back(silent("perches without a ready file ignored"));
  }
  e.spool_perches.insert(targets.begin(), targets.end());

  const std::optional<Semver> running =
      s.env.running ? parse_semver(*s.env.running) : std::nullopt;
  if (!running || past_64_bits(*running)) {
    // The built-in version, or none: the model cannot tell which.
    e.notes.push_back(
        running ? "VOR_OVERRIDE_PKG_VERSION has a number past 2^64 - 1, which "
                  "a reader may refuse: the outcome is open, within the "
                  "invariants"
        : s.env.running ? "VOR_OVERRIDE_PKG_VERSION is no semantic version: "
                          "the outcome is open, within the invariants"
                        : "VOR_OVERRIDE_PKG_VERSION is unset: the running "
                          "version is yeb's own, unknown here");
    Outcome quiet = silent("no announcement");
    quiet.rule = "one-announcement";
    quiet.sentinel.kind = SentinelAfter::Kind::unchanged_or_any_record;
    e.outcomes.push_back(quiet);
    Outcome told;
    told.why = "an announcement of an unknown upgrade";
    told.rule = "one-announcement";
    told.announce = true;
    told.perches = targets;
    told.sentinel.kind = SentinelAfter::Kind::unchanged_or_any_record;
    e.outcomes.push_back(told);
    return;
  }
  if (s.sentinel.folder) {
    Outcome kept = silent(
        "the sentinel is a folder: no record, and no record can be written "
        "there; silent, the folder left as it is");
    kept.rule = "first-install";
    e.outcomes.push_back(kept);
    return;
  }
  const std::vector<std::optional<Semver>> readings =
      recorded_readings(s.sentinel.bytes);
  if (readings.size() > 1) {
    e.notes.push_back(
        "the sentinel reads in more than one sound way: each reading's "
        "outcomes are allowed");
  }
  for (const std::optional<Semver>& recorded : readings) {
    expect_for_record(s, recorded, *running, targets, e);
  }
}

void expect_for_record(const Scenario& s, const std::optional<Semver>& recorded,
                       const Semver& running_version,
                       const std::set<std::string>& targets, Expectation& e) {
  const Semver* running = &running_version;
  if (!recorded) {
    Outcome first;
    first.why = s.sentinel.bytes
                    ? "the sentinel is no version record: a first install, "
                      "silent, recording the running version"
                    : "no sentinel: a first install, silent, recording the "
                      "running version";
    first.rule = "first-install";
    first.sentinel = {SentinelAfter::Kind::record_of, running->text};
    e.outcomes.push_back(first);
    return;
  }
  const int order = compare_precedence(*recorded, *running);
  if (order == 0) {
    Outcome equal;
    equal.why = fmt::format(
        "the recorded {} equals the running {} by precedence: silent, the "
        "sentinel left byte for byte",
        recorded->text, running->text);
    equal.rule = "equal-version";
    e.outcomes.push_back(equal);
    return;
  }
  if (order > 0) {
    Outcome newer;
    newer.why = fmt::format(
        "the recorded {} is newer than the running {}: no announcement; the "
        "sentinel kept or set to the running version",
        recorded->text, running->text);
    newer.rule = "downgrade";
    newer.sentinel = {SentinelAfter::Kind::unchanged_or_record_of,
                      running->text};
    e.outcomes.push_back(newer);
    return;
  }
  const auto [low, high] =
      allowed_steps(pointed_changelog(s), *recorded, *running);
  std::set<std::string> usable;
  std::set<std::string> blocked;
  for (const std::string& id : targets) {
    (spool_usable(s, id) ? usable : blocked).insert(id);
  }
  if (!usable.empty()) {
    Outcome told;
    told.why = fmt::format(
        "the recorded {} is older than the running {}: one version-change "
        "row, step count {}, then the sentinel records {}",
        recorded->text, running->text,
        low == high ? std::to_string(low)
                    : fmt::format("{} to {}", low,
                                  high == INT_MAX ? std::string("any")
                                                  : std::to_string(high)),
        running->text);
    told.rule = "one-announcement";
    told.announce = true;
    told.perches = usable;
    told.block = {forms_of(*recorded),
                  forms_of(*running),
                  low,
                  high,
                  release_date(pointed_changelog(s), *recorded),
                  release_date(pointed_changelog(s), *running)};
    told.sentinel = {SentinelAfter::Kind::record_of, running->text};
    e.outcomes.push_back(told);
  }
  if (!blocked.empty()) {
    Outcome kept;
    kept.why = fmt::format(
        "the upgrade {} -> {} cannot be queued (the spool of {} is unusable): "
        "no row, and the sentinel keeps the news for a later run",
        recorded->text, running->text, fmt::join(blocked, ", "));
    kept.rule = "news-kept";
    e.outcomes.push_back(kept);
  }
}

void expect_version_remind(const Scenario& s, Expectation& e) {
  e.home_is_data_home = true;
  // The contract does not look at version-remind's standard output.
  e.quiet_stdout = false;
  if (s.command.kind == YebCommand::Kind::version_remind_no_argument) {
    // Any nonzero exit will do here, with something on standard error. A malformed version below
    // is held more tightly, to exit 1 and a message that mentions semver.
    e.exit = Expectation::Exit::nonzero;
    e.stderr_required = true;
    Outcome refused = silent("version-remind without a version is refused");
    refused.rule = "remind-refused";
    e.outcomes.push_back(refused);
    return;
  }
  const std::optional<Semver> version = parse_semver(s.command.argument);
  if (!version) {
    e.exit = Expectation::Exit::one;
    e.stderr_mentions = "semver";
    Outcome refused = silent(fmt::format(
        "{} is no semantic version: exit 1, \"semver\" on standard error, "
        "nothing written",
        harness::quoted(s.command.argument)));
    refused.rule = "remind-refused";
    e.outcomes.push_back(refused);
    return;
  }
  Outcome set;
  set.why = fmt::format("version-remind {}: the sentinel records it, compact",
                        version->text);
  set.rule = "remind-record";
  // The last value asks for the compact spelling, which the hook-idle outcomes leave open.
  set.sentinel = {SentinelAfter::Kind::record_of, version->text, true};
  e.outcomes.push_back(set);
}

std::optional<Semver> version_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("version");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return parse_semver(it->get<std::string>());
}

}  // namespace

std::vector<std::optional<Semver>> recorded_readings(
    const std::optional<std::string>& bytes) {
  if (!bytes) return {std::nullopt};
  // The sentinel is yeb's own file: a record with bytes after it (a shorter
  // record written over a longer one, two appended, NUL padding) is no
  // JSON text, so no version record, and taking its first value would
  // announce a stale version or leave the broken file in place.
  const JsonReadings readings = json_readings(*bytes, AfterValue::make_no_json);
  std::vector<std::optional<Semver>> versions;
  const auto add = [&](std::optional<Semver> version) {
    for (const std::optional<Semver>& known : versions) {
      if (known.has_value() == version.has_value() &&
          (!known || known->text == version->text)) {
        return;
      }
    }
    versions.push_back(std::move(version));
  };
  bool refusable = readings.may_refuse || readings.values.empty();
  for (const json& value : readings.values) {
    std::optional<Semver> version = version_of(value);
    refusable = refusable || (version && past_64_bits(*version));
    add(std::move(version));
  }
  if (refusable) add(std::nullopt);
  return versions;
}

std::optional<Semver> recorded_version(
    const std::optional<std::string>& bytes) {
  // nlohmann's reader ends the text at a NUL byte, which is no JSON.
  if (!bytes || bytes->find('\0') != std::string::npos) return std::nullopt;
  const std::optional<json> value = parse_json(*bytes);
  if (!value || !value->is_object()) return std::nullopt;
  const auto it = value->find("version");
  if (it == value->end() || !it->is_string()) return std::nullopt;
  return parse_semver(it->get<std::string>());
}

std::pair<int, int> allowed_steps(const Changelog* changelog,
                                  const Semver& old_version,
                                  const Semver& new_version) {
  if (changelog == nullptr) return {1, INT_MAX};
  if (changelog->kind != Changelog::Kind::entries) return {1, 1};
  int must = 0;
  int may = 0;
  int headings = 0;
  bool ordered = true;
  std::optional<Semver> previous;
  // A release under a second heading (a merge that kept both sides, an
  // entry continued further down) is still one release: the count is of
  // releases. Versions that differ only in build metadata have one
  // precedence, and a reader may count them as one release or as two.
  std::vector<Semver> seen;
  std::vector<Semver> seen_canonical;
  bool newest_passed = false;
  const auto among = [](const std::vector<Semver>& versions, const Semver& v,
                        bool by_text) {
    return std::ranges::any_of(versions, [&](const Semver& other) {
      return by_text ? other.text == v.text : compare_precedence(other, v) == 0;
    });
  };
  for (const ChangelogEntry& entry : changelog->entries) {
    if (entry.form == HeadingForm::unreleased) continue;
    ++headings;
    const std::optional<Semver> version = parse_semver(entry.version);
    if (!version) {
      // A near-miss a lenient reader may take for a version.
      ++may;
      continue;
    }
    const bool again = among(seen, *version, false);
    if (!again) {
      if (previous && compare_precedence(*version, *previous) >= 0)
        ordered = false;
      previous = version;
    } else if (newest_passed && compare_precedence(*version, new_version) > 0) {
      // A newer release's second heading below the new version's: a
      // reader counting by position from the new version's heading takes
      // it in, one counting by precedence leaves it out.
      ordered = false;
    }
    if (compare_precedence(*version, new_version) <= 0) newest_passed = true;
    const bool text_again = among(seen, *version, true);
    seen.push_back(*version);
    if (compare_precedence(*version, old_version) <= 0 ||
        compare_precedence(*version, new_version) > 0) {
      continue;
    }
    if (!text_again) ++may;
    const bool canonical = (entry.form == HeadingForm::bracket_dated ||
                            entry.form == HeadingForm::bracket_plain) &&
                           entry.heading_suffix.empty();
    // Markdown strips the spaces and tabs that end a heading line, and ends
    // a line at LF, CRLF or a lone CR alike.
    if (canonical && !among(seen_canonical, *version, false)) {
      ++must;
      seen_canonical.push_back(*version);
    }
  }
  const std::size_t size = render_changelog(*changelog).value_or("").size();
  if (!ordered) {
    // Counting by position or by precedence differ; both are readings of
    // "the entries above the old version up to the new one".
    return {1, std::max(1, headings)};
  }
  // A reader that refuses ill-formed UTF-8 may read nothing of the file.
  if (size > kFullyReadChangelog || holds_ill_formed_utf8(*changelog)) must = 0;
  return {std::max(1, must), std::max(1, may)};
}

bool dated(HeadingForm form) {
  return form != HeadingForm::bracket_plain && form != HeadingForm::unreleased;
}

DateRule release_date(const Changelog* changelog, const Semver& version) {
  DateRule rule;
  if (changelog == nullptr || changelog->kind != Changelog::Kind::entries) {
    return rule;
  }
  std::set<std::string> own;
  std::vector<std::string> canonical;
  // Keep a Changelog headings of the version, dated or not: under two of
  // them (a release listed twice) a reader may take the first, the dated
  // one or either date, so no one date is fixed.
  int bracketed = 0;
  rule.known = true;
  for (const ChangelogEntry& entry : changelog->entries) {
    const std::optional<Semver> heading = parse_semver(entry.version);
    if (heading && compare_precedence(*heading, version) == 0 &&
        (entry.form == HeadingForm::bracket_dated ||
         entry.form == HeadingForm::bracket_plain)) {
      ++bracketed;
    }
    if (!dated(entry.form)) continue;
    if (!heading) {
      rule.possible.insert(entry.date);
      continue;
    }
    if (compare_precedence(*heading, version) != 0) {
      rule.foreign.insert(entry.date);
      continue;
    }
    own.insert(entry.date);
    if (entry.form == HeadingForm::bracket_dated &&
        entry.heading_suffix.empty() && entry.version == version.text &&
        !holds_ill_formed_utf8(*changelog)) {
      canonical.push_back(entry.date);
    }
  }
  for (const std::string& date : own) rule.foreign.erase(date);
  rule.possible.insert(own.begin(), own.end());
  const std::size_t size = render_changelog(*changelog).value_or("").size();
  if (canonical.size() == 1 && bracketed == 1 && size <= kFullyReadChangelog) {
    rule.shown = canonical.front();
  }
  return rule;
}

Expectation expect(const Scenario& scenario) {
  Expectation e;
  if (scenario.command.kind == YebCommand::Kind::hook_idle) {
    expect_hook_idle(scenario, e);
    hold_read_places(scenario, e);
    hold_unusable_pointer(scenario, e);
  } else {
    expect_version_remind(scenario, e);
  }
  return e;
}

}  // namespace version_changelog::contract
