/*
 * Draws random scenarios for the hook-idle and version-remind commands with RapidCheck. For
 * hook-idle a running version is drawn first and the recorded version is derived from it or drawn
 * apart; the sentinel, changelogs and decoys are then built around that pair, put in order of
 * precedence where a changelog needs an old and a new end. Later steps may overwrite what earlier
 * ones filled in, so the order of calls in draw_hook_idle_scenario decides what survives. Along
 * the way, labels for the coverage counts are appended to a vector the caller owns. Payload,
 * perches and decoy perches meet through one session name, kSession.
 */
#include "model/scenario_gen.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "model/draw_choices.hpp"
#include "model/semver.hpp"
#include "yeb_home/home.hpp"

namespace version_changelog::contract {
namespace {

using nlohmann::ordered_json;

std::string draw_number() {
  switch (pick<int>({{10, 0}, {3, 1}, {1, 2}})) {
    case 0:
      return std::to_string(draw_int(0, 20));
    case 1:
      return std::to_string(draw_int(0, 100000));
    // rc::gen::inRange scales its span with RapidCheck's current size, so resizing to 100, the
    // nominal size, opens the whole span even in the early, small cases. The upper bound of 2^53
    // is exclusive.
    default:
      // Large, yet within what any reader's 64-bit integers hold.
      return std::to_string(*rc::gen::resize(
          100, rc::gen::inRange<std::int64_t>(0, std::int64_t{1} << 53)));
  }
}

constexpr std::string_view kIdentifierChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-";

// Draws one to six letters, digits or hyphens. A digits-only draw such as 007 becomes x007, so the
// result can reach seven characters. A lone hyphen is kept, as the grammar allows it.
std::string draw_alphanumeric() {
  const int length = draw_int(1, 6);
  std::string id;
  for (int i = 0; i < length; ++i) {
    id.push_back(kIdentifierChars[static_cast<std::size_t>(
        draw_int(0, static_cast<int>(kIdentifierChars.size()) - 1))]);
  }
  // Digits only would be a numeric identifier, whose leading zero is barred.
  if (std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) {
    id.insert(0, "x");
  }
  return id;
}

// Three kinds of identifier are mixed: known words, where RC and rc differ because SemVer compares
// words in ASCII order, numbers up to 12, and free text. Numbers on both sides of 9 and 10 show
// whether they are compared as numbers.
std::string draw_pre_release_identifier() {
  switch (pick<int>({{4, 0}, {4, 1}, {2, 2}})) {
    case 0:
      return pick<std::string>(
          {{3, "rc"}, {2, "alpha"}, {2, "beta"}, {1, "pre"}, {1, "RC"}});
    case 1:
      return std::to_string(draw_int(0, 12));
    default:
      return draw_alphanumeric();
  }
}

// 001 is valid here although a pre-release may not hold it: SemVer bars leading zeros only in the
// core numbers and in numeric pre-release identifiers.
std::string draw_build_identifier() {
  return chance(50) ? std::string(pick<std::string>(
                          {{1, "build"}, {1, "001"}, {1, "sha"}, {1, "ci"}}))
                    : draw_alphanumeric();
}

std::string join_dots(const std::vector<std::string>& parts) {
  return fmt::format("{}", fmt::join(parts, "."));
}

std::string draw_identifiers(std::string (*draw)(), int most) {
  std::vector<std::string> parts;
  const int count = draw_int(1, most);
  for (int i = 0; i < count; ++i) parts.push_back(draw());
  return join_dots(parts);
}

// The pre-release comes from `pre` and v.pre_release is ignored, so a caller can put a changed one
// in place while the core and build of `v` stay. For 1.2.3+ci and rc.1 the result is
// 1.2.3-rc.1+ci, the order the grammar asks for.
std::string with_pre_release(const Semver& v, const std::string& pre) {
  std::string text = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  if (!pre.empty()) text += "-" + pre;
  if (!v.build.empty()) text += "+" + join_dots(v.build);
  return text;
}

std::string core_text(const std::string& major, const std::string& minor,
                      const std::string& patch) {
  return fmt::format("{}.{}.{}", major, minor, patch);
}

// n + delta for a number written without leading zeros; nothing below 0.
std::string add(const std::string& number, std::int64_t delta) {
  // Version numbers are text and may exceed 64 bits. Up to 15 digits std::stoll cannot overflow;
  // anything longer comes back unchanged, so adding to it is no step at all. For shorter numbers,
  // 9 plus 1 gives 10 and 0 minus 1 stays 0.
  if (number.size() > 15) return number;
  const std::int64_t value = std::stoll(number) + delta;
  return std::to_string(std::max<std::int64_t>(0, value));
}

ordered_json any_json_scalar() {
  switch (draw_int(0, 6)) {
    case 0:
      return nullptr;
    case 1:
      return true;
    case 2:
      return false;
    case 3:
      return draw_int(-5, 1000);
    case 4:
      return 3.25;
    case 5:
      return "text";
    default:
      return ordered_json::array({1, "two"});
  }
}

// The record's bytes in one of the formattings a person or a tool writes.
std::string format_record(const std::string& version,
                          std::vector<std::string>& labels) {
  // Adds exactly one label in each case, which draw_sentinel relies on when it takes the first
  // label as the sentinel's own. The forms hold the same version and differ in layout, member
  // order and extra members.
  ordered_json record;
  switch (pick<int>({{3, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}})) {
    case 0:
      labels.push_back("sentinel record: compact");
      return compact_record(version);
    case 1:
      labels.push_back("sentinel record: spaced with a line end");
      return fmt::format("{{ \"version\" : \"{}\" }}\n", version);
    case 2:
      labels.push_back("sentinel record: pretty-printed");
      record["version"] = version;
      return record.dump(2) + "\n";
    case 3:
      labels.push_back("sentinel record: extra members");
      record["installed_at"] = "2026-05-01T00:00:00Z";
      record["version"] = version;
      record["extra"] = any_json_scalar();
      return record.dump();
    default:
      labels.push_back("sentinel record: tabs and CRLF");
      return fmt::format("{{\r\n\t\"version\":\t\"{}\"\r\n}}\r\n", version);
  }
}

// The record as editors, other tools and half-finished writes leave it.
SentinelFile left_behind_record(const std::string& recorded,
                                std::vector<std::string>& labels) {
  const std::string record = compact_record(recorded);
  std::string label;
  std::string bytes;
  switch (draw_int(0, 7)) {
    case 0:
      label = "sentinel record with a byte order mark";
      bytes = "\xEF\xBB\xBF" + record;
      break;
    case 1:
      label = "sentinel record padded with NUL bytes";
      bytes =
          record + std::string(static_cast<std::size_t>(draw_int(1, 64)), '\0');
      break;
    case 2:
      label = "sentinel record with trailing garbage";
      bytes = record + pick<std::string>({{1, "x"},
                                          {1, "\n{\"version\":\"0.0.1\"}"},
                                          {1, "}\n"},
                                          {1, "\n<<<<<<< HEAD\n"}});
      break;
    case 3:
      label = "sentinel record with trailing white space";
      bytes = record + " \t\n\n";
      break;
    case 4:
      // nlohmann::json keeps the last of two equal names, while other readers may take the first.
      // The second version is a neighbour and can happen to equal the first.
      label = "sentinel record naming its version twice";
      bytes = fmt::format(R"({{"version":"{}","version":"{}"}})", recorded,
                          draw_neighbour(recorded));
      break;
    case 5:
      label = "sentinel record with non-UTF-8 bytes";
      bytes =
          fmt::format("{{\"version\":\"{}\",\"by\":\"caf\xe9\"}}", recorded);
      break;
    case 6:
      // `bytes` stays empty here and is still returned as a value, so this is a file of zero bytes
      // and not an absent sentinel.
      label = "sentinel an empty file";
      break;
    default:
      label = "sentinel record with CR line ends";
      bytes = fmt::format("{{\r\t\"version\": \"{}\"\r}}\r", recorded);
      break;
  }
  labels.push_back(label);
  labels.push_back("kind files: sentinel as other tools leave it");
  return {label, bytes};
}

std::string draw_bytes() {
  const int length = draw_int(0, 40);
  std::string bytes;
  for (int i = 0; i < length; ++i) {
    bytes.push_back(static_cast<char>(draw_int(0, 255)));
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Environment.

FolderVar draw_folder_var(int here_percent) {
  // The share left over is split in three by integer division: 88 leaves 12, so 4 each, and 70
  // leaves 30, so 10 each. pick takes weights, so a remainder lost to rounding would only shift
  // the odds.
  const int rest = (100 - here_percent) / 3;
  return pick<FolderVar>(
      {{static_cast<std::size_t>(here_percent), FolderVar::here},
       {static_cast<std::size_t>(rest), FolderVar::elsewhere},
       {static_cast<std::size_t>(rest), FolderVar::unset},
       {static_cast<std::size_t>(rest), FolderVar::empty}});
}

std::string_view folder_var_name(FolderVar var) {
  switch (var) {
    case FolderVar::here:
      return "the sandbox home";
    case FolderVar::elsewhere:
      return "elsewhere";
    case FolderVar::unset:
      return "unset";
    case FolderVar::empty:
      return "empty";
  }
  return "?";
}

Environment draw_environment(const std::string& running,
                             std::vector<std::string>& labels) {
  Environment env;
  env.data_home = draw_folder_var(88);
  env.plugin_root = draw_folder_var(85);
  env.user_home = draw_folder_var(70);
  // Without VOR_HOME the data home may lie under HOME: keep HOME in a
  // scratch folder, never the real one.
  if (env.data_home == FolderVar::unset || env.data_home == FolderVar::empty) {
    env.user_home = FolderVar::elsewhere;
  }
  labels.push_back(fmt::format("VOR_HOME {}", folder_var_name(env.data_home)));
  labels.push_back(
      fmt::format("CLAUDE_PLUGIN_ROOT {}", folder_var_name(env.plugin_root)));
  labels.push_back(fmt::format("HOME {}", folder_var_name(env.user_home)));
  // In the last case env.running keeps its empty optional, so the variable is unset, which is not
  // the same as the empty string of case 2. A near-miss can be the empty string too.
  switch (pick<int>({{85, 0}, {5, 1}, {5, 2}, {5, 3}})) {
    case 0:
      env.running = running;
      labels.push_back("running version set");
      break;
    case 1:
      env.running = draw_near_miss(running);
      labels.push_back("running version a near-miss");
      break;
    case 2:
      env.running = "";
      labels.push_back("running version empty");
      break;
    default:
      labels.push_back("running version unset");
      break;
  }
  env.echo_commune = pick<std::optional<std::string>>(
      {{80, std::nullopt}, {6, "1"}, {4, "0"}, {4, ""}, {3, "true"}, {3, "2"}});
  labels.push_back(env.echo_commune
                       ? fmt::format("YEB_ECHO_COMMUNE={}", *env.echo_commune)
                       : "YEB_ECHO_COMMUNE unset");
  return env;
}

// ---------------------------------------------------------------------------
// Perches and the payload.

constexpr std::string_view kSession = "test-session";

// Sessions another perch may record: some resemble the payload's.
std::string draw_other_session(std::vector<std::string>& labels) {
  // The other choices differ from kSession by case, a missing or added character or a trailing
  // space, so only an exact comparison of the whole text tells them apart from it.
  const std::string session = pick<std::string>({{3, "other-session"},
                                                 {2, "test-session-2"},
                                                 {2, "Test-Session"},
                                                 {1, "test-sessio"},
                                                 {1, "test-session "},
                                                 {1, "xtest-session"}});
  if (session != "other-session")
    labels.push_back("perch of a resembling session");
  return session;
}

// info.json as other tools and older versions leave it.
std::string left_behind_info(const std::string& id, const std::string& session,
                             const std::string& record, std::string& label) {
  switch (draw_int(0, 4)) {
    case 0:
      label = "info.json with a byte order mark";
      return "\xEF\xBB\xBF" + record;
    case 1:
      label = "info.json padded with NUL bytes";
      return record + std::string(16, '\0');
    case 2:
      label = "info.json naming its session twice";
      // Either order is drawn, so neither a reader that takes the first session_id nor one that
      // takes the last agrees with the perch's session every time.
      return chance(50) ? fmt::format(R"({{"yeb_id":"{}","session_id":"{}",)"
                                      R"("session_id":"other-session"}})",
                                      id, session)
                        : fmt::format(R"({{"yeb_id":"{}","session_id":)"
                                      R"("other-session","session_id":"{}"}})",
                                      id, session);
    case 3:
      label = "info.json pretty-printed with CRLF";
      return fmt::format(
          "{{\r\n  \"yeb_id\": \"{}\",\r\n  \"session_id\": "
          "\"{}\"\r\n}}\r\n",
          id, session);
    default:
      label = "info.json with non-UTF-8 bytes";
      return fmt::format(R"({{"yeb_id":"{}","session_id":"{}","note":"caf)"
                         "\xe9"
                         R"("}})",
                         id, session);
  }
}

