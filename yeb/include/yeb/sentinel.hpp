// File: yeb/sentinel.hpp
//
// The sentinel `<data home>/last-seen-version.json`: the record of the plugin
// version yeb last saw, {"version":"1.10.10"}. Reading classifies it against
// the running version; writing replaces it atomically, so a crash or a
// concurrent hook never leaves a torn record.
//
//   const SentinelReading seen = read_sentinel(home, running);
//   if (seen.state == SentinelState::older) ...announce...

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "yeb/semver.hpp"
#include "yeb/status.hpp"

namespace yeb {

enum class SentinelState {
  missing,     //!< no file: a first install
  unreadable,  //!< not a regular file, or cannot be read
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

//! Replaces the sentinel of `data_home` with the record of `version`.
Status write_sentinel(const std::filesystem::path& data_home,
                      std::string_view version);

}  // namespace yeb
