// File: tests/contract/scenario_run.hpp
//
// One generated scenario made real: its sandbox laid out in fresh scratch
// folders (the home, which is data home and plugin root, and a folder
// elsewhere for the variables that point away), yeb run once with the
// scenario's environment, command and input, and everything the judge
// needs read back: the output, snapshots before and after, the sentinel,
// the version-change rows of every perch. Holds env_lock for the run, since
// the child inherits the process environment.
//
//   const Observation seen = run_scenario(scenario);

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/scenario.hpp"
#include "testkit/child_process.hpp"
#include "yeb_home/read_back.hpp"

namespace version_changelog::contract {

struct Observation {
  testkit::CapturedOutput output{testkit::ExitStatus::exited(0), {}, {}};
  yeb_home::Snapshot home_before{}, home_after{};
  yeb_home::Snapshot elsewhere_before{}, elsewhere_after{};
  yeb_home::Snapshot working_before{}, working_after{};
  //! The sentinel's bytes before and after; absent: no regular file there.
  std::optional<std::string> sentinel_before{}, sentinel_after{};
  //! Version-change rows per perch id, before and after.
  std::map<std::string, std::int64_t> rows_before{}, rows_after{};
  //! The newest version-change body, after, of each perch whose rows changed.
  std::map<std::string, std::optional<std::string>> newest_body{};
};

Observation run_scenario(const Scenario& scenario);

//! What a caller adds to one run of `run_scenario`: a change to the
//! command (its TMPDIR, say), and a wrapper around the run itself, given
//! the run to start and the data home, that may watch the home meanwhile.
struct RunAround {
  std::function<void(testkit::Command&)> adjust;
  std::function<testkit::CapturedOutput(
      const std::function<testkit::CapturedOutput()>& run,
      const std::filesystem::path& home)>
      during;
};

Observation run_scenario(const Scenario& scenario, const RunAround& around);

//! Lays out the files of `scenario` in `home` (data home and plugin root)
//! and, for a plugin root elsewhere, its changelog in `elsewhere`; its
//! decoys in their places (`working` for the working folder's).
void lay_out_scenario(const Scenario& scenario,
                      const std::filesystem::path& home,
                      const std::filesystem::path& elsewhere,
                      const std::filesystem::path& working = {});

//! The one yeb run of `scenario` over those folders: its command and
//! input, each variable set, empty or removed as the scenario says, and
//! the fixed ones (VOR_TRAMPOLINE_GUARD=1; YEB_SESSION_ID,
//! YEB_HANDOFF_CHILD, YEB_SKIP_RESUME removed). Bounded like every run.
testkit::Command scenario_command(const Scenario& scenario,
                                  const std::filesystem::path& home,
                                  const std::filesystem::path& elsewhere);

//! `run` started through `launcher`: the launcher's words, then every word
//! of `run` (a relative path among them made absolute), with `run`'s whole
//! environment and input, bounded as `run` is.
testkit::Command behind(testkit::Command launcher, const testkit::Command& run);

//! `run` started in `folder` (through env -C).
testkit::Command started_in(const testkit::Command& run,
                            const std::filesystem::path& folder);

//! Starts `run` and waits for it, as testkit::start_and_capture does; a run
//! past its time limit is a hang of yeb: PropertyBreach "rule no-hang
//! broken", with `context()` after it.
testkit::CapturedOutput capture_bounded(
    const testkit::Command& run, std::string_view failure_text,
    const std::function<std::string()>& context);

//! The sentinel at `home`, byte for byte (any bytes), when a file is there.
std::optional<std::string> sentinel_bytes(const std::filesystem::path& home);

}  // namespace version_changelog::contract