// A usable spool is absent, an empty file or a database with rows; otherwise the draw can also
// give a file that is no database or a folder. draw_perches passes false only for the perch of
// kSession that it draws first.
Perch draw_perch(std::string id, const std::string& session, bool usable_spool,
                 std::vector<std::string>& labels) {
  Perch perch;
  perch.id = std::move(id);
  const int state =
      pick<int>({{80, 0}, {5, 1}, {5, 2}, {5, 3}, {3, 4}, {2, 5}});
  const std::string record =
      yeb_home::perch_record(perch.id, "listen", session, "listener");
  switch (state) {
    case 0:
      perch.label = "readable";
      perch.info = chance(80) ? record
                              : yeb_home::short_perch_record(perch.id, "listen",
                                                             session);
      break;
    case 1:
      perch.label = "info.json missing";
      break;
    case 2:
      perch.label = "info.json broken";
      perch.info = "{not json";
      break;
    case 3:
      perch.label = "info.json half-written";
      perch.info = record.substr(0, record.size() / 2);
      break;
    case 4:
      perch.label = "info.json with a session_id that is no string";
      perch.info = fmt::format(R"({{"yeb_id":"{}","session_id":{}}})", perch.id,
                               any_json_scalar().dump());
      break;
    default:
      perch.label = "info.json pretty-printed";
      perch.info = ordered_json::parse(record).dump(2) + "\n";
      break;
  }
  labels.push_back("perch " + perch.label);
  perch.ready = chance(92);
  if (!perch.ready) labels.push_back("perch without ready");
  // Both tables use the same numbering, that of the two arrays below, so a new SpoolState needs a
  // place at the same index in each.
  const int spool =
      usable_spool ? pick<int>({{70, 0}, {12, 1}, {18, 2}})
                   : pick<int>({{60, 0}, {10, 1}, {12, 2}, {9, 3}, {9, 4}});
  perch.spool = std::array{SpoolState::absent, SpoolState::empty_file,
                           SpoolState::with_rows, SpoolState::not_a_database,
                           SpoolState::folder}[static_cast<std::size_t>(spool)];
  if (perch.spool == SpoolState::with_rows) perch.earlier_rows = draw_int(0, 2);
  labels.push_back(std::string("spool ") +
                   std::array{"absent", "an empty file", "with earlier rows",
                              "not a database",
                              "a folder"}[static_cast<std::size_t>(spool)]);
  return perch;
}

