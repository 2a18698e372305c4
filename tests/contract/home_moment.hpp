// File: tests/contract/home_moment.hpp
//
// What anyone may see of a data home at any moment of a yeb run, read the
// way a host, a user or another tool reads it: the sentinel's bytes at its
// path, the spool's version-change rows through a read-only SQLite
// connection, the names under yebery/. At every moment the sentinel is
// absent only if it was absent before, and otherwise a whole record (the
// bytes it held, or a record of the old or the new version: never empty,
// torn or a folder); no spool shows the upgrade's row twice, a row where
// none is due, or a row whose body is not the whole block (named by the
// block rule it breaks, as the single-run properties name it); no perch
// gains a file that is not its spool's (and no perch loses one), and
// yebery/ gains nothing. Temporary files and locks directly in the data home
// are sound choices and pass. The files are also judged together: when the
// run must announce, no moment shows the running version recorded, no row
// queued and the data home otherwise as it was (but for empty files and
// folders), since a run killed then leaves nothing from which a later one
// could know that the news is still due.
//
//   const MomentRules rules = moment_rules(scenario, expect(scenario), home,
//                                          {old_version, new_version});
//   if (auto broken = moment_breach(rules, home)) ...

#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/contract_model.hpp"
#include "model/scenario.hpp"
#include "yeb_home/read_back.hpp"

namespace version_changelog::contract {

struct MomentRules {
  std::optional<std::string> sentinel_before;
  //! Versions a whole record mid-run may hold (the old and the new one).
  std::vector<std::string> record_versions;
  //! Version-change rows per perch id before the run.
  std::map<std::string, std::int64_t> rows_before;
  //! The block a new row must hold, when the model lets the run announce;
  //! nothing: no row may appear.
  std::optional<BlockSpec> block;
  //! Perches that may receive the row.
  std::set<std::string> receivers;
  //! Perches whose folder may gain spool.db and SQLite's companions.
  std::set<std::string> spool_perches;
  //! Every path under yebery/ before the run, relative to the home.
  std::set<std::string> yebery_before;
  //! Every outcome the model allows announces the upgrade.
  bool must_announce = false;
  //! The version the run records when it announces (record_versions'
  //! first).
  std::string announced_version;
  //! The whole data home before the run.
  yeb_home::Snapshot home_before;
};

//! The rules for a run of `scenario` on the home laid out at `home`, read
//! before the run starts.
MomentRules moment_rules(const Scenario& scenario,
                         const Expectation& expectation,
                         const std::filesystem::path& home,
                         std::vector<std::string> record_versions);
//! (`record_versions`: the running version first, then the old one.)

//! What one look at the home read.
struct MomentSeen {
  bool sentinel_changed = false;
  //! Spools that could be read at this moment (a writer may hold one).
  int spools_read = 0;
  bool row_seen = false;
};

//! "rule <name> broken: ..." for the first rule the home breaks now, or
//! nothing. Never fails the case, so that an observer thread may call it.
std::optional<std::string> moment_breach(const MomentRules& rules,
                                         const std::filesystem::path& home,
                                         MomentSeen* seen = nullptr);

//! The paths under `home`/yebery, relative to `home`; none when there is
//! no such folder.
std::set<std::string> yebery_paths(const std::filesystem::path& home);

}  // namespace version_changelog::contract
