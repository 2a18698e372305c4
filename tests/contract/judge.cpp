/*
 * Compares what a finished run left behind with what the model allows, and yields a readable
 * report on the first broken rule, or nothing when the run conforms. judge() passes the
 * expectation and the observation to first_breach(), which tests the exit status, then the output
 * streams, then the allowed outcomes, then the remaining file changes, and stops at the first
 * failure. One outcome that fits in rows, block body and sentinel is enough. The file step comes
 * last because it lets the sentinel and usable spools change, relying on the outcome step to have
 * judged them. Nothing is kept between calls.
 */
#include "judge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "harness/text.hpp"
#include "model/block_text.hpp"
#include "yeb_command.hpp"

namespace version_changelog::contract {
namespace {

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// The fixed pieces every block holds, and the placeholders none may.
constexpr std::array<std::string_view, 9> kFixedPieces{
    "<vor-version-changelog>",
    "</vor-version-changelog>",
    "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>",
    "\"Yes, full changelog\"",
    "\"Yes, highlights only\"",
    "\"Skip\"",
    "read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md",
    "### BTS",
    "behind-the-scenes"};
constexpr std::array<std::string_view, 5> kPlaceholders{
    "{old}", "{new}", "{step_count}", "{old_date}", "{new_date}"};

// Keeps a missing file apart from an empty one: no value prints as absent, while zero bytes print
// as an empty quoted text.
std::string shown(const std::optional<std::string>& bytes) {
  return bytes ? harness::quoted(*bytes) : std::string("absent");
}

// INT_MAX as the upper bound means there is no upper limit. So 3 and 3 give "3", 1 and INT_MAX
// give "at least 1", and 2 and 5 give "2 to 5".
std::string range_text(int low, int high) {
  if (low == high) return std::to_string(low);
  if (high == INT_MAX) return fmt::format("at least {}", low);
  return fmt::format("{} to {}", low, high);
}

// Callers check that the list is not empty first; an empty one would leave a hole in the message.
std::string list_or_any(const std::vector<std::string>& forms) {
  std::vector<std::string> quoted;
  for (const std::string& form : forms) quoted.push_back(harness::quoted(form));
  return fmt::format("{}", fmt::join(quoted, " or "));
}

// A version tag given twice must not name two versions.
std::optional<Breach> every_tag_breach(std::string_view body,
                                       std::string_view tag,
                                       const std::vector<std::string>& forms) {
  // No forms means the model does not fix this version's spelling, so whatever the tag holds
  // passes. With the single form 1.10.9, a body naming 1.10.9 in one tag and 1.10.8 in a second
  // passes the presence test in block_breach() and is caught here.
  if (forms.empty()) return std::nullopt;
  for (const std::string_view held : block_tag_contents(body, tag)) {
    if (std::ranges::find(forms, held) == forms.end()) {
      return Breach{
          "block-content",
          fmt::format("every <{}> of the block must name {}; one "
                      "holds {}; body:\n{}",
                      tag, list_or_any(forms), harness::quoted(held), body)};
    }
  }
  return std::nullopt;
}

// The release date: in the tag's own form when the block uses the tag, else
// anywhere, since how a block names its dates is yeb's; never the date of
// another version's entry.
std::optional<Breach> date_breach(std::string_view body, std::string_view tag,
                                  std::string_view version,
                                  const DateRule& rule) {
  // One list serves both tests below: each date found in the tag is checked, and an empty list is
  // what opens the fallback to a search of the whole body.
  const std::vector<std::string_view> held = block_tag_contents(body, tag);
  for (const std::string_view date : held) {
    if (rule.foreign.contains(std::string(date))) {
      return Breach{
          "release-date",
          fmt::format("the block gives {} the date {} of another entry in "
                      "<{}>; body:\n{}",
                      version, harness::quoted(date), tag, body)};
    }
    // Without a date to show, the tag may hold anything but a foreign date. With one, the tag must
    // match it exactly, so extra words or spaces inside the tag break the rule.
    if (rule.shown && date != *rule.shown) {
      return Breach{
          "release-date",
          fmt::format("<{}> must hold {}, the date of the entry {}; "
                      "it holds {}; body:\n{}",
                      tag, *rule.shown, version, harness::quoted(date), body)};
    }
  }
  // Reached with dates only when each of them matched, so the whole body is searched just when the
  // tag is not used at all. Here the date may stand inside a longer sentence, because only its
  // presence is tested.
  if (rule.shown && held.empty() && !contains(body, *rule.shown)) {
    return Breach{"release-date",
                  fmt::format("the block must show {}, the date of the entry "
                              "{}; body:\n{}",
                              *rule.shown, version, body)};
  }
  return std::nullopt;
}

// The caller chooses the rule name, so that a scenario about one special rule reports that rule
// and not a general sentinel failure. The message shows the bytes before and after in either case.
std::optional<Breach> sentinel_breach(const SentinelAfter& want,
                                      const Observation& seen,
                                      std::string_view rule) {
  // Absent before and absent after also counts as unchanged. Absent before and an empty file after
  // does not.
  const bool unchanged = seen.sentinel_after == seen.sentinel_before;
  const auto breach = [&](std::string what) {
    return Breach{
        std::string(rule),
        fmt::format("{}; the sentinel was {} and is now {}", what,
                    shown(seen.sentinel_before), shown(seen.sentinel_after))};
  };
  switch (want.kind) {
    case SentinelAfter::Kind::unchanged:
      if (unchanged) return std::nullopt;
      return breach("the sentinel must be left byte for byte");
    case SentinelAfter::Kind::record_of:
      // Compared as a version, not as text, so the layout of the JSON around it does not matter
      // unless the compact form is asked for below.
      if (!records(seen.sentinel_after, want.version)) {
        return breach(fmt::format("the sentinel must record {}", want.version));
      }
      // A plain text search, which makes spacing count: "version":"1.10.10" passes, while the same
      // pair with a space after the colon records the right version and still fails.
      if (want.compact &&
          !contains(seen.sentinel_after.value_or(""),
                    fmt::format(R"("version":"{}")", want.version))) {
        return breach(fmt::format(
            "the record must be compact, holding \"version\":\"{}\"",
            want.version));
      }
      return std::nullopt;
    case SentinelAfter::Kind::unchanged_or_record_of:
      if (unchanged || records(seen.sentinel_after, want.version)) {
        return std::nullopt;
      }
      return breach(fmt::format(
          "the sentinel must be left as it was or record {}", want.version));
    // The loosest kind: which version is recorded does not matter, but bytes that changed into
    // something without a readable version still fail.
    case SentinelAfter::Kind::unchanged_or_any_record:
      if (unchanged || recorded_version(seen.sentinel_after))
        return std::nullopt;
      return breach(
          "the sentinel must be left as it was or be a version record");
  }
  return std::nullopt;
}

// Checks the row count first, then the body of the new row, then the sentinel, so a run that
// queued wrongly is reported for that and not for the sentinel that follows from it. Both row maps
// must hold the same perches, since at() throws on a missing one.
std::optional<Breach> outcome_breach(const Outcome& outcome,
                                     const Observation& seen) {
  std::int64_t added = 0;
  std::vector<std::string> receivers;
  for (const auto& [perch, after] : seen.rows_after) {
    // Signed, so that a lost row shows up as a negative number. A perch with any difference is
    // listed, which is why the list and the sum are both needed below.
    const std::int64_t delta = after - seen.rows_before.at(perch);
    if (delta != 0) {
      receivers.push_back(
          fmt::format("{} in {}", delta, harness::quoted(perch)));
    }
    added += delta;
  }
  const std::string got = receivers.empty()
                              ? "none"
                              : fmt::format("{}", fmt::join(receivers, ", "));
  if (!outcome.announce) {
    // The sum alone could hide a change: one row gained in one perch and one lost in another add
    // up to 0, yet two perches are listed.
    if (added != 0 || !receivers.empty()) {
      // An outcome carrying the general announcing rule gets the opposite name here, since the
      // breach is a row too many. A more specific rule keeps its own name.
      return Breach{
          outcome.rule == "one-announcement" ? "no-announcement" : outcome.rule,
          fmt::format("no version-change row may be queued ({}); "
                      "rows queued: {}",
                      outcome.why, got)};
    }
  } else {
    // Both halves are needed. Two rows gained in one perch and one lost in another give a sum of 1
    // but two changed perches, and two rows in a single perch give one changed perch but a sum of
    // 2.
    const bool one = added == 1 && receivers.size() == 1;
    std::string perch;
    if (one) {
      for (const auto& [id, after] : seen.rows_after) {
        if (after != seen.rows_before.at(id)) perch = id;
      }
    }
    // When the count is wrong, the perch id is still empty, but the first half of the test already
    // decides and the id is not looked up.
    if (!one || !outcome.perches.contains(perch)) {
      std::vector<std::string> want;
      for (const std::string& id : outcome.perches)
        want.push_back(harness::quoted(id));
      return Breach{
          "one-announcement",
          fmt::format("exactly one version-change row must be queued, "
                      "in the perch of the payload's session ({}); "
                      "rows queued: {}",
                      fmt::join(want, " or "), got)};
    }
    const std::optional<std::string>& body = seen.newest_body.at(perch);
    if (!body) {
      return Breach{"block-content",
                    "the queued version-change row holds no text body"};
    }
    if (auto breach = block_breach(*body, outcome.block)) return breach;
    // Searched under every perch, not just the receiving one, because an announcing run must not
    // reach the later step for any of them.
    for (const auto& [path, entry] : seen.home_after) {
      if (path.starts_with("yebery/") && path.ends_with("/.more-done")) {
        return Breach{"announce-ends-the-hook",
                      fmt::format("an announcing run ends before its "
                                  "echo-commune step, yet {} exists",
                                  path)};
      }
    }
  }
  // Reached by silent and announcing outcomes alike. As above, only the general rule name is
  // replaced by one that fits the sentinel; a specific one is passed on.
  return sentinel_breach(
      outcome.sentinel, seen,
      outcome.rule == "one-announcement" ? "sentinel-after" : outcome.rule);
}

// Tells whether a changed path is a spool file that yeb may touch. `existed` means present both
// before and after, so creating or removing a file in a perch outside the expected ones is
// refused, while altering an existing one can pass.
bool under_usable_spool(const std::string& path, const Expectation& e,
                        const Scenario& s, bool existed) {
  for (const Perch& perch : s.perches) {
    // The closing slash keeps perch "a" from claiming the files of perch "ab". It also leaves the
    // bare file name for the comparison below, so a file in a deeper folder does not match.
    const std::string folder = "yebery/" + perch.id + "/";
    if (!path.starts_with(folder)) continue;
    // The spool's schema beyond `messages` is yeb's: an existing spool of
    // another perch may change (its version-change rows are counted
    // apart), but no perch of another session gains one.
    if (!e.spool_perches.contains(perch.id) && !existed) return false;
    const std::string_view name = std::string_view(path).substr(folder.size());
    // Only these starting states let spool.db itself change. In any other state the scenario put
    // something there that yeb must leave as it is.
    const bool usable = perch.spool == SpoolState::absent ||
                        perch.spool == SpoolState::empty_file ||
                        perch.spool == SpoolState::with_rows;
    if (name == "spool.db") return usable;
    return name == "spool.db-journal" || name == "spool.db-wal" ||
           name == "spool.db-shm";
  }
  return false;
}

// A null entry stands for a removed path and gives false, so callers that allow empty leftovers do
// not thereby allow deletions.
bool is_empty_entry(const yeb_home::Entry* entry) {
  return entry != nullptr && entry->bytes.empty() &&
         (entry->kind == yeb_home::Entry::Kind::file ||
          entry->kind == yeb_home::Entry::Kind::folder);
}

// The folder VOR_HOME names though it is none, or one of its parents or of
// its files: a yeb may make it (as it makes its lock) and leave it empty.
bool on_unusable_data_home(const Expectation& e, const std::string& path) {
  const std::string& home = e.unusable_data_home;
  if (home.empty()) return false;
  // Slashes are added so that whole path parts are compared. With the home "a/b", the paths "a",
  // "a/b" and "a/b/lock" match, while "a/bc" does not.
  return (home + "/").starts_with(path + "/") || path.starts_with(home + "/");
}

std::string observed_text(const Observation& seen) {
  std::string rows;
  for (const auto& [perch, after] : seen.rows_after) {
    rows += fmt::format(" {}:{}->{}", perch, seen.rows_before.at(perch), after);
  }
  std::string bodies;
  for (const auto& [perch, body] : seen.newest_body) {
    // Bodies are printed only for perches whose row count changed; elsewhere the newest body
    // predates the run and would mislead the reader.
    if (body && seen.rows_after.at(perch) != seen.rows_before.at(perch)) {
      bodies += fmt::format("  newest body in {}:\n{}\n", perch, *body);
    }
  }
  return fmt::format(
      "seen: {}, stdout {}, stderr {}\n  sentinel after: {}\n  "
      "version-change rows per perch (before->after):{}\n{}",
      seen.output.status.diagnostic(),
      harness::quoted(output_text(seen.output.stdout_bytes)),
      harness::quoted(output_text(seen.output.stderr_bytes)),
      shown(seen.sentinel_after), rows.empty() ? " (no perch)" : rows, bodies);
}

// Returns the first breach and fills two extra results: `why` becomes the reason of the outcome
// that the breach is measured against, and `others` collects how the remaining outcomes failed.
// Both stay as the caller set them unless every outcome fails.
std::optional<Breach> first_breach(const Scenario& s, const Expectation& e,
                                   const Observation& seen,
                                   std::vector<std::string>& others,
                                   std::string& why) {
  const testkit::ExitStatus& status = seen.output.status;
  switch (e.exit) {
    case Expectation::Exit::zero:
      if (!status.success()) {
        return Breach{"exit-status", fmt::format("the run must exit 0; got {}",
                                                 status.diagnostic())};
      }
      break;
    case Expectation::Exit::one:
      if (status.code() != 1) {
        return Breach{"exit-status", fmt::format("the run must exit 1; got {}",
                                                 status.diagnostic())};
      }
      break;
    case Expectation::Exit::nonzero:
      // A crash is also a failure to exit 0, so the signal is tested apart; otherwise a run that
      // died would pass as one that refused properly.
      if (status.success() || status.signal() != 0) {
        return Breach{"exit-status",
                      fmt::format("the run must exit with a code other than "
                                  "0, not by a signal; got {}",
                                  status.diagnostic())};
      }
      break;
  }
  if (e.quiet_stdout && !is_blank(output_text(seen.output.stdout_bytes))) {
    return Breach{"quiet-stdout",
                  "hook-idle must print nothing on standard output"};
  }
  const std::string stderr_text = output_text(seen.output.stderr_bytes);
  // Only the output is lowered, so the expected words must be given in lower case or they can
  // never match.
  if (e.stderr_mentions &&
      !contains(lower_ascii(stderr_text), *e.stderr_mentions)) {
    return Breach{"remind-refused",
                  fmt::format("standard error must mention {}",
                              harness::quoted(*e.stderr_mentions))};
  }
  if (e.stderr_required && stderr_text.empty()) {
    return Breach{"remind-refused", "standard error must say what is wrong"};
  }
  // When no outcome holds, the one that queued as the run did names the
  // rule: a run that announced broke the announcing outcome's rules.
  const bool queued = seen.rows_after != seen.rows_before;
  std::vector<std::pair<const Outcome*, Breach>> breaches;
  // One fitting outcome settles the matter: the breaches gathered from earlier ones are dropped
  // and the loop ends. Otherwise there is one breach for each outcome, in the model's order.
  for (const Outcome& outcome : e.outcomes) {
    std::optional<Breach> breach = outcome_breach(outcome, seen);
    if (!breach) {
      breaches.clear();
      break;
    }
    breaches.emplace_back(&outcome, std::move(*breach));
  }
  if (!breaches.empty()) {
    // Index 0 is the fallback when no outcome agrees with what the run did. Example: outcome 0
    // announces, outcome 1 stays silent, and the run queued nothing but spoiled the sentinel;
    // outcome 1 is named and outcome 0 goes to the list of alternatives.
    std::size_t named = 0;
    for (std::size_t i = 0; i < breaches.size(); ++i) {
      if (breaches[i].first->announce == queued) {
        named = i;
        break;
      }
    }
    for (std::size_t i = 0; i < breaches.size(); ++i) {
      if (i == named) continue;
      others.push_back(fmt::format("{} ({})", breaches[i].first->why,
                                   first_line(breaches[i].second)));
    }
    why = breaches[named].first->why;
    return breaches[named].second;
  }

  // What else may change: spools of the session's perches, a marker where
  // nothing was announced, and a data home's empty lock files.
  const bool nothing_queued = seen.rows_after == seen.rows_before;
  // Decides for each changed path in the home whether the change is allowed; a null `before` means
  // added and a null `after` means removed. When the home is not the data home, no change at all
  // is allowed there.
  const auto home_change = [&](const std::string& path,
                               const yeb_home::Entry* before,
                               const yeb_home::Entry* after) {
    if (!e.home_is_data_home) return false;
    // Its content was already held against the outcomes above, so it is not judged a second time.
    if (path == "last-seen-version.json") return true;
    if (under_usable_spool(path, e, s, before != nullptr && after != nullptr)) {
      return true;
    }
    if (nothing_queued && path.starts_with("yebery/") &&
        path.ends_with("/.more-done")) {
      return true;
    }
    // A lock file is recognised by its place and its emptiness, not by its name, since a yeb may
    // call it what it likes. Content in it, or a place in a subfolder, makes it a forbidden
    // change.
    const bool top_level = path.find('/') == std::string::npos;
    return top_level && e.lock_files_allowed && is_empty_entry(after);
  };
  std::vector<std::string> changes =
      forbidden_changes(seen.home_before, seen.home_after, home_change);
  // The prefix is added before changes from the other folders are appended, so each entry carries
  // only the name of its own folder.
  for (std::string& change : changes) change = "<home>/" + change;
  if (!e.elsewhere_unchecked) {
    const auto elsewhere_change = [&](const std::string& path,
                                      const yeb_home::Entry*,
                                      const yeb_home::Entry* after) {
      // When the data home lies elsewhere, empty entries at its top level pass, as lock files do
      // in the home. Anything with content is still reported.
      if (e.elsewhere_is_data_home && path.find('/') == std::string::npos &&
          is_empty_entry(after)) {
        return true;
      }
      return on_unusable_data_home(e, path) && is_empty_entry(after);
    };
    for (std::string& change : forbidden_changes(
             seen.elsewhere_before, seen.elsewhere_after, elsewhere_change)) {
      changes.push_back("<elsewhere>/" + change);
    }
  }
  if (!e.working_folder_unchecked) {
    const auto nothing = [](const std::string&, const yeb_home::Entry*,
                            const yeb_home::Entry*) { return false; };
    for (std::string& change :
         forbidden_changes(seen.working_before, seen.working_after, nothing)) {
      changes.push_back("<working folder>/" + change);
    }
  }
  if (!changes.empty()) {
    return Breach{"nothing-else-changes",
                  fmt::format("the run may change only the sentinel and the "
                              "spool of the session's perch; it changed: {}",
                              fmt::join(changes, ", "))};
  }
  return std::nullopt;
}

}  // namespace

// Changes only A to Z and does not depend on the locale, so the bytes of multi-byte UTF-8
// characters come through untouched.
std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// False when either side cannot be read as a version, so a damaged record never equals a damaged
// expectation. Equality is by precedence, not by spelling.
bool records(const std::optional<std::string>& bytes,
             std::string_view version) {
  const std::optional<Semver> recorded = recorded_version(bytes);
  const std::optional<Semver> wanted = parse_semver(version);
  return recorded && wanted && compare_precedence(*recorded, *wanted) == 0;
}

// Runs from the coarse to the fine: version tags, fixed pieces and placeholders, then the step
// count, repeated tags, dates and finally the wording. The first fault found gives the rule its
// name, so moving a check changes which rule a faulty block is reported under.
std::optional<Breach> block_breach(std::string_view body,
                                   const BlockSpec& block) {
  const auto holds_one = [&](std::string_view tag,
                             const std::vector<std::string>& forms) {
    return std::ranges::any_of(forms, [&](const std::string& form) {
      return contains(body, fmt::format("<{}>{}</{}>", tag, form, tag));
    });
  };
  if (!block.old_forms.empty() && !holds_one("old", block.old_forms)) {
    return Breach{"block-content",
                  fmt::format("the block must name the old version as "
                              "<old>{}</old>; body:\n{}",
                              list_or_any(block.old_forms), body)};
  }
  if (!block.new_forms.empty() && !holds_one("new", block.new_forms)) {
    return Breach{"block-content",
                  fmt::format("the block must name the new version as "
                              "<new>{}</new>; body:\n{}",
                              list_or_any(block.new_forms), body)};
  }
  for (const std::string_view piece : kFixedPieces) {
    if (!contains(body, piece)) {
      return Breach{"block-content",
                    fmt::format("the block must hold {}; body:\n{}",
                                harness::quoted(piece), body)};
    }
  }
  for (const std::string_view placeholder : kPlaceholders) {
    if (contains(body, placeholder)) {
      return Breach{"block-content",
                    fmt::format("the block still holds the placeholder {}; "
                                "body:\n{}",
                                harness::quoted(placeholder), body)};
    }
  }
  // The body is lowered first, so the event is recognised in any mix of upper and lower case.
  if (contains(lower_ascii(body), "<event type=\"init_signoff\"")) {
    return Breach{"block-content",
                  fmt::format("the block is shaped like an init sign-off "
                              "event; body:\n{}",
                              body)};
  }
  constexpr std::string_view kOpen = "<step_count>";
  const std::size_t at = body.find(kOpen);
  // If the opening tag is missing, `at` is npos and this search finds nothing either, so the test
  // below rejects both cases. Only the first step count in the body is read.
  const std::size_t close = body.find("</step_count>", at);
  std::optional<long long> steps;
  if (at != std::string_view::npos && close != std::string_view::npos) {
    const std::string_view digits =
        body.substr(at + kOpen.size(), close - at - kOpen.size());
    // At most nine digits, so the largest value is 999999999 and the conversion cannot overflow or
    // throw. An empty tag, a sign or a space leaves the count unset, which is reported as a
    // missing count.
    if (!digits.empty() && digits.size() < 10 &&
        std::ranges::all_of(digits,
                            [](char c) { return c >= '0' && c <= '9'; })) {
      steps = std::stoll(std::string(digits));
    }
  }
  if (!steps || *steps < block.step_low || *steps > block.step_high) {
    return Breach{
        "step-count",
        fmt::format("the step count must be {} (the changelog "
                    "entries above the old version up to the new "
                    "one, at least 1); got {}",
                    range_text(block.step_low, block.step_high),
                    steps ? std::to_string(*steps)
                          : std::string("no <step_count>N</step_count>"))};
  }
  if (auto breach = every_tag_breach(body, "old", block.old_forms))
    return breach;
  if (auto breach = every_tag_breach(body, "new", block.new_forms))
    return breach;
  // These names serve only the messages of the date checks; the first form stands for the version
  // when there are several.
  const std::string old_version =
      block.old_forms.empty() ? "the old version" : block.old_forms.front();
  const std::string new_version =
      block.new_forms.empty() ? "the new version" : block.new_forms.front();
  if (auto breach = date_breach(body, "old_date", old_version, block.old_date))
    return breach;
  if (auto breach = date_breach(body, "new_date", new_version, block.new_date))
    return breach;
  if (auto fault = block_text_fault(body, block)) {
    return Breach{std::move(fault->rule), std::move(fault->detail)};
  }
  return std::nullopt;
}

std::string first_line(const Breach& breach) {
  return fmt::format("rule {} broken: {}", breach.rule, breach.detail);
}

// The first pass finds removed and changed paths, the second finds added ones, so no path is
// listed twice. The filter is asked only about real differences and gets a null pointer for the
// side on which the path does not exist.
std::vector<std::string> forbidden_changes(const yeb_home::Snapshot& before,
                                           const yeb_home::Snapshot& after,
                                           const ChangeFilter& allowed) {
  std::vector<std::string> changes;
  for (const auto& [path, entry] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      if (!allowed(path, &entry, nullptr)) changes.push_back(path + " removed");
    } else if (!(it->second == entry) && !allowed(path, &entry, &it->second)) {
      changes.push_back(path + " changed");
    }
  }
  for (const auto& [path, entry] : after) {
    if (!before.contains(path) && !allowed(path, nullptr, &entry)) {
      changes.push_back(path + " added");
    }
  }
  return changes;
}

std::optional<std::string> judge(const Scenario& scenario,
                                 const Expectation& expectation,
                                 const Observation& seen) {
  std::vector<std::string> others;
  // Starts with the first outcome's reason, so that a breach found before the outcomes are
  // compared, such as a wrong exit status, still comes with an explanation from the model.
  std::string why =
      expectation.outcomes.empty() ? "" : expectation.outcomes.front().why;
  const std::optional<Breach> breach =
      first_breach(scenario, expectation, seen, others, why);
  if (!breach) return std::nullopt;
  std::string text = first_line(*breach) + "\n";
  if (!why.empty()) text += "the model: " + why + "\n";
  for (const std::string& other : others)
    text += "  or allowed: " + other + "\n";
  for (const std::string& note : expectation.notes)
    text += "  note: " + note + "\n";
  // The scenario and the observation close the report, so that a failure can be understood from
  // its text without running the case again.
  text += "scenario:\n" + describe(scenario);
  text += observed_text(seen);
  return text;
}

}  // namespace version_changelog::contract