// draw_perches takes at most five of these, one for kSession and four others, so the pool cannot
// run out; a larger draw there needs more ids.
constexpr std::array<std::string_view, 8> kPerchIds{
    "test-yeb", "a-first", "agent-2", "b-perch",
    "zz-last",  "c-self",  "0-zero",  "Test-Yeb"};

std::vector<Perch> draw_perches(std::vector<std::string>& labels) {
  std::vector<Perch> perches;
  std::vector<std::string_view> ids(kPerchIds.begin(), kPerchIds.end());
  // Takes without putting back: an id becomes a folder name under yebery/ and has to be unique in
  // a scenario. The pool must not be empty, or the range given to draw_int would run from 0 to -1.
  const auto take_id = [&] {
    const std::size_t at =
        static_cast<std::size_t>(draw_int(0, static_cast<int>(ids.size()) - 1));
    const std::string id(ids[at]);
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    return id;
  };
  // The perch of kSession goes in first, so the front perch that draw_left_behind_forms changes is
  // this one whenever it exists.
  if (chance(88)) {
    perches.push_back(
        draw_perch(take_id(), std::string(kSession), false, labels));
  } else {
    labels.push_back("no perch of the session");
  }
  const int others = pick<int>({{5, 0}, {3, 1}, {2, 2}, {1, 4}});
  for (int i = 0; i < others; ++i) {
    const bool same = chance(8);
    if (same) labels.push_back("two perches of one session");
    perches.push_back(draw_perch(
        take_id(), same ? std::string(kSession) : draw_other_session(labels),
        true, labels));
  }
  labels.push_back(
      fmt::format("{} perch(es)", std::min<std::size_t>(perches.size(), 3)) +
      (perches.size() > 3 ? "+" : ""));
  return perches;
}

// The payload as hosts and the tools between them send it.
void left_behind_payload(Payload& payload, std::vector<std::string>& labels) {
  std::string& bytes = payload.bytes;
  switch (draw_int(0, 4)) {
    case 0:
      bytes.insert(0, "\xEF\xBB\xBF");
      payload.label = "a JSON object after a byte order mark";
      break;
    case 1:
      bytes += pick<std::string>({{1, std::string(8, '\0')},
                                  {1, "\n{\"session_id\":\"other-session\"}"},
                                  {1, "x"}});
      payload.label = "a JSON object with bytes after it";
      break;
    case 2:
      bytes += "\r\n";
      payload.label = "a JSON object with a CRLF line end";
      break;
    case 3:
      // The inserted text ends in a comma and needs a member after it, which is why a bare {} of
      // two bytes is passed over. The new session_id comes first, so a reader that keeps the last
      // one still sees the payload's own, if it has one.
      if (bytes.size() > 2 && bytes.front() == '{') {
        bytes.insert(1, R"("session_id":"other-session",)");
      }
      payload.label = "a JSON object naming its session twice";
      break;
    default:
      if (bytes.size() > 2 && bytes.front() == '{') {
        bytes.insert(1, "\"note\":\"caf\xe9\",");
      }
      payload.label = "a JSON object with non-UTF-8 bytes";
      break;
  }
  labels.push_back("payload " + payload.label.substr(2));
  labels.push_back("kind files: payload as hosts send it");
}

