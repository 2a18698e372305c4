// The contract model against expectations worked out by hand: the
// semantic-version grammar and precedence, the step counts a changelog
// allows, and the outcomes of typical hook-idle and version-remind runs.

#include "model/contract_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "harness/case.hpp"
#include "harness/text.hpp"
#include "model/block_text.hpp"
#include "model/places_model.hpp"
#include "model/scenario.hpp"
#include "model/semver.hpp"

namespace version_changelog::contract {
namespace {

// One text for parse_semver and whether it must parse. The test compares valid with has_value()
// alone, so a row states nothing about the parsed fields; ordering is covered by the OrderRow
// table.
struct GrammarRow {
  std::string_view text;
  bool valid;
};

// Accepted versions sit beside texts that miss by one detail. A leading zero is refused in a core
// number or an all-digit pre-release identifier, so 01.0.0 and 1.0.0-01 fail, while 0A holds a
// letter and +001 is build metadata, so both pass. The twenty-digit major exceeds 2^64 - 1, so a
// parser that stores numbers in 64 bits would wrongly refuse or wrap it. The row ending in a line
// feed catches a pattern whose end anchor tolerates one.
constexpr std::array kGrammar{
    GrammarRow{"1.10.10", true},
    GrammarRow{"0.0.0", true},
    GrammarRow{"1.0.0-rc.1+b.2", true},
    GrammarRow{"1.0.0-0A.is.legal", true},
    GrammarRow{"1.0.0+001", true},
    GrammarRow{"99999999999999999999.0.0", true},
    GrammarRow{"v1.0.0", false},
    GrammarRow{"01.0.0", false},
    GrammarRow{"1.0", false},
    GrammarRow{"1.0.0.0", false},
    GrammarRow{"1.0.0-", false},
    GrammarRow{"1.0.0+", false},
    GrammarRow{"1.0.0-01", false},
    GrammarRow{"1.0.0-rc..1", false},
    GrammarRow{" 1.0.0", false},
    GrammarRow{"1.0.0\n", false},
    GrammarRow{"", false},
    GrammarRow{"1.0.0-\xce\xb1", false},
};

void semver_grammar_accepts_versions_and_refuses_near_misses() {
  for (const GrammarRow& row : kGrammar) {
    // The quoted input goes into the label because many rows share one check, and it is the only
    // thing that tells which row failed.
    harness::check_eq(parse_semver(row.text).has_value(), row.valid,
                      "parse_semver(" + harness::quoted(row.text) + ")");
  }
}

// Two versions where older must have strictly lower precedence. Both must be valid grammar, since
// the test calls value() on each parse without asking first; equal precedence has no row here and
// is checked separately.
struct OrderRow {
  std::string_view older;
  std::string_view newer;
};

// semver.org's own example chain, and numbers compared as numbers.
constexpr std::array kOrder{
    OrderRow{"1.0.0-alpha", "1.0.0-alpha.1"},
    OrderRow{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
    OrderRow{"1.0.0-alpha.beta", "1.0.0-beta"},
    OrderRow{"1.0.0-beta", "1.0.0-beta.2"},
    OrderRow{"1.0.0-beta.2", "1.0.0-beta.11"},
    OrderRow{"1.0.0-beta.11", "1.0.0-rc.1"},
    OrderRow{"1.0.0-rc.1", "1.0.0"},
    OrderRow{"1.9.0", "1.10.0"},
    OrderRow{"9999999999999999999.0.0", "10000000000000000000.0.0"},
};

// Walks kOrder in both directions. The last row defeats the usual shortcuts: compared as text,
// 9999999999999999999 sorts after 10000000000000000000, and as doubles the two round to the same
// value. Only a digit-exact numeric comparison orders them.
void semver_precedence_follows_the_specification() {
  for (const OrderRow& row : kOrder) {
    const Semver older = parse_semver(row.older).value();
    const Semver newer = parse_semver(row.newer).value();
    harness::check(compare_precedence(older, newer) < 0,
                   std::string(row.older) + " < " + std::string(row.newer));
    // The reversed call proves the comparison is antisymmetric. A function that returned a
    // negative number for any unequal pair would pass the first check and fail this one.
    harness::check(compare_precedence(newer, older) > 0,
                   std::string(row.newer) + " > " + std::string(row.older));
  }
  // Versions that differ only in build metadata must compare as exactly 0. Falling back to the
  // text would order +a before +b and turn a rebuild into an upgrade.
  harness::check(compare_precedence(parse_semver("1.2.3+a").value(),
                                    parse_semver("1.2.3+b").value()) == 0,
                 "build metadata is ignored");
}

// Builds an entry with one item line and the fixed date 2026-05-16. The date is filled in whatever
// the form, yet the tests expect an entry made with bracket_plain to give no date: the heading
// form decides whether the date counts, not the field.
ChangelogEntry entry(std::string version,
                     HeadingForm form = HeadingForm::bracket_dated) {
  return {form, std::move(version), "2026-05-16", {"- A change."}};
}

// Keeps the entries in the order given, which the tests write newest first unless order is the
// point of the case. Everything but the line end stays at its default; callers set marks,
// preamble, filler or kind on the returned value afterwards.
Changelog changelog_of(std::vector<ChangelogEntry> entries,
                       LineEnd end = LineEnd::lf) {
  Changelog changelog;
  changelog.line_end = end;
  changelog.entries = std::move(entries);
  return changelog;
}

// Compares both ends of the range allowed_steps returns, so a range that is too wide fails as
// surely as one that is too narrow. Equal low and high mean one exact count; a gap between them
// means that sound readers may differ.
void check_steps(const Changelog& changelog, std::string_view old_version,
                 std::string_view new_version, int low, int high,
                 std::string_view why) {
  // Both version texts must parse, because value() is taken unguarded. The changelog goes in by
  // address, and the result is unpacked into its two bounds.
  const auto [got_low, got_high] =
      allowed_steps(&changelog, parse_semver(old_version).value(),
                    parse_semver(new_version).value());
  harness::check_eq(got_low, low, std::string(why) + ": lowest step count");
  harness::check_eq(got_high, high, std::string(why) + ": highest step count");
}

void allowed_steps_count_the_entries_between_the_versions() {
  // The old version's entry is left out and the new one's is counted: 1.10.6, 1.10.7, 1.10.8,
  // 1.10.9 and 1.10.10 make 5 of the six entries.
  check_steps(changelog_of({entry("1.10.10"), entry("1.10.9"), entry("1.10.8"),
                            entry("1.10.7"), entry("1.10.6"), entry("1.10.5")}),
              "1.10.5", "1.10.10", 5, 5, "the six-entry changelog");
  check_steps(changelog_of({entry("1.10.9")}), "1.10.9", "1.10.10", 1, 1,
              "no entry above the old version: floored to 1");
  // The upper end matters too. The unreleased heading has no version and 1.11.0 lies above the
  // running 1.10.10, so only 1.10.10 itself counts. Counting all headings above 1.10.9 would give
  // 3.
  check_steps(changelog_of({entry("", HeadingForm::unreleased), entry("1.11.0"),
                            entry("1.10.10"), entry("1.10.9")}),
              "1.10.9", "1.10.10", 1, 1, "unreleased and a newer entry");
  // By precedence 1.11.0-rc.1 and 1.11.0-rc.2 both lie above 1.10.10 and below 1.11.0, so with
  // 1.11.0 itself the count is 3.
  check_steps(changelog_of({entry("1.11.0"), entry("1.11.0-rc.2"),
                            entry("1.11.0-rc.1"), entry("1.10.10")}),
              "1.10.10", "1.11.0", 3, 3, "pre-releases count");
  // The uncertain heading is that of 1.10.10. A reader that skips it counts 1.10.9 alone and gets
  // 1; a reader that takes it gets 2. The bounds cover both.
  check_steps(changelog_of({entry("1.10.10", HeadingForm::v_prefixed),
                            entry("1.10.9"), entry("1.10.8")}),
              "1.10.8", "1.10.10", 1, 2, "a heading form a reader may skip");
  check_steps(changelog_of({entry("1.10.10"), entry("1.10.9")}, LineEnd::cr),
              "1.10.8", "1.10.10", 2, 2,
              "CR line ends: Markdown's line ends too, exact");
  // Reading from the top down to 1.10.8 meets no entry first, which the floor turns into 1.
  // Precedence finds 1.10.9 and 1.10.10. The upper bound of 3 equals the number of entries in the
  // changelog.
  check_steps(
      changelog_of({entry("1.10.8"), entry("1.10.10"), entry("1.10.9")}),
      "1.10.8", "1.10.10", 1, 3, "out of order: position or precedence");
  std::vector<ChangelogEntry> many{entry("1.10.10")};
  // Counts down so that the entries stay newest first: step.120 outranks step.1 because the
  // identifiers compare as numbers. All 120 are pre-releases of 1.10.10 and so lie above 1.10.9;
  // with 1.10.10 itself that makes 121.
  for (int i = 120; i >= 1; --i) {
    many.push_back(entry("1.10.10-step." + std::to_string(i)));
  }
  many.push_back(entry("1.10.9"));
  check_steps(changelog_of(many), "1.10.9", "1.10.10", 121, 121,
              "hundreds of entries: each counted");
  // Thirty digits, far more than 64 bits can hold. The two versions built from it share that
  // number and a 3000-character identifier and differ only in the final .1 or .2, so any cut in
  // the number or the text would make them equal.
  const std::string big = "123456789012345678901234567890";
  check_steps(
      changelog_of({entry(big + ".2.3-" + std::string(3000, 'a') + ".2"),
                    entry(big + ".2.3-" + std::string(3000, 'a') + ".1")}),
      big + ".2.3-" + std::string(3000, 'a') + ".1",
      big + ".2.3-" + std::string(3000, 'a') + ".2", 1, 1,
      "versions past 2^64 and thousands of characters long");
  // An absent changelog still settles the count: nothing can be counted, so the answer is exactly
  // 1 rather than a range, even though 1.10.8 to 1.10.10 could span two releases.
  Changelog absent;
  absent.kind = Changelog::Kind::absent;
  check_steps(absent, "1.10.8", "1.10.10", 1, 1, "no changelog");
}

// Like entry, but with a date of the caller's choosing, for cases that must tell whose date was
// taken.
ChangelogEntry dated_entry(std::string version, std::string date,
                           HeadingForm form = HeadingForm::bracket_dated) {
  return {form, std::move(version), std::move(date), {"- A change."}};
}

// What release_date must answer for one version. An empty shown means that no single date is
// demanded, not that none may appear. The foreign set holds dates of other entries, which stay
// forbidden even when shown is empty.
struct DateCase {
  std::string_view why;
  Changelog changelog;
  std::string_view version;
  std::optional<std::string> shown;
  std::set<std::string> foreign;
};

void release_date_is_the_entry_date_and_never_another_entries() {
  // The versions leave holes on purpose. 1.10.3 falls between 1.10.5 and 1.10.2, so a lookup that
  // settles for the nearest entry would return a neighbour's date, and the case with no entry
  // would catch it.
  const Changelog gaps = changelog_of({dated_entry("1.10.10", "2026-05-16"),
                                       dated_entry("1.10.5", "2026-04-02"),
                                       dated_entry("1.10.2", "2026-01-20")});
  // Copies the same entries and changes only the line end, so its case must give the same answer
  // as the first one.
  Changelog cr = gaps;
  cr.line_end = LineEnd::cr;
  // In the v-prefixed and build-metadata cases shown is empty, yet 2026-05-16 is also missing from
  // foreign. That pair of facts is how the model says that the entry's own date is allowed but not
  // demanded.
  const std::vector<DateCase> cases{
      {"a dated entry",
       gaps,
       "1.10.2",
       "2026-01-20",
       {"2026-05-16", "2026-04-02"}},
      {"no entry: free, but no other entry's date",
       gaps,
       "1.10.3",
       std::nullopt,
       {"2026-05-16", "2026-04-02", "2026-01-20"}},
      {"an undated entry",
       changelog_of({entry("1.10.10", HeadingForm::bracket_plain),
                     dated_entry("1.10.9", "2026-05-15")}),
       "1.10.10",
       std::nullopt,
       {"2026-05-15"}},
      {"a heading a reader may skip: its date may be shown",
       changelog_of(
           {dated_entry("1.10.10", "2026-05-16", HeadingForm::v_prefixed),
            dated_entry("1.10.9", "2026-05-15")}),
       "1.10.10",
       std::nullopt,
       {"2026-05-15"}},
      {"the entry names the version with build metadata",
       changelog_of({dated_entry("1.10.10+b.1", "2026-05-16"),
                     dated_entry("1.10.9", "2026-05-15")}),
       "1.10.10",
       std::nullopt,
       {"2026-05-15"}},
      {"CR line ends: Markdown's line ends too, the date fixed",
       cr,
       "1.10.2",
       "2026-01-20",
       {"2026-05-16", "2026-04-02"}},
  };
  for (const DateCase& c : cases) {
    const DateRule rule =
        release_date(&c.changelog, parse_semver(c.version).value());
    // Both fields are compared for equality, so a foreign date too many fails as well. That
    // matters because an extra forbidden date would condemn a correct block.
    harness::check(rule.shown == c.shown,
                   std::string(c.why) + ": the date to show");
    harness::check(rule.foreign == c.foreign,
                   std::string(c.why) + ": the dates never to show");
  }
  harness::check(!release_date(nullptr, parse_semver("1.0.0").value()).shown,
                 "no plugin root: nothing fixed");
}

// The base for most runs below: the sentinel records 1.10.9, 1.10.10 is running, the changelog
// names both, and one perch holds the payload's session. Tests change one thing in it and read the
// effect from the outcome, so a new default here shifts the meaning of many cases at once.
Scenario announcing_scenario() {
  Scenario s;
  s.env.running = "1.10.10";
  s.sentinel = {"record", compact_record("1.10.9")};
  s.changelog = changelog_of({entry("1.10.10"), entry("1.10.9")});
  // The session_id in info must equal the payload's below, byte for byte; that match is what makes
  // test-yeb the target. The spool keeps its default state, which the announcing test relies on.
  s.perches.push_back(
      {.id = "test-yeb",
       .label = "readable",
       .info = R"({"yeb_id":"test-yeb","session_id":"test-session"})"});
  s.payload = {"a JSON object", R"({"session_id":"test-session"})"};
  return s;
}

// Checks all parts of the plain upgrade: who is told, which versions are named, the step count,
// the record left behind and the dates. Only 1.10.10 lies above 1.10.9, so both step bounds are 1.
void expect_announces_an_upgrade_to_the_session_perch() {
  const Expectation e = expect(announcing_scenario());
  harness::check_eq(e.outcomes.size(), std::size_t{1}, "one outcome");
  const Outcome& o = e.outcomes.front();
  harness::check(o.announce, "announced");
  harness::check(o.perches == std::set<std::string>{"test-yeb"}, "to test-yeb");
  harness::check(o.block.old_forms == std::vector<std::string>{"1.10.9"},
                 "old");
  harness::check(o.block.new_forms == std::vector<std::string>{"1.10.10"},
                 "new");
  harness::check_eq(o.block.step_low, 1, "step count 1");
  harness::check_eq(o.block.step_high, 1, "step count 1");
  harness::check(o.sentinel.kind == SentinelAfter::Kind::record_of &&
                     o.sentinel.version == "1.10.10",
                 "the sentinel records 1.10.10");
  // Both entries come from entry, which gives them the same date, hence one value for old and new.
  harness::check(o.block.old_date.shown == "2026-05-16" &&
                     o.block.new_date.shown == "2026-05-16",
                 "both dates from their entries");
}

void expect_keeps_the_news_when_the_spool_is_unusable() {
  Scenario s = announcing_scenario();
  // A folder where the spool belongs leaves no place to write the row. The sentinel must then keep
  // 1.10.9: recording 1.10.10 would make the next run see no upgrade, and the news would be lost.
  s.perches.front().spool = SpoolState::folder;
  const Expectation e = expect(s);
  harness::check_eq(e.outcomes.size(), std::size_t{1}, "one outcome");
  harness::check(!e.outcomes.front().announce, "no row");
  harness::check(
      e.outcomes.front().sentinel.kind == SentinelAfter::Kind::unchanged,
      "the sentinel keeps the old record");
  harness::check_eq(e.outcomes.front().rule, std::string("news-kept"), "rule");
}

void expect_allows_both_downgrade_choices() {
  Scenario s = announcing_scenario();
  // The record 1.11.0 is newer than the running 1.10.10. It is also written with spaces and a line
  // end, so the downgrade has to be recognised in a record that is not in compact form.
  s.sentinel = {"record", " { \"version\" : \"1.11.0\" }\n"};
  const Expectation e = expect(s);
  harness::check_eq(e.outcomes.size(), std::size_t{1}, "one outcome");
  harness::check(!e.outcomes.front().announce, "no row");
  harness::check(e.outcomes.front().sentinel.kind ==
                     SentinelAfter::Kind::unchanged_or_record_of,
                 "kept or set to the running version");
}

// Four runs that would announce but for one change each. They must be silent and also leave the
// sentinel alone, since recording the version while silent would swallow the announcement for a
// later run.
void expect_stays_silent_under_each_guard() {
  Scenario echo = announcing_scenario();
  echo.env.echo_commune = "1";
  Scenario stop = announcing_scenario();
  stop.payload.bytes =
      R"({"session_id":"test-session","stop_hook_active":true})";
  // The payload's session test-sess is a proper prefix of the perch's test-session. A search for
  // the text inside info.json, or a prefix match, would find the perch; only whole-string equality
  // leaves the run without a target.
  Scenario other = announcing_scenario();
  other.payload.bytes = R"({"session_id":"test-sess"})";
  Scenario away = announcing_scenario();
  away.env.data_home = FolderVar::elsewhere;
  // The braced list copies the four scenarios and lives until the loop ends, so the reference
  // stays valid.
  for (const Scenario& s : {echo, stop, other, away}) {
    const Expectation e = expect(s);
    harness::check_eq(e.outcomes.size(), std::size_t{1}, "one outcome");
    harness::check(!e.outcomes.front().announce, "silent");
    harness::check(
        e.outcomes.front().sentinel.kind == SentinelAfter::Kind::unchanged,
        "the sentinel untouched");
  }
}

void expect_version_remind_records_or_refuses() {
  Scenario s;
  s.command = {YebCommand::Kind::version_remind, "1.10.9"};
  Expectation e = expect(s);
  harness::check(e.exit == Expectation::Exit::zero, "exit 0");
  harness::check(
      e.outcomes.front().sentinel.kind == SentinelAfter::Kind::record_of &&
          e.outcomes.front().sentinel.compact,
      "a compact record");
  s.command.argument = "v1.10.9";
  e = expect(s);
  harness::check(e.exit == Expectation::Exit::one, "exit 1");
  harness::check(e.stderr_mentions == "semver", "semver on stderr");
  harness::check(
      e.outcomes.front().sentinel.kind == SentinelAfter::Kind::unchanged,
      "nothing written");
}

// recorded_version gives the strict reading: white space in the record is fine, but a bare string,
// a version outside the grammar, an unclosed object or a trailing byte gives no record.
void recorded_version_reads_records_in_any_formatting_only() {
  harness::check(
      recorded_version(std::string("{\n\t\"version\": \"1.2.3\"\r\n}\r\n"))
              ->text == "1.2.3",
      "a spaced record");
  harness::check(!recorded_version(std::string("\"1.2.3\"")), "a bare string");
  harness::check(!recorded_version(std::string("{\"version\":\"v1.2.3\"}")),
                 "a near-miss");
  harness::check(!recorded_version(std::string("{\"version\":\"1.2.3\"")),
                 "cut short");
  // The length is spelled out because a string built from the literal alone would stop at the NUL.
  // The record has 19 characters, and the NUL makes 20.
  harness::check(
      !recorded_version(std::string("{\"version\":\"1.2.3\"}\0", 20)),
      "a NUL byte after the record");
}

// Bytes of a sentinel and the readings expected from them. The order of versions is part of the
// expectation, because the test compares whole vectors.
struct ReadingRow {
  std::string_view why;
  std::string bytes;
  //! The versions a sound reader may take the sentinel to record, "" for no
  //! record, the strict reading first.
  std::vector<std::string> versions;
};

void recorded_readings_cover_what_other_tools_leave() {
  const std::string record = R"({"version":"1.2.3"})";
  // Rows with two readings are those where sound JSON readers differ: a byte order mark, a
  // repeated name, ill-formed UTF-8. Rows with bytes after the closing brace have a single
  // reading, no record. The row with the rest of a longer record is what remains when a short
  // record is written over a long one without cutting the file.
  const std::vector<ReadingRow> rows{
      {"plain JSON: one reading", record, {"1.2.3"}},
      {"trailing white space is JSON", record + " \t\n", {"1.2.3"}},
      {"CR line ends are JSON", "{\r\"version\": \"1.2.3\"\r}\r", {"1.2.3"}},
      {"a byte order mark may be ignored or refused",
       "\xEF\xBB\xBF" + record,
       {"1.2.3", ""}},
      // The sentinel is held to the grammar's end: bytes after the record
      // make the file no JSON text, whatever a stream reader would take.
      {"NUL padding: no JSON", record + std::string(4, '\0'), {""}},
      {"bytes after the value: no JSON", record + "x", {""}},
      {"the rest of a longer record: no JSON", record + R"(-rc.1"})", {""}},
      {"a second record appended: no JSON",
       record + "\n" + R"({"version":"1.2.4"})",
       {""}},
      {"a record and a line end: JSON", record + "\r\n", {"1.2.3"}},
      {"a version named twice: the last or the first",
       R"({"version":"1.2.3","version":"1.2.4"})",
       {"1.2.4", "1.2.3"}},
      {"ill-formed UTF-8 elsewhere: replaced or refused",
       "{\"version\":\"1.2.3\",\"by\":\"caf\xe9\"}",
       {"1.2.3", ""}},
      {"cut short: no record, whatever the reader",
       R"({"version":"1.2.3")",
       {""}},
      {"an empty file: no record", "", {""}},
  };
  for (const ReadingRow& row : rows) {
    std::vector<std::string> got;
    // An absent reading becomes the empty string so that it can stand in the same vector as the
    // versions. It cannot be confused with one, because the grammar refuses the empty text.
    for (const std::optional<Semver>& version : recorded_readings(row.bytes)) {
      got.push_back(version ? version->text : "");
    }
    harness::check(got == row.versions, std::string(row.why));
  }
}

void expect_allows_each_reading_of_files_other_tools_leave() {
  // A sentinel with a byte order mark: announced as a record, or a first
  // install for a reader that refuses it.
  Scenario bom = announcing_scenario();
  // Puts the mark before the valid 1.10.9 record. The outcomes then follow the order of the
  // readings: first the one that takes the record and announces, then the one that finds none and
  // counts as a first install.
  bom.sentinel.bytes = "\xEF\xBB\xBF" + *bom.sentinel.bytes;
  Expectation e = expect(bom);
  harness::check_eq(e.outcomes.size(), std::size_t{2}, "two readings");
  harness::check(e.outcomes[0].announce, "the record announced");
  harness::check_eq(e.outcomes[1].rule, std::string("first-install"),
                    "or no record");

  // A folder at the sentinel's place: silent, and the folder stays.
  Scenario folder = announcing_scenario();
  // No bytes, and the last field set, stand for a folder at that path. It differs from an absent
  // sentinel: nothing can be recorded there, so the expected end state is unchanged rather than a
  // record.
  folder.sentinel = {"a folder", std::nullopt, true};
  e = expect(folder);
  harness::check_eq(e.outcomes.size(), std::size_t{1}, "one outcome");
  harness::check(
      !e.outcomes.front().announce &&
          e.outcomes.front().sentinel.kind == SentinelAfter::Kind::unchanged,
      "silent, the folder left");

  // info.json naming the session twice: the perch may be taken or not.
  Scenario twice = announcing_scenario();
  // A reader that keeps the first of two equal names sees other-session and passes the perch over;
  // one that keeps the last sees test-session and announces. The checks below rely on the silent
  // outcome standing first.
  twice.perches.front().info =
      R"({"session_id":"other-session","session_id":"test-session"})";
  e = expect(twice);
  harness::check_eq(e.outcomes.size(), std::size_t{2}, "two outcomes");
  harness::check(!e.outcomes[0].announce, "the perch passed over");
  harness::check(e.outcomes[1].announce, "or taken");

  // Decoys change nothing the model allows; the working folder is held
  // unchanged whatever VOR_HOME says, since no variable names it.
  Scenario decoyed = announcing_scenario();
  // The decoy carries a well-formed record of 0.0.1 under the sentinel's own file name, so a
  // reader that looked in the working folder would take it for a real one.
  decoyed.decoys.push_back({Decoy::Place::working_folder,
                            "last-seen-version.json", compact_record("0.0.1")});
  e = expect(decoyed);
  harness::check(e.outcomes.size() == 1 && e.outcomes.front().announce,
                 "decoys: the same one announcement");
  harness::check(!e.working_folder_unchecked, "the working folder judged");
  // Only the working-folder flag is asked for here, not the outcomes, because changing the data
  // home may change the rest of the run as well.
  for (const FolderVar var : {FolderVar::unset, FolderVar::empty}) {
    decoyed.env.data_home = var;
    harness::check(!expect(decoyed).working_folder_unchecked,
                   "VOR_HOME unset or empty: the working folder still judged");
  }

  // Numbers past 2^64 - 1: announced, or refused as a reader's limit.
  Scenario huge = announcing_scenario();
  // Both versions have 21-digit majors and differ by one in the last digit. The checks ask whether
  // an announcing and a silent outcome both occur, without fixing their order or number.
  huge.env.running = "123456789012345678901.0.0";
  huge.sentinel.bytes = compact_record("123456789012345678900.0.0");
  e = expect(huge);
  harness::check(
      std::ranges::any_of(e.outcomes,
                          [](const Outcome& o) { return !o.announce; }) &&
          std::ranges::any_of(e.outcomes,
                              [](const Outcome& o) { return o.announce; }),
      "a number past 2^64 - 1: announced or refused");
  // The limit is tested on both sides. 18446744073709551616 is 2^64 and may be refused, so it has
  // two readings; one less still fits an unsigned 64-bit integer, so it has one.
  harness::check(
      recorded_readings(compact_record("18446744073709551616.0.0")).size() == 2,
      "a record past 2^64 - 1: read or refused");
  harness::check(
      recorded_readings(compact_record("18446744073709551615.0.0")).size() == 1,
      "2^64 - 1 itself: read");

  // A record followed by other bytes is no record, whichever version it
  // starts with: a first install, silent, that records the running version.
  for (const std::string_view first : {"1.10.9", "1.10.10", "1.11.0"}) {
    Scenario tailed = announcing_scenario();
    tailed.sentinel.bytes = compact_record(first) + R"(0"})";
    e = expect(tailed);
    harness::check(e.outcomes.size() == 1 && !e.outcomes.front().announce,
                   fmt::format("{} with a tail: one silent outcome", first));
    harness::check_eq(e.outcomes.front().rule, std::string("first-install"),
                      "rule");
    harness::check(
        e.outcomes.front().sentinel.kind == SentinelAfter::Kind::record_of &&
            e.outcomes.front().sentinel.version == "1.10.10",
        "the running version recorded");
  }

