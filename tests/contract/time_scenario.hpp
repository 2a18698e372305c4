// File: tests/contract/time_scenario.hpp
//
// The scenarios of the time properties: one data home and one run, drawn
// to be announcing (an older record), quiet (an equal or newer record, or
// a first install) or a version-remind, over a plain changelog and a few
// perches. What these properties vary is when something looks at the home
// (an observer, a kill, where temporary files go), not the form of the
// inputs, which the single-run properties draw in full.
//
//   std::vector<std::string> labels;
//   const TimeScenario drawn = draw_time_scenario(labels);

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/scenario.hpp"

namespace version_changelog::contract {

struct TimeScenario {
  enum class Kind { announcing, quiet, remind };
  Kind kind = Kind::announcing;
  Scenario scenario;
  //! The version the sentinel records before the run, if any.
  std::optional<std::string> old_version;
  //! The running version, or version-remind's value.
  std::string new_version;
  //! The sessions of the perches other than the session's own.
  std::vector<std::string> other_sessions;
};

//! Draws a scenario as described above; `labels` receives its classes
//! ("announcing run", "quiet run", "version-remind run", ...).
TimeScenario draw_time_scenario(std::vector<std::string>& labels);

}  // namespace version_changelog::contract
