// File: tests/contract/model/places_gen.hpp
//
// Draws of where yeb reads from: each pointer (VOR_HOME, CLAUDE_PLUGIN_ROOT,
// HOME) set to the sandbox, elsewhere, empty or unset, the sentinel and the
// changelog present or not at their places, and beside them, in places no
// pointer names, files that would change the outcome if read: a record that
// turns the news into silence or silence into news, a changelog of other
// step counts and dates, a perch of the payload's session, a plugin
// manifest of another version; a file of each name yeb reads in every
// other folder of the sandbox (each perch folder, yebery/ itself), and
// perches of the session nested below yebery/<id>/. Every scenario is
// small and one run.
//
//   std::vector<std::string> labels;
//   const Scenario s = draw_places_scenario(labels);

#pragma once

#include <string>
#include <vector>

#include "model/scenario.hpp"

namespace version_changelog::contract {

//! A hook-idle scenario whose decoys each matter; `labels` gets its classes.
Scenario draw_places_scenario(std::vector<std::string>& labels);

//! A hook-idle scenario of the same kind whose one pointer (VOR_HOME,
//! CLAUDE_PLUGIN_ROOT or HOME) names no folder: a missing one, one whose
//! parents are missing, a plain file; or whose pointers name the sandbox
//! over a sentinel all but empty (no bytes, white space, a lone line end,
//! one byte).
Scenario draw_pointer_states_scenario(std::vector<std::string>& labels);

}  // namespace version_changelog::contract