  // A payload followed by another object: the first value, or no JSON.
  Scenario trailing = announcing_scenario();
  // Appends a second object naming another session. The reading that takes the first value comes
  // first and announces; the strict one, which finds no JSON in the payload, is silent.
  trailing.payload.bytes += R"({"session_id":"other"})";
  e = expect(trailing);
  harness::check_eq(e.outcomes.size(), std::size_t{2}, "two readings");
  harness::check(e.outcomes[0].announce, "the first value announced");
  harness::check(!e.outcomes[1].announce, "or silent");
}

// Sorts leftovers by whether they blur the count. A byte order mark or space after a heading
// leaves exactly 2 steps from 1.10.8 to 1.10.10, while bytes that are no UTF-8 widen the range to
// 1 to 2 and free the date, since a reader may give up on the text.
void allowed_steps_and_dates_under_editor_leftovers() {
  const Changelog plain =
      changelog_of({entry("1.10.10"), entry("1.10.9"), entry("1.10.8")});
  Changelog bom = plain;
  bom.byte_order_mark = true;
  check_steps(bom, "1.10.8", "1.10.10", 2, 2, "a byte order mark: exact");
  Changelog spaced = plain;
  spaced.heading_trailing_space = true;
  check_steps(spaced, "1.10.8", "1.10.10", 2, 2,
              "white space after headings: Markdown strips it, exact");
  Changelog latin1 = plain;
  latin1.latin1_line = true;
  check_steps(latin1, "1.10.8", "1.10.10", 1, 2, "a Latin-1 line: bounded");
  harness::check(
      release_date(&bom, parse_semver("1.10.10").value()).shown == "2026-05-16",
      "a byte order mark: the date still fixed");
  harness::check(!release_date(&latin1, parse_semver("1.10.10").value()).shown,
                 "a Latin-1 line: the date free");
  // Whatever bytes a line holds, between the versions or outside them, the
  // count stays bounded from 1 and the upgrade is announced.
  for (const std::string_view line :
       {"- Jos\xe9", "- \x93quoted\x94", "- caf\xc3", "- \xc0\xaf", "- \x80",
        "- \xed\xa0\xbd"}) {
    // Index 0 puts the line under 1.10.10, among the counted entries; index 2 puts it under
    // 1.10.8, the old version, which is not counted. The place must make no difference.
    for (const std::size_t at : {std::size_t{0}, std::size_t{2}}) {
      Changelog ill_formed = plain;
      ill_formed.ill_formed_line = std::string(line);
      ill_formed.ill_formed_entry = at;
      // Confirms that the rendered file really is ill-formed, so that the cases below test what
      // they claim. If nothing were rendered, the empty string would be valid UTF-8 and this check
      // would fail instead of passing unnoticed.
      harness::check(
          !harness::is_valid_utf8(render_changelog(ill_formed).value_or("")),
          "the line is no UTF-8");
      check_steps(ill_formed, "1.10.8", "1.10.10", 1, 2,
                  "a line that is no UTF-8: bounded");
      harness::check(
          !release_date(&ill_formed, parse_semver("1.10.10").value()).shown,
          "a line that is no UTF-8: the date free");
      // The uncertainty about count and date must not reach the decision: there is still one
      // outcome, it announces, and it records the running version.
      Scenario upgrade = announcing_scenario();
      upgrade.changelog = ill_formed;
      const Expectation e = expect(upgrade);
      harness::check(e.outcomes.size() == 1 && e.outcomes.front().announce,
                     "a line that is no UTF-8: still announced, once");
      harness::check(
          e.outcomes.front().sentinel.kind == SentinelAfter::Kind::record_of,
          "and the running version recorded");
    }
  }
}

