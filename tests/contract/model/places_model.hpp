// File: tests/contract/model/places_model.hpp
//
// What the model holds of where yeb reads: only the places the variables
// name. A changelog anywhere else (a resembling name, the data home while
// the plugin root lies apart or is not named, the folder yeb starts in,
// HOME) must leave no trace in the block: none of its dates may stand for
// a release date. Called from `expect` once the outcomes are known.
//
//   Expectation e = ...;  hold_read_places(scenario, e);

#pragma once

#include <set>
#include <string>
#include <string_view>

#include "model/contract_model.hpp"
#include "model/scenario.hpp"

namespace version_changelog::contract {

//! The dates of the `## [V] - DATE` headings in `text`.
std::set<std::string> heading_dates(std::string_view text);

//! The dates of every changelog in `scenario` that CLAUDE_PLUGIN_ROOT does
//! not name, less any date of the changelog it names.
std::set<std::string> unpointed_changelog_dates(const Scenario& scenario);

//! Adds those dates to the dates every announcing outcome may never show.
void hold_read_places(const Scenario& scenario, Expectation& expectation);

//! A VOR_HOME that names no folder is still the data home: the run stays
//! silent, and the folder elsewhere (HOME, which then holds a data home
//! of its own) may gain only that folder, empty.
void hold_unusable_pointer(const Scenario& scenario, Expectation& expectation);

}  // namespace version_changelog::contract
