// File: yeb/sentinel.hpp
//
// The sentinel `<data home>/last-seen-version.json`: the record of the plugin
// version yeb last saw, {"version":"1.10.10"}. Reading classifies it against
// the running version; writing replaces it atomically, so a crash or a
// concurrent hook never leaves a torn record.
//
// An announcement stages the new record first: flushed to disk under a name
// of its own that carries a random token, which the spool transaction
// queueing the message records as its receipt. Only then is the staged
// record renamed over the sentinel. A run killed in between leaves the
// staged file; the next run holding the data home's lock finds it and, by
// the receipt, knows whether the message was queued (install the record) or
// not (discard it and announce).
//
//   const SentinelReading seen = read_sentinel(home, running);
//   if (seen.state == SentinelState::older) ...announce...

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yeb/semver.hpp"
#include "yeb/status.hpp"

namespace yeb {

//! The one limit on a version record, for reading it and for writing it:
//! a record is a few dozen bytes, and one that yeb writes it must be able to
//! read back.
inline constexpr std::size_t kMaxSentinelBytes = 64 * 1024;

enum class SentinelState {
  missing,     //!< no file: a first install
  unreadable,  //!< not a regular file, cannot be read, or past the limit:
               //!< what it records is unknown
  malformed,   //!< not JSON, or no "version" that is a semantic version
  equal,       //!< records the running version (same precedence)
  older,       //!< records an older version: an upgrade to announce
  newer,       //!< records a newer version: a downgrade
};

struct SentinelReading {
  SentinelState state = SentinelState::missing;
  //! The recorded version, for equal, older and newer.
  std::optional<Version> recorded{};
  //! Why the file was unreadable or malformed.
  std::string problem{};
};

std::filesystem::path sentinel_path(const std::filesystem::path& data_home);

//! The sentinel of `data_home` compared with `running`. Never fails: every
//! kind of trouble is a state.
SentinelReading read_sentinel(const std::filesystem::path& data_home,
                              const Version& running);

//! The compact record of `version`, with no line end.
std::string sentinel_record(std::string_view version);

//! An error when the record of `version` would exceed kMaxSentinelBytes.
Status check_record_fits(std::string_view version);

//! Replaces the sentinel of `data_home` with the record of `version`; an
//! error, and nothing written, when the record would not fit the limit.
Status write_sentinel(const std::filesystem::path& data_home,
                      std::string_view version);

//! A new record flushed under a name of its own beside the sentinel,
//! waiting for the announcement that `token` names.
struct StagedSentinel {
  std::filesystem::path file;
  std::string token;
};

//! Stages the record of `version` beside the sentinel of `data_home`.
StatusOr<StagedSentinel> stage_sentinel(const std::filesystem::path& data_home,
                                        std::string_view version);

//! Makes the staged record the sentinel of `data_home`.
Status install_staged_sentinel(const std::filesystem::path& data_home,
                               const StagedSentinel& staged);

//! Removes the staged record; a record already gone is no trouble.
void discard_staged_sentinel(const StagedSentinel& staged);

//! What killed runs left beside a sentinel: staged records and temporary
//! files. Only a holder of the data home's lock may act on them, since
//! another run's files look the same while it works.
struct SentinelLeftovers {
  std::vector<StagedSentinel> staged;
  std::vector<std::filesystem::path> temporaries;
};

StatusOr<SentinelLeftovers> find_sentinel_leftovers(
    const std::filesystem::path& data_home);

}  // namespace yeb