void heading_dates_reads_only_keep_a_changelog_dated_headings() {
  // One text with a trap per heading. 1.2.0 ends in a space, a tab and CRLF and counts; 1.0.0 has
  // no date, 0.9.0 no brackets, 0.8.0 one # too many, and 0.7.0 sits in a list item. The lone CR
  // after that item ends its line, so the 0.6.0 heading starts a new one and counts, leaving three
  // dates.
  const std::set<std::string> dates = heading_dates(
      "# Changelog\r\n\r\n## [1.2.0] - 2025-02-01 \t\r\n## [1.1.0] - "
      "2025-01-01\n## [1.0.0]\n## 0.9.0 - 2024-12-01\n### [0.8.0] - "
      "2024-11-01\n- ## [0.7.0] - 2024-10-01\r## [0.6.0] - 2024-09-01");
  harness::check(
      dates == std::set<std::string>{"2025-02-01", "2025-01-01", "2024-09-01"},
      "the dates of the ## [V] - DATE headings, CR or LF, trimmed");
}

// A run together with the dates that come from changelogs no pointer names. Such a changelog lies
// in reach of a careless search, but its dates must not be passed off as release dates.
struct UnpointedRow {
  std::string_view why;
  Scenario scenario;
  //! The dates no announcing outcome may show, besides release_date's own.
  std::set<std::string> unpointed;
};

