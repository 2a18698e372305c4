/*
 * Judges a data home at a single moment, possibly while another process is still writing to it.
 * moment_rules first records the home as it stands before a run, together with what the scenario's
 * expectation allows. moment_breach then holds the home against that record and returns the first
 * broken rule as text, or nothing. The sentinel file, the version-change rows and the listing
 * under yebery are judged in turn, and the lost-news check comes last, on a home that passed the
 * others. A spool that cannot be read at that moment counts as no evidence, not as a breach.
 */
#include "home_moment.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <system_error>

#include "harness/text.hpp"
#include "judge.hpp"
#include "scenario_run.hpp"
#include "yeb_home/read_back.hpp"
#include "yeb_home/spool.hpp"
#include "yeb_home/sqlite_db.hpp"

namespace version_changelog::contract {
namespace {

namespace fs = std::filesystem;

// The order matters: spool_breach takes the first rows, as many as were counted before the run,
// for old ones and the rest for new.
constexpr std::string_view kBodies =
    "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id";

// The version-change bodies of the spool at `spool`, read as an outside
// reader would: read-only, never waiting for a writer. Nothing when there
// is no spool or it cannot be read at this moment (absent, being created,
// locked by a writer, no database).
std::optional<std::vector<std::optional<std::string>>> read_bodies(
    const fs::path& spool) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(spool, error);
  // A link is not followed, so it counts as no spool, and neither does a file still at zero
  // length.
  if (error || !fs::is_regular_file(status) || fs::file_size(spool, error) == 0)
    return std::nullopt;
  std::optional<yeb_home::Database> database =
      yeb_home::Database::try_open(spool, SQLITE_OPEN_READONLY);
  if (!database) return std::nullopt;
  // Set before the statement is prepared, since preparing reads the schema and can itself meet a
  // writer's lock. With no timeout a lock fails at once.
  sqlite3_busy_timeout(database->get(), 0);
  std::optional<yeb_home::Statement> statement = database->try_prepare(kBodies);
  if (!statement) return std::nullopt;
  std::vector<std::optional<std::string>> bodies;
  for (;;) {
    const int step = statement->try_step();
    if (step == SQLITE_DONE) return bodies;
    // A lock or error midway drops the rows read so far: a short list would pass for a spool with
    // fewer rows.
    if (step != SQLITE_ROW) return std::nullopt;
    // A body that is not text still takes its place in the list, so the count stays right and
    // spool_breach can report the row.
    bodies.push_back(statement->column_type(0) == SQLITE_TEXT
                         ? statement->column_text(0)
                         : std::nullopt);
  }
}

std::string breach_text(std::string_view rule, const std::string& detail) {
  return fmt::format("rule {} broken: {}", rule, detail);
}

// Two states pass: the sentinel exactly as before the run, or a whole record of one of
// record_versions. Absence passes only if it was absent before.
std::optional<std::string> sentinel_breach(const MomentRules& rules,
                                           const fs::path& home,
                                           MomentSeen* seen) {
  const fs::path path = home / "last-seen-version.json";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::exists(status)) {
    if (!rules.sentinel_before) return std::nullopt;
    return breach_text("whole-sentinel",
                       fmt::format("the sentinel was {} and is gone",
                                   harness::quoted(*rules.sentinel_before)));
  }
  if (!fs::is_regular_file(status)) {
    return breach_text("whole-sentinel",
                       "something that is no file stands at the sentinel's "
                       "path");
  }
  const std::optional<std::string> bytes = sentinel_bytes(home);
  // Gone between the two looks: judged at the next one.
  if (!bytes) return std::nullopt;
  // The bytes are present here, so a sentinel that was absent before never compares equal and must
  // pass as a record.
  if (bytes == rules.sentinel_before) return std::nullopt;
  // Noted before the content is judged, so it is set even when a breach follows.
  if (seen != nullptr) seen->sentinel_changed = true;
  if (std::ranges::any_of(rules.record_versions, [&](const std::string& v) {
        return records(bytes, v);
      })) {
    return std::nullopt;
  }
  return breach_text(
      "whole-sentinel",
      fmt::format(
          "the sentinel must be {} or a whole record of {}; it is {}",
          rules.sentinel_before ? harness::quoted(*rules.sentinel_before)
                                : std::string("absent"),
          fmt::join(rules.record_versions, " or "), harness::quoted(*bytes)));
}

