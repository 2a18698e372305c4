// File: tests/contract/model/contract_model.hpp
//
// The contract of yeb as a pure function: from a scenario to what the
// contract fixes about the run's outcome. Where the contract leaves a choice
// to the implementer, the expectation lists every allowed outcome; where it
// is silent but a fault is plain (news lost, a message twice, a write where
// nothing may change), it holds the sound behaviour. Written from the
// contract, never from yeb's code.
//
//   const Expectation e = expect(scenario);
//   for (const Outcome& o : e.outcomes) ...  // one of them must hold

#pragma once

#include <climits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/scenario.hpp"
#include "model/semver.hpp"

namespace version_changelog::contract {

//! What a block may show as the release date of one version.
struct DateRule {
  //! The date it must show: that of the version's one `## [V] - DATE`
  //! entry, read whole; none: free.
  std::optional<std::string> shown;
  //! Dates of entries of other versions, which it may never show as this
  //! version's date.
  std::set<std::string> foreign;
  //! The changelog is read far enough that a date it never gives this
  //! version is made up: then every date the block shows for it is one of
  //! `possible`, the dates of its own entries and of headings a lenient
  //! reader may take for it.
  bool known = false;
  std::set<std::string> possible{};
};

//! What a queued version-change block must say.
struct BlockSpec {
  //! <old>X</old> with X one of these; none known: not checked.
  std::vector<std::string> old_forms;
  std::vector<std::string> new_forms;
  //! <step_count>N</step_count> with N in [step_low, step_high].
  int step_low = 1;
  int step_high = INT_MAX;
  //! <old_date>D</old_date> and <new_date>D</new_date>, or D anywhere in a
  //! block without such a tag.
  DateRule old_date{};
  DateRule new_date{};
};

//! What the sentinel must be after the run.
struct SentinelAfter {
  enum class Kind {
    unchanged,               // byte for byte (absent stays absent)
    record_of,               // a version record of `version`
    unchanged_or_record_of,  // either: the contract leaves it open
    unchanged_or_any_record  // the running version is unknown to the model
  };
  Kind kind = Kind::unchanged;
  std::string version{};
  //! With record_of: written compact, "version":"<version>" in its text.
  bool compact = false;
};

//! One allowed outcome.
struct Outcome {
  //! Why this outcome, for a person ("recorded 1.10.9 is older than the
  //! running 1.10.10: announced").
  std::string why;
  //! The rule a run breaks when it matches no outcome and this one is the
  //! first: stable text for the failure's first line.
  std::string rule;
  //! No version-change row anywhere, or exactly one in one of `perches`.
  bool announce = false;
  std::set<std::string> perches;
  BlockSpec block;
  SentinelAfter sentinel;
};

struct Expectation {
  enum class Exit { zero, one, nonzero };
  Exit exit = Exit::zero;
  //! Standard output empty after trimming.
  bool quiet_stdout = true;
  //! Text standard error must hold (compared in lower case), or nothing.
  std::optional<std::string> stderr_mentions;
  //! Standard error not empty.
  bool stderr_required = false;
  std::vector<Outcome> outcomes;
  //! Perches whose folder may gain spool.db and SQLite's companions.
  std::set<std::string> spool_perches;
  //! The sandbox home is the data home (else nothing in it may change).
  bool home_is_data_home = true;
  //! The folder elsewhere may change at will (it may hold the default data
  //! home), else it is judged like the sandbox home.
  bool elsewhere_unchecked = false;
  bool elsewhere_is_data_home = false;
  //! The folder yeb starts in may change at will (else nothing in it may).
  bool working_folder_unchecked = false;
  //! A data home may gain empty files (a lock) and empty folders.
  bool lock_files_allowed = true;
  //! The model's reading of the scenario, for the failure text.
  std::vector<std::string> notes;
  //! Where VOR_HOME points under the folder elsewhere when it names no
  //! folder: that path and its missing parents may appear only as empty
  //! folders (and it may gain empty files), nothing else there may change.
  std::string unusable_data_home{};
};

Expectation expect(const Scenario& scenario);

//! The version a sentinel's bytes record, when they are a version record:
//! a JSON object whose "version" is a string holding a semantic version.
std::optional<Semver> recorded_version(const std::optional<std::string>& bytes);

//! Every version a sound reader may take the sentinel's bytes to record
//! (nothing: no record), the strict reading first; see json_readings.
std::vector<std::optional<Semver>> recorded_readings(
    const std::optional<std::string>& bytes);

//! The step counts the contract allows for an upgrade over `changelog`
//! (absent: the plugin root is unknown, any count from 1).
std::pair<int, int> allowed_steps(const Changelog* changelog,
                                  const Semver& old_version,
                                  const Semver& new_version);

//! What the block may show as the release date of `version` from
//! `changelog` (absent: the plugin root is unknown, nothing is fixed).
DateRule release_date(const Changelog* changelog, const Semver& version);

}  // namespace version_changelog::contract
