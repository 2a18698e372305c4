// File: tests/contract/held_run.hpp
//
// Two yeb runs interleaved at a chosen point: the first run, under strace
// with access_trace_options and stop_options of a point, is stopped
// (SIGSTOP) as the point's call returns, so that the files show every call
// up to the point done and nothing after it; the second run is started
// then, and the first is let go on (SIGCONT) as soon as the second has
// ended or has waited long enough to be plainly blocked (on a lock the
// first holds, say), after which both end within their bounds.
//
// strace counts `when=K` per process: every process ending its K-th call
// of the point's name is stopped, not only the one meant. A stopped
// process that is not the point's (the N-th process of the trace, at its
// K-th call) is let go on at once, and so is every process stopped after
// the point was released.
//
//   Command first = under_strace(strace, access_trace_options(trace) +
//   stop_options(p), scenario_command(a, home, elsewhere));
//   const HeldPair pair = run_while_held(first, p, trace, second, ...);

#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kill_points.hpp"
#include "testkit/child_process.hpp"

namespace version_changelog::contract {

//! The options that stop the process ending `point`'s call (with
//! access_trace_options, so that the stop can be seen).
std::vector<std::string> stop_options(const TracedCall& point);

struct HeldPair {
  testkit::CapturedOutput first{testkit::ExitStatus::exited(0), {}, {}};
  testkit::CapturedOutput second{testkit::ExitStatus::exited(0), {}, {}};
  //! The first run was stopped at the point while the second ran.
  bool held = false;
  //! The second run had not ended when the first was let go on.
  bool second_waited = false;
};

struct HeldRuns {
  //! The first run: under_strace with access_trace_options to `trace` and
  //! stop_options of `point`.
  testkit::Command first;
  TracedCall point;
  std::filesystem::path trace;
  testkit::Command second;
  //! How each run is named when it does not end ("yeb hook-idle
  //! subprocess (held)").
  std::string first_text;
  std::string second_text;
};

//! Runs `runs` as described above; a first run that never reaches the
//! point ends by itself and the second runs after it. A run past its bound
//! is a hang (PropertyBreach "rule no-hang broken", with `context()`).
HeldPair run_while_held(const HeldRuns& runs,
                        const std::function<std::string()>& context);

}  // namespace version_changelog::contract