// An upgrade whose changelog in the plugin root dates both versions.
Scenario dated_upgrade() {
  // The two entries get different dates, unlike those of announcing_scenario, so a date taken from
  // the wrong entry or file can be told apart.
  Scenario s = announcing_scenario();
  s.changelog = changelog_of({dated_entry("1.10.10", "2026-05-16"),
                              dated_entry("1.10.9", "2026-05-15")});
  return s;
}

std::vector<UnpointedRow> unpointed_rows() {
  // Two of the three dates differ from the real changelog's. The third, 2026-05-15, is the true
  // date of 1.10.9 and must drop out of the forbidden set, or a correct block would be condemned.
  const std::string decoy =
      "# Changelog\n\n## [1.10.10] - 2025-02-01\n\n## [1.10.10-rc.1] - "
      "2025-01-11\n\n## [1.10.9] - 2026-05-15\n";
  std::vector<UnpointedRow> rows;
  rows.push_back(
      {"nothing but the plugin root's changelog", dated_upgrade(), {}});
  Scenario resembling = dated_upgrade();
  resembling.decoys.push_back({Decoy::Place::home, "changelog.md", decoy});
  rows.push_back({"a resembling name beside it: its dates, less the real ones",
                  resembling,
                  {"2025-02-01", "2025-01-11"}});
  // The plugin root lies elsewhere and has its own changelog with 2026-05-16 and 2026-04-01. The
  // data home's file holds 2026-05-16 and 2026-05-15; taking away the dates the real one also has
  // leaves only 2026-05-15.
  Scenario apart = dated_upgrade();
  apart.env.plugin_root = FolderVar::elsewhere;
  apart.elsewhere_changelog =
      changelog_of({dated_entry("1.10.10", "2026-05-16"),
                    dated_entry("1.10.9", "2026-04-01")});
  rows.push_back(
      {"the plugin root apart: the data home's changelog is no one's",
       apart,
       {"2026-05-15"}});
  // With no plugin root named there is no real changelog to subtract, so all dates from both files
  // are forbidden: two from the data home and two more from the decoy, whose 2026-05-15 is already
  // in the set.
  Scenario unnamed = dated_upgrade();
  unnamed.env.plugin_root = FolderVar::empty;
  unnamed.decoys.push_back(
      {Decoy::Place::working_folder, "CHANGELOG.md", decoy});
  rows.push_back(
      {"no plugin root named: the data home's and the working folder's",
       unnamed,
       {"2026-05-16", "2026-05-15", "2025-02-01", "2025-01-11"}});
  Scenario records = dated_upgrade();
  records.decoys.push_back({Decoy::Place::working_folder,
                            "last-seen-version.json", compact_record("0.0.1")});
  rows.push_back({"a decoy that is no changelog adds no date", records, {}});
  return rows;
}

// Checks the dates twice: as unpointed_changelog_dates returns them, and as they arrive in the
// foreign sets of the announced block. The second step shows that expect really merges them in.
void changelogs_no_pointer_names_lend_no_release_date() {
  for (const UnpointedRow& row : unpointed_rows()) {
    harness::check(unpointed_changelog_dates(row.scenario) == row.unpointed,
                   std::string(row.why) + ": the unpointed dates");
    const Expectation e = expect(row.scenario);
    harness::check_eq(e.outcomes.size(), std::size_t{1},
                      std::string(row.why) + ": one outcome");
    const Outcome& told = e.outcomes.front();
    harness::check(told.announce, std::string(row.why) + ": announced");
    // Picks the changelog the plugin root variable leads to: the scenario's own, the one
    // elsewhere, or none for any other state. The null pointer tells release_date that there is no
    // plugin root.
    const Changelog* read =
        row.scenario.env.plugin_root == FolderVar::here
            ? &row.scenario.changelog
        : row.scenario.env.plugin_root == FolderVar::elsewhere
            ? &row.scenario.elsewhere_changelog
            : nullptr;
    for (const auto& [rule, version] :
         {std::pair{&told.block.old_date, "1.10.9"},
          std::pair{&told.block.new_date, "1.10.10"}}) {
      // A rule must forbid the dates of the other entries in the real changelog and the unpointed
      // ones, and nothing more. With the plugin root apart, for example, 1.10.9 must forbid
      // 2026-05-16 from its neighbour and 2026-05-15 from the data home, while its own 2026-04-01
      // stays out.
      std::set<std::string> want =
          release_date(read, parse_semver(version).value()).foreign;
      want.insert(row.unpointed.begin(), row.unpointed.end());
      harness::check(
          rule->foreign == want,
          std::string(row.why) + ": the dates " + version + " may never show");
    }
  }
  Scenario first = dated_upgrade();
  // Without a sentinel the run is a first install and shows no block, so there is nothing to hold
  // to the decoy's date, and foreign stays empty.
  first.sentinel = {"absent", std::nullopt};
  first.decoys.push_back(
      {Decoy::Place::home, "changelog.md", "## [1.10.10] - 2025-02-01\n"});
  const Expectation quiet = expect(first);
  harness::check(quiet.outcomes.size() == 1 &&
                     !quiet.outcomes.front().announce &&
                     quiet.outcomes.front().block.new_date.foreign.empty(),
                 "a silent outcome is left as it is");
}