// Adds up the new rows of all the perches, so the limit of one holds for the home as a whole: one
// perch going from 2 rows to 3 passes, but another going from 0 to 1 as well makes two and breaks
// the rule.
std::optional<std::string> spool_breach(const MomentRules& rules,
                                        const fs::path& home,
                                        MomentSeen* seen) {
  std::int64_t added = 0;
  std::string where;
  for (const auto& [perch, before] : rules.rows_before) {
    const auto bodies = read_bodies(yeb_home::spool_path(home, perch));
    if (!bodies) continue;
    if (seen != nullptr) ++seen->spools_read;
    const auto now = static_cast<std::int64_t>(bodies->size());
    // A spool with fewer rows than before is passed over, not subtracted, so it cannot offset a
    // new row elsewhere.
    if (now <= before) continue;
    if (seen != nullptr) seen->row_seen = true;
    added += now - before;
    where += fmt::format(" {} in {}", now - before, perch);
    // Only a receiver's rows have their text checked; a new row in another perch still counts in
    // the total.
    if (!rules.block || !rules.receivers.contains(perch)) continue;
    // With 2 rows before and 3 now, only index 2 is checked.
    for (std::size_t i = static_cast<std::size_t>(before); i < bodies->size();
         ++i) {
      const std::optional<std::string>& body = (*bodies)[i];
      if (!body) {
        return breach_text("spool-once",
                           fmt::format("a version-change row in {} has no "
                                       "text body",
                                       perch));
      }
      // Named by the block's own rule: a row cut short and a row that
      // says the wrong thing read as the single-run properties read them.
      if (auto broken = block_breach(*body, *rules.block)) {
        return fmt::format("{} (a version-change row in {}: {})",
                           first_line(*broken), perch, harness::quoted(*body));
      }
    }
  }
  if (added == 0) return std::nullopt;
  if (!rules.block) {
    return breach_text("spool-once",
                       fmt::format("no version-change row is due, and the "
                                   "spool shows:{}",
                                   where));
  }
  if (added > 1) {
    return breach_text(
        "spool-once",
        fmt::format("the upgrade's row may show once; the spool shows:{}",
                    where));
  }
  return std::nullopt;
}

// The run must announce, and the home shows the running version recorded,
// every spool readable with no new version-change row, and nothing else
// changed but empty files and folders: indistinguishable, to a later run,
// from an announcement made and read, so a kill now loses the news.
std::optional<std::string> lost_news_breach(const MomentRules& rules,
                                            const fs::path& home) {
  if (!rules.must_announce) return std::nullopt;
  const std::optional<std::string> bytes = sentinel_bytes(home);
  // While the sentinel is missing, unchanged or no record of the announced version, the upgrade
  // does not yet pass for announced.
  if (!bytes || bytes == rules.sentinel_before ||
      !records(bytes, rules.announced_version))
    return std::nullopt;
  for (const auto& [perch, before] : rules.rows_before) {
    const fs::path spool = yeb_home::spool_path(home, perch);
    const auto bodies = read_bodies(spool);
    std::error_code error;
    // A spool with content that could not be read may hold the row, so nothing is concluded. An
    // absent or empty one cannot, and the loop goes on.
    if (!bodies && fs::exists(fs::symlink_status(spool, error))) {
      if (fs::is_regular_file(spool, error) && fs::file_size(spool, error) > 0)
        return std::nullopt;
    }
    if (bodies && static_cast<std::int64_t>(bodies->size()) > before)
      return std::nullopt;
  }
  const yeb_home::Snapshot now = yeb_home::snapshot(home);
  for (const std::string& path :
       yeb_home::changed_paths(rules.home_before, now)) {
    if (path == "last-seen-version.json") continue;
    const auto entry = now.find(path);
    // A path that changed by vanishing is a difference other than an empty file or folder, so the
    // loss is not certain.
    if (entry == now.end()) return std::nullopt;
    const bool empty = entry->second.kind == yeb_home::Entry::Kind::folder ||
                       (entry->second.kind == yeb_home::Entry::Kind::file &&
                        entry->second.readable && entry->second.bytes.empty());
    if (!empty) return std::nullopt;
  }
  // Read again: the sentinel and the spools were read before the listing.
  if (sentinel_bytes(home) != bytes) return std::nullopt;
  return breach_text(
      "news-recoverable",
      fmt::format("the running version is recorded ({}) while no "
                  "version-change row is queued and the data home holds "
                  "nothing else from which a later run could know that the "
                  "upgrade is still to be announced: a kill now loses it",
                  harness::quoted(*bytes)));
}