Payload draw_payload(std::vector<std::string>& labels) {
  Payload payload;
  if (chance(5)) {
    const std::string bytes = pick<std::string>({{1, ""},
                                                 {1, "not json"},
                                                 {1, "[]"},
                                                 {1, "null"},
                                                 {1, "{\"session_id\":"}});
    payload = {"no JSON object", bytes};
    labels.push_back("payload no JSON object");
    return payload;
  }
  ordered_json object = ordered_json::object();
  // Members are gathered in a vector first so that their order can be reversed before they go into
  // the object, which keeps insertion order.
  std::vector<std::pair<std::string, ordered_json>> members;
  const int session = pick<int>({{80, 0}, {5, 1}, {5, 2}, {4, 3}, {6, 4}});
  switch (session) {
    case 0:
      members.emplace_back("session_id", std::string(kSession));
      labels.push_back("payload session of a perch");
      break;
    case 1:
      members.emplace_back("session_id", "unknown-session");
      labels.push_back("payload session of no perch");
      break;
    case 2:
      // test-sess is the beginning of kSession, so a reader that compares prefixes takes it for a
      // match.
      members.emplace_back("session_id", "test-sess");
      labels.push_back("payload session a prefix of a perch's");
      break;
    case 3:
      labels.push_back("payload without session_id");
      break;
    default:
      members.emplace_back("session_id", any_json_scalar());
      labels.push_back("payload session_id no string");
      break;
  }
  const int stop = pick<int>({{60, 0}, {15, 1}, {10, 2}, {15, 3}});
  switch (stop) {
    case 0:
      labels.push_back("stop_hook_active absent");
      break;
    case 1:
      members.emplace_back("stop_hook_active", false);
      labels.push_back("stop_hook_active false");
      break;
    case 2:
      members.emplace_back("stop_hook_active", true);
      labels.push_back("stop_hook_active true");
      break;
    default:
      members.emplace_back(
          "stop_hook_active",
          pick<ordered_json>(
              {{1, "true"}, {1, 1}, {1, 0}, {1, nullptr}, {1, "false"}}));
      labels.push_back("stop_hook_active no boolean");
      break;
  }
  const int extras = pick<int>({{4, 0}, {3, 1}, {2, 3}});
  // The same case can come up twice, and assigning by key below then keeps a single member, at the
  // position where the name first came. Only the x names carry the loop index and stay apart.
  for (int i = 0; i < extras; ++i) {
    switch (draw_int(0, 4)) {
      case 0:
        members.emplace_back("transcript_path", "/tmp/t.jsonl");
        break;
      case 1:
        members.emplace_back("hook_event_name", "Stop");
        break;
      case 2:
        // The session_id inside a nested object is not the payload's; a reader that searches the
        // text for the name instead of looking at the top level finds it.
        members.emplace_back("nested",
                             ordered_json{{"session_id", "other-session"}});
        break;
      case 3:
        members.emplace_back("cwd", "/work/\u00e9\u2028x");
        break;
      default:
        members.emplace_back(fmt::format("x{}", i), any_json_scalar());
        break;
    }
  }
  if (extras > 0) labels.push_back("payload with extra members");
  if (chance(30)) {
    std::ranges::reverse(members);
    labels.push_back("payload members reordered");
  }
  for (auto& [key, value] : members) object[key] = std::move(value);
  switch (pick<int>({{6, 0}, {2, 1}, {2, 2}})) {
    case 0:
      payload.bytes = object.dump();
      break;
    case 1:
      payload.bytes = object.dump(2);
      labels.push_back("payload pretty-printed");
      break;
    default:
      payload.bytes = object.dump() + "\n";
      labels.push_back("payload with a line end");
      break;
  }
  payload.label = "a JSON object";
  return payload;
}

// ---------------------------------------------------------------------------
// Decoys: tempting data where the contract does not point yeb.

// A version older than nearly every running version, so that a yeb that
// reads a decoy record announces where the model says it may not.
constexpr std::string_view kDecoyVersion = "0.0.1-decoy.1";

std::string decoy_changelog(const std::string& old_version,
                            const std::string& new_version) {
  // The draw may come back as absent or empty, with no entries; forcing the kind to entries makes
  // render_changelog write a file all the same, holding the decoy entries alone. The labels of
  // this draw are not passed on, so they do not count towards the scenario's real changelog.
  Changelog changelog = draw_changelog(old_version, new_version);
  changelog.kind = Changelog::Kind::entries;
  changelog.line_end = LineEnd::lf;
  changelog.filler_lines = 0;
  // Dates no real entry has, and pre-releases of the new version, which lie
  // between the two versions: a reader of the decoy counts more steps.
  std::vector<ChangelogEntry> entries;
  entries.push_back(
      {HeadingForm::bracket_dated, new_version, "2025-02-01", {"- A decoy."}});
  const Semver newer = parse_semver(new_version).value();
  // For a new version 1.4.0 this writes 1.4.0-decoy.6 of 2025-01-16 down to 1.4.0-decoy.1 of
  // 2025-01-11.
  for (int i = 6; i >= 1; --i) {
    entries.push_back({HeadingForm::bracket_dated,
                       fmt::format("{}.{}.{}-decoy.{}", newer.major,
                                   newer.minor, newer.patch, i),
                       fmt::format("2025-01-{:02}", 10 + i),
                       {"- A decoy."}});
  }
  // The drawn entries follow in their own order, without the new version, which already stands at
  // the top. The test is on text, so a version that differs from it only in build metadata stays.
  for (ChangelogEntry& entry : changelog.entries) {
    if (entry.version == new_version) continue;
    entry.date.replace(0, 4, "2025");
    entry.form = HeadingForm::bracket_dated;
    entries.push_back(std::move(entry));
  }
  changelog.entries = std::move(entries);
  return render_changelog(changelog).value_or("");
}

}  // namespace

// Stands outside the unnamed namespace, which is closed before it and opened again after, and so
// has external linkage. The perch records kSession and has a ready file of zero bytes, so a reader
// that looks in this folder finds a perch for that session.
void add_decoy_perch(std::vector<Decoy>& decoys, Decoy::Place place,
                     const std::string& folder) {
  const std::string id = pick<std::string>({{1, "test-yeb"}, {1, "decoy"}});
  decoys.push_back({place, folder + "/" + id + "/info.json",
                    yeb_home::perch_record(id, "listen", std::string(kSession),
                                           "listener")});
  decoys.push_back({place, folder + "/" + id + "/ready", ""});
}