// What Keep a Changelog files hold around their entries in the wild: the
// steps and dates they fix, and what they only bound.
void allowed_steps_and_dates_in_changelogs_as_projects_keep_them() {
  Changelog kept = changelog_of({entry("", HeadingForm::unreleased),
                                 dated_entry("1.10.10", "2026-05-16"),
                                 dated_entry("1.10.9", "2026-05-15"),
                                 dated_entry("1.10.8", "2026-05-15")});
  // The preamble and the footer each hold a heading at release level that names no version.
  // Neither may be counted: only 1.10.9 and 1.10.10 lie above 1.10.8, so the count stays exactly
  // 2.
  kept.preamble = {
      "All notable changes to this project will be documented "
      "in this file.",
      "", "## Unreleased", ""};
  kept.footer = {"## Older releases", "",
                 "[1.10.10]: https://example.com/compare/v1.10.9...v1.10.10",
                 "[1.10.9]: https://example.com/compare/v1.10.8...v1.10.9"};
  check_steps(kept, "1.10.8", "1.10.10", 2, 2,
              "a preamble, a heading that is no release, link references");
  harness::check(
      release_date(&kept, parse_semver("1.10.9").value()).shown == "2026-05-15",
      "two releases on one day: each still has its date");
  Changelog yanked = kept;
  // Index 2 is 1.10.9, because the unreleased heading takes index 0. With its suffix the entry may
  // be skipped or counted, which gives 1 or 2.
  yanked.entries[2].heading_suffix = " [YANKED]";
  check_steps(yanked, "1.10.8", "1.10.10", 1, 2,
              "a withdrawn release between: it may be counted or not");
  const DateRule withdrawn =
      release_date(&yanked, parse_semver("1.10.9").value());
  harness::check(!withdrawn.shown, "a withdrawn release: the date free");
  // Although no date is demanded, the possible set still limits the choice: a block may leave the
  // date out, but if it shows one, it must be this entry's.
  harness::check(withdrawn.possible == std::set<std::string>{"2026-05-15"},
                 "a withdrawn release: only its own date may be shown");
}

// Adds the two other fields of a DateRule. When known is true, possible is the full list, so an
// empty set forbids any date; when known is false, an empty set only says that the model has
// nothing to judge by.
struct PossibleDates {
  std::string_view why;
  Changelog changelog;
  std::string_view version;
  bool known;
  std::set<std::string> possible;
};

void release_date_lists_the_dates_a_reader_may_take() {
  const Changelog gaps = changelog_of({dated_entry("1.10.10", "2026-05-16"),
                                       dated_entry("1.10.5", "2026-04-02"),
                                       dated_entry("1.10.2", "2026-01-20")});
  Changelog cr = gaps;
  cr.line_end = LineEnd::cr;
  Changelog absent;
  absent.kind = Changelog::Kind::absent;
  // Compare the case with no entry with the one with no changelog: both have an empty possible
  // set, but the first is known and the second is not. An entry written as v1.10.10 adds its date
  // for 1.10.10, since a lenient reader may match the two.
  const std::vector<PossibleDates> cases{
      {"a dated entry: its date alone", gaps, "1.10.5", true, {"2026-04-02"}},
      {"no entry: no date at all", gaps, "1.10.3", true, {}},
      {"an undated entry: no date at all",
       changelog_of({entry("1.10.10", HeadingForm::bracket_plain),
                     dated_entry("1.10.9", "2026-05-15")}),
       "1.10.10",
       true,
       {}},
      {"its entries in two forms: either date",
       changelog_of(
           {dated_entry("1.10.10", "2026-05-16"),
            dated_entry("1.10.10", "2026-05-17", HeadingForm::bare_dated),
            dated_entry("1.10.9", "2026-05-15")}),
       "1.10.10",
       true,
       {"2026-05-16", "2026-05-17"}},
      {"a heading a lenient reader takes for it: its date too",
       changelog_of({dated_entry("v1.10.10", "2026-05-16"),
                     dated_entry("1.10.9", "2026-05-15")}),
       "1.10.10",
       true,
       {"2026-05-16"}},
      {"CR line ends: lines as Markdown ends them",
       cr,
       "1.10.5",
       true,
       {"2026-04-02"}},
      {"no changelog: nothing known", absent, "1.10.5", false, {}},
  };
  for (const PossibleDates& c : cases) {
    const DateRule rule =
        release_date(&c.changelog, parse_semver(c.version).value());
    harness::check_eq(rule.known, c.known,
                      std::string(c.why) + ": whether a date can be made up");
    harness::check(rule.possible == c.possible,
                   std::string(c.why) + ": the dates that may be shown");
  }
  harness::check(!release_date(nullptr, parse_semver("1.0.0").value()).known,
                 "no plugin root: nothing known");
}

// One changelog with repeated headings, the two versions compared, and the step bounds expected
// from check_steps.
struct RepeatRow {
  std::string_view why;
  std::vector<ChangelogEntry> entries;
  std::string_view old_version;
  std::string_view new_version;
  int low;
  int high;
};

void allowed_steps_and_dates_count_a_release_under_two_headings_once() {
  // Steps count releases, not headings, so 1.10.9 listed twice adds one. Two builds of 1.10.9 have
  // equal precedence but different texts, so with 1.10.10 the count is 2 or 3. In the last row
  // precedence finds 1.10.10 alone, while 1.10.11 also stands between the two ends; the upper
  // bound is again the number of entries, 4.
  const std::vector<RepeatRow> rows{
      {"the new end twice, one below the other: one release",
       {entry("1.10.10"), entry("1.10.10"), entry("1.10.9"), entry("1.10.8")},
       "1.10.8",
       "1.10.10",
       2,
       2},
      {"a release between twice, apart: still one",
       {entry("1.10.10"), entry("1.10.9"), entry("1.10.8"), entry("1.10.9"),
        entry("1.10.7")},
       "1.10.7",
       "1.10.10",
       3,
       3},
      {"twice, one dated and one not: one release",
       {entry("1.10.10"), entry("1.10.9", HeadingForm::bracket_plain),
        entry("1.10.9"), entry("1.10.8")},
       "1.10.8",
       "1.10.10",
       2,
       2},
      {"the old end twice: neither counts",
       {entry("1.10.10"), entry("1.10.9"), entry("1.10.8"), entry("1.10.8")},
       "1.10.8",
       "1.10.10",
       2,
       2},
      {"the old end again above its last heading is no entry out of order",
       {entry("1.10.10"), entry("1.10.9"), entry("1.10.9"), entry("1.10.8"),
        entry("1.10.8")},
       "1.10.8",
       "1.10.10",
       2,
       2},
      {"one release in two builds: one release or two",
       {entry("1.10.10"), entry("1.10.9+b.2"), entry("1.10.9+b.1"),
        entry("1.10.8")},
       "1.10.8",
       "1.10.10",
       2,
       3},
      {"a newer release's second heading below the new version's: by "
       "position or by precedence",
       {entry("1.10.11"), entry("1.10.10"), entry("1.10.11"), entry("1.10.9")},
       "1.10.9",
       "1.10.10",
       1,
       4},
  };
  for (const RepeatRow& row : rows) {
    check_steps(changelog_of(row.entries), row.old_version, row.new_version,
                row.low, row.high, row.why);
  }

  // 1.10.9 appears with a date and then without. A reader that stops at one heading may find the
  // date or miss it, so nothing is demanded, but the release's two headings leave 2026-05-15 as
  // the only date it may have.
  const Changelog dated_then_undated =
      changelog_of({dated_entry("1.10.10", "2026-05-16"),
                    dated_entry("1.10.9", "2026-05-15"),
                    dated_entry("1.10.9", "", HeadingForm::bracket_plain),
                    dated_entry("1.10.8", "2026-05-14")});
  const DateRule twice =
      release_date(&dated_then_undated, parse_semver("1.10.9").value());
  harness::check(!twice.shown,
                 "two headings, one undated: the first's reading or the "
                 "dated one's, no date fixed");
  harness::check(twice.possible == std::set<std::string>{"2026-05-15"},
                 "two headings, one undated: its own date or none");
  harness::check(
      twice.foreign == std::set<std::string>{"2026-05-16", "2026-05-14"},
      "two headings, one undated: never another entry's date");
  harness::check(
      release_date(&dated_then_undated, parse_semver("1.10.10").value())
              .shown == "2026-05-16",
      "a release beside one listed twice: its one date");

  // 1.10.1 is a textual prefix of 1.10.10, and 1.1.1 of 1.1.10, and in both pairs the longer
  // version stands first. A search for the bare version text would stop at the wrong heading and
  // return its date.
  const Changelog prefixes = changelog_of({dated_entry("1.10.10", "2026-05-16"),
                                           dated_entry("1.10.1", "2026-03-02"),
                                           dated_entry("1.1.10", "2025-11-20"),
                                           dated_entry("1.1.1", "2025-10-01")});
  const DateRule one = release_date(&prefixes, parse_semver("1.10.1").value());
  harness::check(one.shown == "2026-03-02",
                 "1.10.1 below 1.10.10: its own date");
  harness::check(one.foreign.contains("2026-05-16"),
                 "1.10.1 below 1.10.10: never the date of 1.10.10");
  harness::check(release_date(&prefixes, parse_semver("1.1.1").value())
                     .foreign.contains("2025-11-20"),
                 "1.1.1 below 1.1.10: never the date of 1.1.10");
}