bool spool_file(std::string_view name) {
  // The prefix takes in SQLite's side files, such as the journal and the write-ahead log.
  return name == "spool.db" || name.starts_with("spool.db-") ||
         name == ".more-done";
}

std::optional<std::string> listing_breach(const MomentRules& rules,
                                          const fs::path& home) {
  const std::set<std::string> now = yebery_paths(home);
  for (const std::string& path : now) {
    if (rules.yebery_before.contains(path)) continue;
    const fs::path relative(path);
    // The perch is the second part of the path: p1 in yebery/p1/spool.db.
    const std::string perch = std::next(relative.begin()) == relative.end()
                                  ? std::string()
                                  : std::next(relative.begin())->string();
    // Exactly three parts are required, so a new folder directly under yebery is reported too.
    const bool own = std::distance(relative.begin(), relative.end()) == 3 &&
                     rules.spool_perches.contains(perch) &&
                     spool_file(relative.filename().string());
    if (!own) {
      return breach_text(
          "no-stray-file",
          fmt::format("{} appeared, where only a perch's own spool files may",
                      path));
    }
  }
  for (const std::string& path : rules.yebery_before) {
    if (now.contains(path)) continue;
    // SQLite removes its side files itself, so their going is no loss.
    if (fs::path(path).filename().string().starts_with("spool.db-")) continue;
    return breach_text(
        "no-stray-file",
        fmt::format("{} was there before the run and is gone", path));
  }
  return std::nullopt;
}

}  // namespace

// Without a yebery folder the iterator sets the error and the set is empty; an error during the
// walk ends it with the paths found so far.
std::set<std::string> yebery_paths(const fs::path& home) {
  std::set<std::string> paths;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(home / "yebery", error), end;
       !error && entry != end; entry.increment(error)) {
    // Lexical: an entry may be gone again by the time it is looked at.
    paths.insert(entry->path().lexically_relative(home).string());
  }
  return paths;
}

// Call this before the run starts, since whatever the home holds now becomes the state that later
// moments are compared with.
MomentRules moment_rules(const Scenario& scenario,
                         const Expectation& expectation, const fs::path& home,
                         std::vector<std::string> record_versions) {
  MomentRules rules;
  rules.sentinel_before = sentinel_bytes(home);
  rules.record_versions = std::move(record_versions);
  for (const Perch& perch : scenario.perches) {
    rules.rows_before[perch.id] =
        yeb_home::count_version_change_rows(home, perch.id);
  }
  for (const Outcome& outcome : expectation.outcomes) {
    if (!outcome.announce) continue;
    // The first announcing outcome supplies the block, while the receivers of all of them are
    // joined.
    if (!rules.block) rules.block = outcome.block;
    rules.receivers.insert(outcome.perches.begin(), outcome.perches.end());
  }
  rules.spool_perches = expectation.spool_perches;
  rules.yebery_before = yebery_paths(home);
  rules.must_announce =
      !expectation.outcomes.empty() &&
      std::ranges::all_of(expectation.outcomes,
                          [](const Outcome& o) { return o.announce; });
  // The caller's order counts: the first version is the one lost_news_breach looks for.
  if (!rules.record_versions.empty())
    rules.announced_version = rules.record_versions.front();
  rules.home_before = yeb_home::snapshot(home);
  return rules;
}

std::optional<std::string> moment_breach(const MomentRules& rules,
                                         const fs::path& home,
                                         MomentSeen* seen) {
  if (auto broken = sentinel_breach(rules, home, seen)) return broken;
  if (auto broken = spool_breach(rules, home, seen)) return broken;
  if (auto broken = listing_breach(rules, home)) return broken;
  return lost_news_breach(rules, home);
}

}  // namespace version_changelog::contract