namespace {

// Expects the two versions already in order, the lower first. It may also change the scenario:
// case 0 can take the real sentinel away, so it must run after the sentinel has been drawn.
std::vector<Decoy> draw_decoys(Scenario& s, const std::string& old_version,
                               const std::string& new_version, bool upgrade,
                               std::vector<std::string>& labels) {
  std::vector<Decoy> decoys;
  // A decoy tells most where the news is due.
  if (!chance(upgrade ? 24 : 6)) return decoys;
  const std::string record = compact_record(kDecoyVersion);
  switch (draw_int(0, 4)) {
    case 0:
      labels.push_back("decoy sentinel of a resembling name");
      if (chance(50)) {
        s.sentinel = {"absent", std::nullopt};
        labels.push_back("decoy sentinel beside no sentinel");
      }
      decoys.push_back({Decoy::Place::home,
                        pick<std::string>({{1, "last-seen-version.json~"},
                                           {1, "last-seen-version.json.bak"},
                                           {1, "Last-Seen-Version.json"},
                                           {1, ".last-seen-version.json.swp"}}),
                        record});
      break;
    case 1:
      labels.push_back("decoy changelog of a resembling name");
      decoys.push_back({Decoy::Place::home,
                        pick<std::string>({{1, "CHANGELOG.md.bak"},
                                           {1, "changelog.md"},
                                           {1, "CHANGELOG.md~"},
                                           {1, "docs/CHANGELOG.md"}}),
                        decoy_changelog(old_version, new_version)});
      break;
    case 2:
      labels.push_back("decoy perches in a second yebery folder");
      add_decoy_perch(decoys, Decoy::Place::home,
                      pick<std::string>({{1, "yebery.bak"},
                                         {1, "Yebery"},
                                         {1, "yebery-old"},
                                         {1, ".yebery"}}));
      break;
    case 3:
      labels.push_back("decoy data home and changelog in the working folder");
      decoys.push_back(
          {Decoy::Place::working_folder, "last-seen-version.json", record});
      decoys.push_back({Decoy::Place::working_folder, "CHANGELOG.md",
                        decoy_changelog(old_version, new_version)});
      add_decoy_perch(decoys, Decoy::Place::working_folder, "yebery");
      break;
    default:
      // A folder elsewhere (HOME, when it points there) holds a data home
      // of its own, and a changelog, that VOR_HOME and CLAUDE_PLUGIN_ROOT
      // do not name.
      if (s.env.data_home == FolderVar::elsewhere ||
          s.env.plugin_root == FolderVar::elsewhere) {
        // Here the folder elsewhere is one the variables do name, so files put there would be real
        // input and not decoys. The list stays empty and no label is added below.
        break;
      }
      labels.push_back(s.env.user_home == FolderVar::elsewhere
                           ? "decoy data home under HOME"
                           : "decoy data home in another folder");
      decoys.push_back(
          {Decoy::Place::elsewhere, "last-seen-version.json", record});
      decoys.push_back({Decoy::Place::elsewhere, "CHANGELOG.md",
                        decoy_changelog(old_version, new_version)});
      add_decoy_perch(decoys, Decoy::Place::elsewhere, "yebery");
      break;
  }
  if (!decoys.empty())
    labels.push_back("kind places: decoys where yeb must not read");
  return decoys;
}

void draw_changelog_leftovers(Changelog& changelog,
                              std::vector<std::string>& labels) {
  // Only kind entries renders these marks; on an absent or empty changelog the label would claim
  // something the file does not hold.
  if (changelog.kind != Changelog::Kind::entries) return;
  switch (draw_int(0, 2)) {
    case 0:
      changelog.byte_order_mark = true;
      labels.push_back("changelog with a byte order mark");
      break;
    case 1:
      changelog.heading_trailing_space = true;
      labels.push_back("changelog headings with trailing white space");
      break;
    default:
      changelog.latin1_line = true;
      labels.push_back("changelog with a Latin-1 line");
      break;
  }
  labels.push_back("kind files: changelog as editors leave it");
}

// Each file yeb reads, now and then, in a form other tools leave.
void draw_left_behind_forms(Scenario& s, const std::string& recorded,
                            std::vector<std::string>& labels) {
  if (chance(8)) s.sentinel = left_behind_record(recorded, labels);
  if (chance(2)) {
    // The third member sets `folder`. Being drawn second, this replaces a damaged record from the
    // step above if both come up.
    s.sentinel = {"a folder", std::nullopt, true};
    labels.push_back("sentinel a folder");
    labels.push_back("kind files: a folder where a file belongs");
  }
  if (chance(8) && !s.perches.empty()) {
    // The record is written anew with kSession, whatever the perch held before, so a front perch
    // of another session names kSession from here on.
    Perch& perch = s.perches.front();
    if (chance(80)) {
      perch.info = left_behind_info(
          perch.id, std::string(kSession),
          yeb_home::perch_record(perch.id, "listen", std::string(kSession),
                                 "listener"),
          perch.label);
      labels.push_back("perch " + perch.label);
      labels.push_back("kind files: info.json as other tools leave it");
    } else {
      perch.label = "info.json a folder";
      perch.info.reset();
      perch.info_folder = true;
      labels.push_back("perch info.json a folder");
      labels.push_back("kind files: a folder where a file belongs");
    }
  }
  if (chance(8)) left_behind_payload(s.payload, labels);
  if (chance(12)) draw_changelog_leftovers(s.changelog, labels);
}

// A canonical changelog from `new_version` down to `old_version`, with
// `between` pre-releases of the new version in between.
Changelog long_changelog(const Semver& newer, const std::string& new_version,
                         const std::string& old_version, int between) {
  Changelog changelog;
  changelog.entries.push_back({HeadingForm::bracket_dated,
                               new_version,
                               "2026-05-28",
                               {"- The newest."}});
  // Counts down so that the highest step stands first. The remainders keep the month within 1 to
  // 12 and the day within 1 to 28, so each date is valid: step 100 is dated 2026-05-17. The dates
  // therefore do not fall steadily along the list; only the step numbers do.
  for (int i = between; i >= 1; --i) {
    changelog.entries.push_back(
        {HeadingForm::bracket_dated,
         fmt::format("{}.{}.{}-step.{}", newer.major, newer.minor, newer.patch,
                     i),
         fmt::format("2026-{:02}-{:02}", 1 + i % 12, 1 + i % 28),
         {"- A step."}});
  }
  changelog.entries.push_back(
      {HeadingForm::bracket_dated, old_version, "2025-12-31", {"- The old."}});
  return changelog;
}

// Inputs at the sizes real hosts and users produce, and the grammar allows.
void draw_sizes(Scenario& s, const std::string& recorded, bool upgrade,
                std::vector<std::string>& labels) {
  // Sizes tell most where the news is due.
  if (!chance(upgrade ? 16 : 5)) return;
  labels.push_back("kind sizes: large inputs");
  // An unset, empty or near-miss running version gives no value here; the case that needs a real
  // running version then leaves the changelog as it is.
  const std::optional<Semver> running =
      s.env.running ? parse_semver(*s.env.running) : std::nullopt;
  switch (draw_int(0, 8)) {
    case 0:
      // 900 filler lines come to about 69,000 bytes with one-byte line ends, above the 65,536 of
      // 64 KiB; 1500 of them stay under 120,000.
      if (s.changelog.kind != Changelog::Kind::entries) break;
      // Past 64 KiB, a pipe's or a small buffer's size; below 1 MiB.
      s.changelog.filler_lines = static_cast<std::size_t>(draw_int(900, 1500));
      labels.push_back("changelog past 64 KiB");
      break;
    case 1: {
      // Around the two versions, whichever way they go.
      const std::optional<Semver> old = parse_semver(recorded);
      if (!running || !old) break;
      // With equal precedence `up` is false and the recorded version takes the top. The texts, not
      // the parsed values, go into the headings of both ends, so build metadata is kept there.
      const bool up = compare_precedence(*old, *running) < 0;
      s.changelog =
          long_changelog(up ? *running : *old, up ? *s.env.running : recorded,
                         up ? recorded : *s.env.running, draw_int(100, 600));
      labels.push_back("changelog of hundreds of entries");
      break;
    }
    case 2:
      if (s.changelog.kind != Changelog::Kind::entries) break;
      s.changelog.long_line =
          static_cast<std::size_t>(draw_int(70 * 1024, 150 * 1024));
      labels.push_back("changelog with a line past 64 KiB");
      break;
    case 3: {
      // The grammar caps neither identifiers nor numbers.
      const std::string tail(static_cast<std::size_t>(draw_int(300, 5000)),
                             'a');
      // Thirty digits do not fit in 64 bits. The two versions differ only in the last numeric
      // identifier, 2 against 1, so the running one is newer, and only a comparison that gets past
      // the long identifier finds that out.
      const std::string big =
          chance(50) ? "123456789012345678901234567890" : "1";
      const std::string newer = fmt::format("{}.2.3-{}.2", big, tail);
      const std::string older = fmt::format("{}.2.3-{}.1", big, tail);
      // Running version, sentinel and changelog are replaced together; changing one alone would
      // leave the three telling of different versions.
      s.env.running = newer;
      s.sentinel = {"record of a long version", compact_record(older)};
      s.changelog = long_changelog(parse_semver(newer).value(), newer, older,
                                   draw_int(0, 3));
      labels.push_back("long versions");
      break;
    }
    case 4:
      for (int i = draw_int(16, 48); i > 0; --i) {
        Perch perch;
        // Three digits with leading zeros make the names sort by number, crowd-009 before
        // crowd-010. None of the crowd records kSession, and they are added after the perches
        // already drawn.
        perch.id = fmt::format("crowd-{:03}", i);
        perch.label = "readable";
        perch.info = yeb_home::perch_record(
            perch.id, "listen", fmt::format("crowd-session-{}", i), "listener");
        s.perches.push_back(std::move(perch));
      }
      labels.push_back("many perches");
      break;
    case 5: {
      // The payload and the new perch must hold the same string, or the payload would match no
      // perch. The draw is 4 KiB to 64 KiB.
      const std::string session(
          static_cast<std::size_t>(draw_int(4 * 1024, 64 * 1024)), 's');
      s.payload = {"a JSON object with a long session id",
                   fmt::format(R"({{"session_id":"{}"}})", session)};
      Perch perch;
      perch.id = "long-session";
      perch.label = "readable";
      perch.info =
          yeb_home::perch_record(perch.id, "listen", session, "listener");
      s.perches.push_back(std::move(perch));
      labels.push_back("long session id");
      break;
    }
    case 6:
      // Position 1 is right after the opening brace, so the padding of 64 KiB to 200 KiB comes
      // before the payload's own members, and a reader that stops early misses session_id.
      // Payloads that start with anything else are left alone.
      if (s.payload.bytes.size() < 2 || s.payload.bytes.front() != '{') break;
      s.payload.bytes.insert(
          1, fmt::format(R"("transcript":"{}",)",
                         std::string(static_cast<std::size_t>(
                                         draw_int(64 * 1024, 200 * 1024)),
                                     't')));
      s.payload.label = "a JSON object of megabytes";
      labels.push_back("large payload");
      break;
    case 7:
      for (Perch& perch : s.perches) {
        // The first perch whose spool is absent or has rows gets the bulk, 256 KiB to 1 MiB of it.
        // A folder or a file that is no database cannot hold rows and is passed over, as is an
        // empty file.
        if (perch.spool != SpoolState::absent &&
            perch.spool != SpoolState::with_rows) {
          continue;
        }
        perch.spool = SpoolState::with_rows;
        perch.bulk_bytes =
            static_cast<std::size_t>(draw_int(1, 4)) * 256 * 1024;
        labels.push_back("large spool");
        break;
      }
      break;
    default:
      s.payload.writes = draw_int(2, 4);
      labels.push_back("payload in several pipe writes");
      break;
  }
}

}  // namespace