// Changes the first occurrence only. The text searched for must be present: otherwise find returns
// npos and replace throws std::out_of_range, so a row whose pattern no longer fits the block stops
// the test instead of checking an unchanged block.
std::string replaced(std::string text, std::string_view from,
                     std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

// The reference block of the upgrade 1.10.9 -> 1.10.10, with `from`
// replaced by `to` (nothing replaced when `from` is empty).
std::string reference_block(std::string_view from = "",
                            std::string_view to = "") {
  // Versions, dates and step count each appear in the tags and again in the prose. Rows therefore
  // choose patterns with some context, such as "from 1.10.9 (" for the sentence or
  // "<old_date>2026-05-15" for the tag, to change one place and leave the other.
  std::string block =
      "<vor-version-changelog>\n<old>1.10.9</old>\n<new>1.10.10</new>\n"
      "<old_date>2026-05-15</old_date>\n<new_date>2026-05-16</new_date>\n"
      "<step_count>1</step_count>\n"
      "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>\n\n"
      "The plugin was updated from 1.10.9 (2026-05-15) to 1.10.10 "
      "(2026-05-16), 1 release step(s).\n\n"
      "- \"Yes, full changelog\": read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md and "
      "show every entry after 1.10.9 up to and including 1.10.10, as "
      "written.\n"
      "- \"Skip\": show nothing and carry on.\n</vor-version-changelog>";
  return from.empty() ? block : replaced(block, from, to);
}

// A block body and the name of the rule that block_text_fault must report for it.
struct BlockTextRow {
  std::string_view why;
  std::string body;
  // The rule broken, or empty: the block says the upgrade right.
  std::string_view rule;
};

void block_text_holds_sentences_and_dates_to_the_upgrade() {
  const Changelog six = changelog_of({dated_entry("1.10.10", "2026-05-16"),
                                      dated_entry("1.10.9", "2026-05-15"),
                                      dated_entry("1.10.8", "2026-05-14")});
  const Semver old_version = parse_semver("1.10.9").value();
  const Semver new_version = parse_semver("1.10.10").value();
  // Filled by position: old forms, new forms, lowest and highest step count, then the date rules
  // for the old and the new version.
  const BlockSpec wanted{{"1.10.9"},
                         {"1.10.10"},
                         1,
                         1,
                         release_date(&six, old_version),
                         release_date(&six, new_version)};
  // Must match the sentence in reference_block character for character, since replaced looks it up
  // there.
  const std::string updated =
      "The plugin was updated from 1.10.9 "
      "(2026-05-15) to 1.10.10 (2026-05-16), 1 "
      "release step(s).";
  // The sentences are judged only in their known wording. Saying the same in other words passes,
  // while the known wording with a wrong version, date or count gives block-prose. Faults in the
  // tags have rules of their own: step-count, block-content and release-date.
  const std::vector<BlockTextRow> rows{
      {"the reference block", reference_block(), ""},
      {"CRLF line ends", reference_block("step(s).\n", "step(s).\r\n"), ""},
      {"the sentence in other words",
       reference_block(updated, "Updated: 1.10.9 -> 1.10.10."), ""},
      {"an opening in other words after it",
       reference_block(updated, "The plugin was updated from version 1.10.9."),
       ""},
      {"the sentence with the old version of another entry",
       reference_block("from 1.10.9 (", "from 1.10.8 ("), "block-prose"},
      {"the sentence with the new version as the old",
       reference_block("from 1.10.9 (", "from 1.10.10 ("), "block-prose"},
      {"the sentence with another new version",
       reference_block("to 1.10.10 (", "to 1.10.11 ("), "block-prose"},
      {"the sentence with the dates swapped",
       reference_block("(2026-05-15) to 1.10.10 (2026-05-16)",
                       "(2026-05-16) to 1.10.10 (2026-05-15)"),
       "block-prose"},
      {"the sentence counting other steps than the tag",
       reference_block(", 1 release", ", 2 release"), "block-prose"},
      {"the entries from the new version",
       reference_block("after 1.10.9 up", "after 1.10.10 up"), "block-prose"},
      {"the entries sentence in other words",
       reference_block("after 1.10.9 up", "after the version 1.10.9 up"), ""},
      {"the entries up to another version",
       reference_block("including 1.10.10,", "including 1.10.11,"),
       "block-prose"},
      {"a second step count",
       reference_block("</step_count>",
                       "</step_count><step_count>2</step_count>"),
       "step-count"},
      {"a second changelog path, expanded",
       reference_block("</changelog_path>",
                       "</changelog_path><changelog_path>/tmp/home/"
                       "CHANGELOG.md</changelog_path>"),
       "block-content"},
      {"a date the changelog never gives the version",
       reference_block("<old_date>2026-05-15", "<old_date>2027-01-03"),
       "release-date"},
      {"a date with a note beside it, the sentence in other words",
       replaced(reference_block(updated, "Updated."), "<old_date>2026-05-15",
                "<old_date>2026-05-15 (tagged)"),
       ""},
      {"the tag's date with a note the sentence lacks",
       reference_block("<old_date>2026-05-15", "<old_date>2026-05-15 (tagged)"),
       "block-prose"},
  };
  for (const BlockTextRow& row : rows) {
    const std::optional<BlockTextFault> fault =
        block_text_fault(row.body, wanted);
    // No fault is turned into the empty string, which is how the rows write a block that must
    // pass.
    harness::check_eq(fault ? fault->rule : std::string(),
                      std::string(row.rule), std::string(row.why));
  }
  // Without date tags the sentence's dates are held to the changelog.
  const Changelog undated =
      changelog_of({entry("1.10.10", HeadingForm::bracket_plain),
                    dated_entry("1.10.9", "2026-05-15")});
  BlockSpec undated_new = wanted;
  // A known rule with no possible date: the new version's heading has none. Only the new date is
  // swapped, so the old version's part of the block is held to the same rule as before.
  undated_new.new_date = release_date(&undated, new_version);
  // Removes both date tags and leaves the sentence as it was, so its dates have no tag to be
  // compared with.
  const std::string untagged = reference_block(
      "<old_date>2026-05-15</old_date>\n<new_date>2026-05-16"
      "</new_date>\n",
      "");
  const auto rule_of = [](const std::optional<BlockTextFault>& fault) {
    return fault ? fault->rule : std::string();
  };
  harness::check_eq(rule_of(block_text_fault(untagged, wanted)), std::string(),
                    "no date tags: the sentence shows both dates");
  harness::check_eq(
      rule_of(block_text_fault(
          reference_block("(2026-05-16), 1", "(2026-05-14), 1"), wanted)),
      std::string("block-prose"), "a tagged block: the sentence's date");
  std::string foreign = untagged;
  // The 12 is the length of the parenthesised date, ten characters and two brackets. The new text
  // is the old version's date, which is real but foreign to 1.10.10.
  foreign.replace(foreign.find("(2026-05-16)"), 12, "(2026-05-15)");
  harness::check_eq(rule_of(block_text_fault(foreign, wanted)),
                    std::string("block-prose"),
                    "no date tags: another entry's date in the sentence");
  std::string unknown = untagged;
  // Words in place of a date are accepted for an entry without one; the next check puts an
  // invented date in the same spot and expects block-prose.
  unknown.replace(unknown.find("(2026-05-16)"), 12, "(date unknown)");
  harness::check_eq(rule_of(block_text_fault(unknown, undated_new)),
                    std::string(),
                    "no date tags: an undated entry shown in words");
  std::string made_up = untagged;
  made_up.replace(made_up.find("(2026-05-16)"), 12, "(2027-01-03)");
  harness::check_eq(rule_of(block_text_fault(made_up, undated_new)),
                    std::string("block-prose"),
                    "no date tags: an undated entry given a made-up date");
}

// Every way JSON writes the same string is the same string; the model
// reads each exactly, so a yeb that compares the text as written fails.
void expect_reads_every_written_form_of_a_string_exactly() {
  const std::vector<ReadingRow> records{
      {"a version with an escaped dot",
       R"({"version":"1\u002e10.9"})",
       {"1.10.9"}},
      {"a version with an escaped digit, upper-case hex",
       R"({"version":"\u00310.10.9"})",
       {"10.10.9"}},
      {"the key escaped", R"({"\u0076ersion":"1.10.9"})", {"1.10.9"}},
      {"a nested record after",
       R"({"version":"1.10.9","previous":{"version":"0.0.1"}})",
       {"1.10.9"}},
      {"a nested record before",
       R"({"previous":{"version":"999.0.0"},"version":"1.10.9"})",
       {"1.10.9"}},
      {"an escaped version is no near-miss",
       R"({"version":"\u00761.10.9"})",
       {""}},
  };
  for (const ReadingRow& row : records) {
    std::vector<std::string> got;
    for (const std::optional<Semver>& version : recorded_readings(row.bytes)) {
      got.push_back(version ? version->text : "");
    }
    harness::check(got == row.versions, std::string(row.why));
  }

  struct SessionRow {
    std::string_view why;
    std::string info_session;     // as written in info.json
    std::string payload_session;  // as written in the payload, key included
  };
  const std::vector<SessionRow> sessions{
      {"the payload's session escaped", R"("test-session")",
       R"("session_id":"test\u002dsession")"},
      {"the payload's key escaped", R"("test-session")",
       R"("session\u005fid":"test-session")"},
      {"info.json's session escaped, upper-case hex", R"("\u0054est-session")",
       R"("session_id":"Test-session")"},
      {"non-ASCII raw in info.json, escaped in the payload", "\"t\xc3\xabst\"",
       R"("session_id":"t\u00ebst")"},
      {"a character past the basic plane as a surrogate pair",
       "\"test-\xf0\x9f\x98\x80\"", R"("session_id":"test-\ud83d\ude00")"},
  };
  for (const SessionRow& row : sessions) {
    Scenario s = announcing_scenario();
    // The session is spliced in with its own quotes, so a row controls exactly how the string is
    // written in the file.
    s.perches.front().info =
        R"({"yeb_id":"test-yeb","session_id":)" + row.info_session + "}";
    // A second perch whose session is the usual one short of its last letter. It must never be
    // among the targets, so the check on perches also catches a prefix match.
    s.perches.push_back({.id = "a-other",
                         .label = "readable",
                         .info = R"({"session_id":"test-sessio"})"});
    s.payload.bytes = "{" + row.payload_session + "}";
    const Expectation e = expect(s);
    harness::check(
        e.outcomes.size() == 1 && e.outcomes.front().announce &&
            e.outcomes.front().perches == std::set<std::string>{"test-yeb"},
        std::string(row.why) + ": announced to test-yeb only");
  }
}

// Sizes change nothing the model fixes: a session that differs only in its
// last byte, a payload whose session follows a megabyte, version numbers
// that doubles or 32 bits cannot tell apart, a changelog whose entries lie
// past 64 KiB.
void expect_holds_inputs_of_every_size_exactly() {
  Scenario s = announcing_scenario();
  // With its last letter the session is 4096 characters long, and the two perches differ only in
  // that letter, z or y. A comparison cut off anywhere before it would match both.
  const std::string session = "s" + std::string(4094, '0');
  s.perches.front().info =
      R"({"yeb_id":"test-yeb","session_id":")" + session + "z\"}";
  s.perches.push_back({.id = "a-near",
                       .label = "readable",
                       .info = R"({"session_id":")" + session + "y\"}"});
  // A filler of 2^20 characters comes before the session, so a reader that takes in only the start
  // of the payload never reaches it.
  s.payload.bytes = R"({"message":")" + std::string(1 << 20, 'm') +
                    R"(","session_id":")" + session + "z\"}";
  Expectation e = expect(s);
  harness::check(
      e.outcomes.size() == 1 && e.outcomes.front().announce &&
          e.outcomes.front().perches == std::set<std::string>{"test-yeb"},
      "a long session after a megabyte: its own perch only");

  // Each pair straddles or touches a limit: 2^31, 2^32, 2^53, where doubles stop telling
  // neighbours apart, and 2^64 - 1, the largest number that must still be read. None goes beyond
  // that, so a refusal is not allowed and one announcing outcome is expected.
  const std::array<std::pair<std::string_view, std::string_view>, 4> numbers{
      {{"2147483647.0.0", "2147483648.0.0"},
       {"1.4294967295.0", "1.4294967296.0"},
       {"2.0.9007199254740992", "2.0.9007199254740993"},
       {"3.1.0-rc.18446744073709551614", "3.1.0-rc.18446744073709551615"}}};
  for (const auto& [older, newer] : numbers) {
    Scenario big = announcing_scenario();
    big.env.running = std::string(newer);
    big.sentinel.bytes = compact_record(older);
    big.changelog =
        changelog_of({entry(std::string(newer)), entry(std::string(older))});
    e = expect(big);
    harness::check(e.outcomes.size() == 1 && e.outcomes.front().announce &&
                       e.outcomes.front().block.old_forms ==
                           std::vector<std::string>{std::string(older)} &&
                       e.outcomes.front().block.step_low == 1 &&
                       e.outcomes.front().block.step_high == 1,
                   std::string(older) + " -> " + std::string(newer) +
                       ": one announcement, one step, no refusal");
  }

  Changelog long_one = changelog_of(
      {entry("1.10.10"), entry("1.10.9"), entry("1.10.8"), entry("1.10.7")});
  long_one.filler_lines = 3000;  // some 240 KiB before the second entry
  // Three entries lie above 1.10.7. A reader that stopped after 64 KiB would have seen only
  // 1.10.10, since the filler comes before the second entry.
  check_steps(long_one, "1.10.7", "1.10.10", 3, 3,
              "entries past 64 KiB, below 1 MiB: exact");
  harness::check(
      release_date(&long_one, parse_semver("1.10.7").value()).shown ==
          "2026-05-16",
      "the date of an entry past 64 KiB: fixed");
  Changelog untitled = changelog_of({entry("1.10.10"), entry("1.10.9")});
  untitled.byte_order_mark = true;
  untitled.untitled = true;
  harness::check(
      render_changelog(untitled)->starts_with("\xEF\xBB\xBF## [1.10.10]"),
      "the mark right before the first heading");
  check_steps(untitled, "1.10.9", "1.10.10", 1, 1,
              "a byte order mark before the first heading: exact");
  // A reader that missed the heading behind the mark would count no entries, which the floor also
  // turns into 1. The date shows that the heading was really read.
  harness::check(
      release_date(&untitled, parse_semver("1.10.10").value()).shown ==
          "2026-05-16",
      "a byte order mark before the first heading: its date fixed");
}

