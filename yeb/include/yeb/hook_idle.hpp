// File: yeb/hook_idle.hpp
//
// `yeb hook-idle`, run by the host each time an agent goes idle. In order:
// the guards (inside an echo commune; a stop hook already active; no perch
// for the payload's session), each ending the run with nothing written;
// then the sentinel against the running version: an older record announces
// the upgrade by queueing the version-change block into the agent's spool
// and recording the new version, and ends the run; a record that cannot be
// read ends the run with an error and is kept; a missing or malformed one
// is replaced silently by the running version, an equal or newer one is
// left untouched, and the run goes on to the echo-commune step of a live
// agent.
//
//   auto outcome = run_hook_idle(read_environment(), std::cin);

#pragma once

#include <istream>
#include <optional>
#include <string>

#include "yeb/environment.hpp"
#include "yeb/status.hpp"

namespace yeb {

enum class HookIdleOutcome {
  inside_echo_commune,  //!< YEB_ECHO_COMMUNE is "1": nothing read or written
  stop_hook_active,     //!< the payload says a stop hook is running
  no_perch,             //!< no perch holds the payload's session
  recorded,             //!< sentinel missing or malformed: rewritten
  unchanged,            //!< sentinel equal: left byte for byte
  newer_kept,           //!< sentinel newer (an older version runs): kept
  announced,            //!< sentinel older: block queued, sentinel rewritten
};

struct HookIdleReport {
  HookIdleOutcome outcome = HookIdleOutcome::unchanged;
  //! Whether the echo-commune step started a psyche companion.
  bool started_echo_commune = false;
  //! Trouble that did not stop the run, such as an unreadable changelog.
  std::optional<std::string> warning{};
};

//! Runs the hook for the payload on `input`. An error means the run
//! stopped; what was done before it stays done.
StatusOr<HookIdleReport> run_hook_idle(const Environment& env,
                                       std::istream& input);

}  // namespace yeb