// The result has to be valid SemVer: draw_neighbour and draw_near_miss parse it and take value()
// without a check, which throws on an empty optional. A quarter carry a pre-release of up to three
// identifiers, and 12 in 100 build metadata of up to two.
std::string draw_version() {
  std::string text = core_text(draw_number(), draw_number(), draw_number());
  if (chance(25))
    text += "-" + draw_identifiers(&draw_pre_release_identifier, 3);
  if (chance(12)) text += "+" + draw_identifiers(&draw_build_identifier, 2);
  return text;
}

// The result may be older than `base`, newer or equal, so callers must compare before they speak
// of an upgrade. Steps down stop at zero: for 1.0.0, case 0 gives 1.0.0 back and case 2 stays
// within 1.0. Each result parses again, which draw_changelog depends on.
std::string draw_neighbour(const std::string& base) {
  const Semver v = parse_semver(base).value();
  const std::string pre = join_dots(v.pre_release);
  switch (draw_int(0, 11)) {
    case 0:
      return with_pre_release(
          {add(v.major, 0), add(v.minor, 0), add(v.patch, -1), {}, v.build, {}},
          pre);
    case 1:
      return core_text(v.major, v.minor, add(v.patch, 1));
    case 2:
      return core_text(v.major, add(v.minor, -1),
                       std::to_string(draw_int(0, 12)));
    case 3:
      return core_text(v.major, add(v.minor, 1), "0");
    case 4:
      return core_text(add(v.major, draw_int(-1, 1)), "0", "0");
    case 5:
      // A pre-release of the same core sits below it.
      return core_text(v.major, v.minor, v.patch) + "-rc." +
             std::to_string(draw_int(0, 11));
    case 6:
      return core_text(v.major, v.minor, v.patch);
    case 7:
      return core_text(v.major, v.minor, v.patch) + "+" +
             draw_build_identifier();
    case 8:
      // 9 and 10: numbers compare as numbers, not as text.
      return core_text(v.major, v.minor,
                       pick<std::string>({{1, "9"}, {1, "10"}}));
    // A longer pre-release ranks above its own prefix: 1.0.0-alpha becomes 1.0.0-alpha.1, which is
    // newer. Without a pre-release there is nothing to extend and `base` is returned.
    case 9:
      return pre.empty() ? base : with_pre_release(v, pre + ".1");
    // alpha.9 and alpha.10, or 2 and 10, come out in the wrong order when compared as text; a
    // number also ranks below a word.
    case 10:
      return core_text(v.major, v.minor, v.patch) + "-" +
             pick<std::string>({{1, "alpha"},
                                {1, "beta"},
                                {1, "alpha.10"},
                                {1, "alpha.9"},
                                {1, "2"},
                                {1, "10"}});
    default:
      return base;
  }
}