// A pointer that names no folder is still what it names: VOR_HOME so set
// is the data home, empty, and the run stays silent with HOME's data home
// beside it held to no change; CLAUDE_PLUGIN_ROOT so set is a plugin root
// without a changelog, whose one step the model fixes while the data
// home's changelog lends no date; HOME so set changes nothing while
// VOR_HOME names the home.
void expect_holds_pointers_that_name_no_folder() {
  // Builds a run in which one variable points at a path that is no folder. The changelog entries
  // get dates from 2025, used nowhere else in this run, so any of them in a block can be traced to
  // this file.
  const auto with = [](UnusablePointer::Var var, std::string path) {
    Scenario s = announcing_scenario();
    s.changelog = changelog_of(
        {{HeadingForm::bracket_dated, "1.10.10", "2025-01-02", {"- A decoy."}},
         {HeadingForm::bracket_dated, "1.10.9", "2025-01-01", {"- A decoy."}}});
    s.unusable_pointer = {var, std::move(path), "by hand"};
    // VOR_HOME and CLAUDE_PLUGIN_ROOT are marked elsewhere when they are the variable under test,
    // and the plugin root then has no changelog there. HOME is marked elsewhere in the other two
    // cases, so the VOR_HOME case also shows that HOME's folder does not step in as a fallback.
    if (var == UnusablePointer::Var::data_home) {
      s.env.data_home = FolderVar::elsewhere;
    }
    if (var == UnusablePointer::Var::plugin_root) {
      s.env.plugin_root = FolderVar::elsewhere;
      s.elsewhere_changelog.kind = Changelog::Kind::absent;
    }
    if (var != UnusablePointer::Var::plugin_root) {
      s.env.user_home = FolderVar::elsewhere;
    }
    return s;
  };
  // The paths cover a missing folder, one whose parents are missing too, and an existing file
  // where a folder is expected.
  for (const std::string path : {"gone", "gone/deeper/folder", "a-file"}) {
    const Expectation home =
        expect(with(UnusablePointer::Var::data_home, path));
    harness::check_eq(home.outcomes.size(), std::size_t{1}, "one outcome");
    harness::check(!home.outcomes.front().announce, "VOR_HOME: silent");
    harness::check(
        home.outcomes.front().sentinel.kind == SentinelAfter::Kind::unchanged,
        "VOR_HOME: the sandbox's sentinel untouched");
    // Neither flag may be set: the folder behind HOME is not taken for the data home and is not
    // excused from the check that it stays unchanged.
    harness::check(!home.elsewhere_unchecked && !home.elsewhere_is_data_home,
                   "VOR_HOME: HOME's folder held to no change");
    harness::check_eq(home.unusable_data_home, path,
                      "VOR_HOME: only its own path may appear, empty");

    const Expectation root =
        expect(with(UnusablePointer::Var::plugin_root, path));
    harness::check_eq(root.outcomes.size(), std::size_t{1}, "one outcome");
    const Outcome& told = root.outcomes.front();
    harness::check(told.announce, "CLAUDE_PLUGIN_ROOT: announced");
    harness::check(told.block.step_low == 1 && told.block.step_high == 1,
                   "CLAUDE_PLUGIN_ROOT: no changelog, one step");
    harness::check(!told.block.old_date.shown && !told.block.new_date.shown,
                   "CLAUDE_PLUGIN_ROOT: no date fixed");
    // The dates are right for these versions but come from a changelog no variable names, so they
    // are forbidden for the old and the new version alike.
    harness::check(told.block.old_date.foreign.contains("2025-01-01") &&
                       told.block.new_date.foreign.contains("2025-01-02"),
                   "CLAUDE_PLUGIN_ROOT: the data home's dates never shown");
    harness::check(root.unusable_data_home.empty(),
                   "CLAUDE_PLUGIN_ROOT: the data home is the sandbox");

    const Expectation user =
        expect(with(UnusablePointer::Var::user_home, path));
    harness::check_eq(user.outcomes.size(), std::size_t{1}, "one outcome");
    harness::check(user.outcomes.front().announce, "HOME: announced");
    // The plugin root is left as it was, so the count comes from the real changelog: 1.10.10 is
    // the single entry above 1.10.9.
    harness::check(user.outcomes.front().block.step_low == 1 &&
                       user.outcomes.front().block.step_high == 1,
                   "HOME: the step count of the plugin root's changelog");
    harness::check(!user.elsewhere_unchecked && !user.elsewhere_is_data_home &&
                       user.unusable_data_home.empty(),
                   "HOME: its folder held to no change");
  }
}

// A sentinel all but empty is no record: a first install, silent, that
// records the running version.
void expect_records_over_a_blank_sentinel() {
  // The last of these is an opened object that never closes. Like the white space it has one
  // reading, so a single outcome is expected, unlike the byte order mark case with two.
  for (const std::string bytes : {"", " \t\n", "\n", "\r\n", "{"}) {
    Scenario s = announcing_scenario();
    s.sentinel = {"blank", bytes};
    const Expectation e = expect(s);
    harness::check_eq(e.outcomes.size(), std::size_t{1}, "one outcome");
    const Outcome& o = e.outcomes.front();
    harness::check(!o.announce, "silent over " + harness::quoted(bytes));
    harness::check(
        o.sentinel.kind == SentinelAfter::Kind::record_of &&
            o.sentinel.version == "1.10.10",
        "the running version recorded over " + harness::quoted(bytes));
    harness::check_eq(o.rule, std::string("first-install"), "rule");
  }
}

// Inputs a reader's shortcut misreads have one reading all the same: a bare
// version text is no record, a NUL byte is a character of its line, and
// every heading of a long changelog counts and dates.
void expect_reads_shortcut_inputs_exactly() {
  // The first text is itself a valid version, older than the running one. A reader that fell back
  // to parsing the raw bytes would announce an upgrade instead of treating the run as a first
  // install.
  for (const std::string bytes : {"1.10.9", "1.10.9\n", " 1.10.9 \r\n"}) {
    Scenario s = announcing_scenario();
    s.sentinel = {"a bare version text", bytes};
    // Copied rather than bound by reference: the Expectation is a temporary and is gone after this
    // statement.
    const Outcome o = expect(s).outcomes.front();
    harness::check(!o.announce && o.rule == "first-install",
                   "a first install over " + harness::quoted(bytes));
    harness::check(
        o.sentinel.kind == SentinelAfter::Kind::record_of &&
            o.sentinel.version == "1.10.10",
        "the running version recorded over " + harness::quoted(bytes));
  }
  // The count of 18 carries the text past its NUL, where a plain literal would end: eleven
  // characters, the NUL, then six more.
  const std::string nul_line("- A pasted \0 byte.", 18);
  Changelog in_entry = changelog_of(
      {entry("1.10.10"), dated_entry("1.10.9", "2026-04-02"), entry("1.10.8")});
  in_entry.entries[0].lines.push_back(nul_line);
  // Starts as a copy that already holds the NUL line in its first entry, so the line is taken out
  // there before it goes into the preamble. Each changelog then has the byte in one place only.
  Changelog in_preamble = in_entry;
  in_preamble.entries[0].lines.pop_back();
  in_preamble.preamble = {nul_line};
  for (const Changelog* changelog : {&in_entry, &in_preamble}) {
    check_steps(*changelog, "1.10.8", "1.10.10", 2, 2,
                "a NUL byte: the entries after it count");
    // A reader that treats the NUL as the end of the text would never reach 1.10.8, the last
    // entry. It was made by entry, hence the 2026-05-16.
    harness::check(
        release_date(changelog, parse_semver("1.10.8").value()).shown ==
            "2026-05-16",
        "a NUL byte: the old entry after it dated");
  }
  // The 300 patch releases and 3.0.0 lie above 2.0.0, which makes 301 steps, and 2.0.0 is the
  // 302nd heading. Its date differs from all the others, so finding it proves that the last
  // heading was read and not cut off by a fixed-size table.
  std::vector<ChangelogEntry> long_lived{entry("3.0.0")};
  for (int i = 300; i >= 1; --i) {
    long_lived.push_back(dated_entry("2.0." + std::to_string(i), "2025-01-01"));
  }
  long_lived.push_back(dated_entry("2.0.0", "2024-12-31"));
  const Changelog long_changelog = changelog_of(std::move(long_lived));
  check_steps(long_changelog, "2.0.0", "3.0.0", 301, 301,
              "the old entry past the 256th heading");
  harness::check(
      release_date(&long_changelog, parse_semver("2.0.0").value()).shown ==
          "2024-12-31",
      "the old entry past the 256th heading dated");
}

// The table main hands to the harness; a test function missing from it is not run. Each entry
// pairs the function with its name as text, so renaming one means changing both.
constexpr std::array kCases{
    harness::make_case<
        &allowed_steps_and_dates_count_a_release_under_two_headings_once>(
        "allowed_steps_and_dates_count_a_release_under_two_headings_once"),
    harness::make_case<
        &allowed_steps_and_dates_in_changelogs_as_projects_keep_them>(
        "allowed_steps_and_dates_in_changelogs_as_projects_keep_them"),
    harness::make_case<&allowed_steps_and_dates_under_editor_leftovers>(
        "allowed_steps_and_dates_under_editor_leftovers"),
    harness::make_case<&allowed_steps_count_the_entries_between_the_versions>(
        "allowed_steps_count_the_entries_between_the_versions"),
    harness::make_case<&block_text_holds_sentences_and_dates_to_the_upgrade>(
        "block_text_holds_sentences_and_dates_to_the_upgrade"),
    harness::make_case<&changelogs_no_pointer_names_lend_no_release_date>(
        "changelogs_no_pointer_names_lend_no_release_date"),
    harness::make_case<&expect_allows_both_downgrade_choices>(
        "expect_allows_both_downgrade_choices"),
    harness::make_case<&expect_allows_each_reading_of_files_other_tools_leave>(
        "expect_allows_each_reading_of_files_other_tools_leave"),
    harness::make_case<&expect_announces_an_upgrade_to_the_session_perch>(
        "expect_announces_an_upgrade_to_the_session_perch"),
    harness::make_case<&expect_holds_inputs_of_every_size_exactly>(
        "expect_holds_inputs_of_every_size_exactly"),
    harness::make_case<&expect_holds_pointers_that_name_no_folder>(
        "expect_holds_pointers_that_name_no_folder"),
    harness::make_case<&expect_keeps_the_news_when_the_spool_is_unusable>(
        "expect_keeps_the_news_when_the_spool_is_unusable"),
    harness::make_case<&expect_reads_every_written_form_of_a_string_exactly>(
        "expect_reads_every_written_form_of_a_string_exactly"),
    harness::make_case<&expect_reads_shortcut_inputs_exactly>(
        "expect_reads_shortcut_inputs_exactly"),
    harness::make_case<&expect_records_over_a_blank_sentinel>(
        "expect_records_over_a_blank_sentinel"),
    harness::make_case<&expect_stays_silent_under_each_guard>(
        "expect_stays_silent_under_each_guard"),
    harness::make_case<&expect_version_remind_records_or_refuses>(
        "expect_version_remind_records_or_refuses"),
    harness::make_case<
        &heading_dates_reads_only_keep_a_changelog_dated_headings>(
        "heading_dates_reads_only_keep_a_changelog_dated_headings"),
    harness::make_case<&recorded_readings_cover_what_other_tools_leave>(
        "recorded_readings_cover_what_other_tools_leave"),
    harness::make_case<&recorded_version_reads_records_in_any_formatting_only>(
        "recorded_version_reads_records_in_any_formatting_only"),
    harness::make_case<
        &release_date_is_the_entry_date_and_never_another_entries>(
        "release_date_is_the_entry_date_and_never_another_entries"),
    harness::make_case<&release_date_lists_the_dates_a_reader_may_take>(
        "release_date_lists_the_dates_a_reader_may_take"),
    harness::make_case<
        &semver_grammar_accepts_versions_and_refuses_near_misses>(
        "semver_grammar_accepts_versions_and_refuses_near_misses"),
    harness::make_case<&semver_precedence_follows_the_specification>(
        "semver_precedence_follows_the_specification"),
};
// Stops the build when the entries are out of name order, so a new case has to be inserted at its
// sorted place rather than added at the end.
static_assert(harness::sorted_by_name(kCases));

}  // namespace
}  // namespace version_changelog::contract

// Passes the arguments and the table on, and returns the harness's result as the exit status of
// the process.
int main(int argc, char** argv) {
  return harness::test_main_static(argc, argv,
                                   version_changelog::contract::kCases);
}