std::string draw_near_miss(const std::string& base) {
  const Semver v = parse_semver(base).value();
  const std::string core = core_text(v.major, v.minor, v.patch);
  const std::string miss =
      pick<std::string>({{2, "v" + base},
                         {2, fmt::format("{}.{}", v.major, v.minor)},
                         {1, core + ".4"},
                         {1, "0" + core},
                         {1, core + "-"},
                         {1, core + "+"},
                         {1, core + "-01"},
                         {1, " " + base},
                         {1, base + "\n"},
                         {1, core + "-rc..1"},
                         {1, core + "+b..1"},
                         {1, fmt::format("{}..{}", v.major, v.patch)},
                         {1, "-" + core},
                         {1, "\xef\xbc\x91.2.3"},
                         {1, core + "-\xce\xb1"},
                         {1, "latest"},
                         {1, fmt::format("{}.{}.x", v.major, v.minor)},
                         {1, core + "_rc1"},
                         {1, ""}});
  // Each is no version by the grammar; a draw that is one is a draw bug.
  RC_PRE(!parse_semver(miss).has_value());
  return miss;
}

SentinelFile draw_sentinel(const std::string& recorded,
                           std::vector<std::string>& labels) {
  switch (pick<int>({{50, 0}, {10, 1}, {10, 2}, {12, 3}, {10, 4}, {8, 5}})) {
    case 0: {
      // format_record writes one label, which serves twice: as the sentinel's own and, copied, in
      // the shared list.
      std::vector<std::string> local;
      std::string bytes = format_record(recorded, local);
      labels.insert(labels.end(), local.begin(), local.end());
      return {local.front(), std::move(bytes)};
    }
    case 1:
      labels.push_back("sentinel absent");
      return {"absent", std::nullopt};
    case 2: {
      std::vector<std::string> ignored;
      labels.push_back("sentinel record of a near-miss");
      return {"record of a near-miss",
              format_record(draw_near_miss(recorded), ignored)};
    }
    case 3: {
      labels.push_back("sentinel JSON that is no record");
      // Several of these still contain the recorded version, under no name, under a name in other
      // case or inside an array, so a reader that searches for version text finds one where there
      // is no record.
      const std::string bytes = pick<std::string>(
          {{1, "null"},
           {1, "42"},
           {1, fmt::format("\"{}\"", recorded)},
           {1, fmt::format("[\"{}\"]", recorded)},
           {1, "{}"},
           {1, "{\"version\":1}"},
           {1, "{\"version\":null}"},
           {1, fmt::format("{{\"Version\":\"{}\"}}", recorded)},
           {1, fmt::format("{{\"version\":[\"{}\"]}}", recorded)},
           {1, "{\"version\":\"$(echo pwned)\"}"}});
      return {"JSON that is no record", bytes};
    }
    case 4:
      labels.push_back("sentinel any bytes");
      return {"any bytes", draw_bytes()};
    default: {
      labels.push_back("sentinel record cut short");
      const std::string whole = compact_record(recorded);
      // The length goes up to size - 1, so at least the closing brace is lost: {"version":"1.2.3"}
      // has 19 bytes and keeps 0 to 18 of them.
      return {"a record cut short",
              whole.substr(0, static_cast<std::size_t>(draw_int(
                                  0, static_cast<int>(whole.size()) - 1)))};
    }
  }
}

Changelog draw_changelog(const std::string& old_version,
                         const std::string& new_version) {
  Changelog changelog;
  const int kind = pick<int>({{86, 0}, {7, 1}, {7, 2}});
  if (kind == 1) {
    changelog.kind = Changelog::Kind::absent;
    changelog.labels.push_back("changelog absent");
    return changelog;
  }
  if (kind == 2) {
    changelog.kind = Changelog::Kind::empty;
    changelog.labels.push_back("changelog empty");
    return changelog;
  }
  changelog.line_end = pick<LineEnd>(
      {{70, LineEnd::lf}, {20, LineEnd::crlf}, {10, LineEnd::cr}});
  changelog.labels.push_back(
      std::array{"line ends LF", "line ends CRLF",
                 "line ends CR"}[static_cast<std::size_t>(changelog.line_end)]);

  // The versions: both ends (each may lack its entry) and their neighbours.
  std::vector<Semver> versions;
  const bool new_entry = chance(85);
  const bool old_entry = chance(75);
  if (new_entry)
    versions.push_back(parse_semver(new_version).value());
  else
    changelog.labels.push_back("no entry for the new version");
  if (old_entry)
    versions.push_back(parse_semver(old_version).value());
  else
    changelog.labels.push_back("no entry for the old version");
  // 0, 2, 5 or 12 neighbours are drawn around either end, so entries can also fall above the new
  // or below the old version.
  const int neighbours = pick<int>({{2, 0}, {3, 2}, {3, 5}, {1, 12}});
  for (int i = 0; i < neighbours; ++i) {
    versions.push_back(
        parse_semver(draw_neighbour(chance(50) ? new_version : old_version))
            .value());
  }
  // Newest first, one entry per precedence.
  std::ranges::sort(versions, [](const Semver& a, const Semver& b) {
    return compare_precedence(a, b) > 0;
  });
  versions.erase(std::unique(versions.begin(), versions.end(),
                             [](const Semver& a, const Semver& b) {
                               return compare_precedence(a, b) == 0;
                             }),
                 versions.end());
  const Semver newv = parse_semver(new_version).value();
  const Semver oldv = parse_semver(old_version).value();
  bool above_new = false;
  bool pre_release = false;
  for (const Semver& v : versions) {
    above_new = above_new || compare_precedence(v, newv) > 0;
    pre_release = pre_release || !v.pre_release.empty();
  }
  if (above_new) changelog.labels.push_back("entry above the new version");
  if (pre_release) changelog.labels.push_back("pre-release entry");
  if (versions.size() >= 2 && neighbours > 0)
    changelog.labels.push_back("gaps in the numbering");
  if (versions.size() >= 2 && chance(12)) {
    // Reversing and then swapping the ends leaves the newest first and the oldest last, with the
    // middle climbing: five entries 5 4 3 2 1 become 5 2 3 4 1.
    std::ranges::reverse(versions);
    std::swap(versions.front(), versions.back());
    changelog.labels.push_back("entries out of order");
  }
  if (chance(20)) {
    changelog.entries.push_back(
        {HeadingForm::unreleased, "", "", {"- Not yet."}});
    changelog.labels.push_back("unreleased section");
  }
  // Dates follow position, not version: 28 May, then 27 May, and so on. With at most 14 versions
  // the day gets no lower than 15.
  int day = 28;
  for (const Semver& v : versions) {
    ChangelogEntry entry;
    entry.version = v.text;
    entry.date = fmt::format("2026-05-{:02}", std::max(1, day--));
    entry.form = pick<HeadingForm>({{60, HeadingForm::bracket_dated},
                                    {15, HeadingForm::bracket_plain},
                                    {5, HeadingForm::bare_dated},
                                    {5, HeadingForm::v_prefixed},
                                    {5, HeadingForm::linked},
                                    {5, HeadingForm::level_three}});
    // The index is the enumerator's value. "heading unreleased" is never picked here, yet it has
    // to stay in the list to keep the later names in place.
    changelog.labels.push_back(std::array{
        "heading ## [V] - DATE", "heading ## [V]", "heading unreleased",
        "heading ## V - DATE", "heading ## vV (DATE)",
        "heading ## [V](link) (DATE)",
        "heading ### [V] - DATE"}[static_cast<std::size_t>(entry.form)]);
    entry.lines.push_back("- A change.");
    // The old version's text in brackets can now stand above its own heading, or in a changelog
    // without that heading, so a reader that searches the whole text for it ends in the wrong
    // place.
    if (chance(25)) {
      entry.lines.push_back(
          fmt::format("- Fixes what [{}] broke.", old_version));
    }
    if (chance(15)) {
      entry.lines.push_back("");
      entry.lines.push_back("### BTS");
      entry.lines.push_back("- Tests.");
    }
    changelog.entries.push_back(std::move(entry));
  }
  // 14,000 filler lines come to about 1,095,000 bytes with one-byte line ends, above the 1,048,576
  // of 1 MiB.
  if (chance(3)) {
    // Just past 1 MiB, where a reader may stop; more costs only time.
    changelog.filler_lines = static_cast<std::size_t>(draw_int(14000, 16000));
    changelog.labels.push_back("changelog over 1 MiB");
  }
  return changelog;
}

Scenario draw_hook_idle_scenario(std::vector<std::string>& labels) {
  Scenario s;
  const std::string running = draw_version();
  // The recorded version is a neighbour of the running one in 55 of 100 draws, the same in 20 and
  // drawn apart in 25; only comparing the two tells which is newer.
  const int relation = pick<int>({{55, 0}, {20, 1}, {25, 2}});
  const std::string recorded =
      relation == 1
          ? running
          : (relation == 0 ? draw_neighbour(running) : draw_version());
  s.env = draw_environment(running, labels);
  s.sentinel = draw_sentinel(recorded, labels);
  // Changelogs written around the upgrade, whichever way it goes.
  const Semver r = parse_semver(recorded).value();
  const Semver n = parse_semver(running).value();
  // `upgrade` compares the drawn texts, not what the run will hold: the environment may carry a
  // near-miss and the sentinel may be absent or damaged. It orders the changelog's ends and
  // weights the rarer draws, and must not be read as the expected outcome.
  const bool upgrade = compare_precedence(r, n) < 0;
  labels.push_back(
      compare_precedence(r, n) < 0
          ? "record older"
          : (compare_precedence(r, n) == 0 ? "record equal" : "record newer"));
  if (!n.pre_release.empty() || !r.pre_release.empty()) {
    labels.push_back("versions with pre-release");
  }
  if (!n.build.empty() || !r.build.empty())
    labels.push_back("versions with build metadata");
  s.changelog = draw_changelog(upgrade ? recorded : running,
                               upgrade ? running : recorded);
  labels.insert(labels.end(), s.changelog.labels.begin(),
                s.changelog.labels.end());
  // Drawn apart from the home's changelog, so the two can differ and reading the wrong one can
  // show. Its labels are not added to the shared list.
  if (s.env.plugin_root == FolderVar::elsewhere) {
    s.elsewhere_changelog = draw_changelog(upgrade ? recorded : running,
                                           upgrade ? running : recorded);
  }
  s.perches = draw_perches(labels);
  s.stray_file_in_yebery = chance(5);
  s.payload = draw_payload(labels);
  s.command.kind = YebCommand::Kind::hook_idle;
  // Drawn last, so that the scenarios drawn before them stay as they were
  // for a given seed.
  draw_left_behind_forms(s, recorded, labels);
  // Decoys come after the left-behind forms, since they may take the sentinel away, and draw_sizes
  // comes last, since it may replace the running version, sentinel, changelog and payload. In
  // another order, later draws could overwrite those changes.
  s.decoys = draw_decoys(s, upgrade ? recorded : running,
                         upgrade ? running : recorded, upgrade, labels);
  draw_sizes(s, recorded, upgrade, labels);
  return s;
}

// The changelog stays at its default, of kind entries with none in it, and the folder variables
// all point at the home. The sentinel is drawn around a neighbour of `base`, and the running
// version is drawn apart or left unset, so neither has to agree with the argument.
Scenario draw_version_remind_scenario(std::vector<std::string>& labels) {
  Scenario s;
  const std::string base = draw_version();
  s.sentinel = draw_sentinel(draw_neighbour(base), labels);
  s.perches = draw_perches(labels);
  s.env.running =
      chance(50) ? std::optional<std::string>(draw_version()) : std::nullopt;
  switch (pick<int>({{50, 0}, {42, 1}, {8, 2}})) {
    case 0:
      s.command = {YebCommand::Kind::version_remind, base};
      labels.push_back("remind a version");
      if (!parse_semver(base)->pre_release.empty())
        labels.push_back("remind a pre-release");
      if (!parse_semver(base)->build.empty())
        labels.push_back("remind with build metadata");
      break;
    case 1:
      s.command = {YebCommand::Kind::version_remind, draw_near_miss(base)};
      labels.push_back("remind a near-miss");
      break;
    default:
      s.command = {YebCommand::Kind::version_remind_no_argument, ""};
      labels.push_back("remind without argument");
      break;
  }
  return s;
}

}  // namespace version_changelog::contract
