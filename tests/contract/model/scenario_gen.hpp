// File: tests/contract/model/scenario_gen.hpp
//
// RapidCheck draws of every input the contract names, across its domain:
// versions over the whole semantic-version grammar and strings that nearly
// match it; the sentinel absent, any bytes, any JSON value, a record in any
// formatting; the changelog absent, empty or large, with every line end and
// heading form, entries in any order, gaps, pre-releases, an unreleased
// section; payloads as any JSON object a host may send; perches in any
// number and state; each variable set, unset, empty or pointing elsewhere.
// Each draw names its classes with `labels`, which the properties count.
// Draws use `*gen`, so they are called inside a property; simpler choices
// come first, so that RapidCheck shrinks towards them.
//
//   const Scenario s = draw_hook_idle_scenario();

#pragma once

#include <string>
#include <vector>

#include "model/scenario.hpp"

namespace version_changelog::contract {

//! A valid semantic version: core numbers small or large, optional
//! pre-release and build metadata.
std::string draw_version();

//! A version near `base`: older, equal or newer by one of the rules of
//! precedence (a number bumped, a pre-release added or dropped, build
//! metadata changed, 9 becoming 10).
std::string draw_neighbour(const std::string& base);

//! A string that nearly matches the grammar and is no version.
std::string draw_near_miss(const std::string& base);

//! The sentinel before the run, given the version to record.
SentinelFile draw_sentinel(const std::string& recorded,
                           std::vector<std::string>& labels);

//! A changelog around an upgrade from `old_version` to `new_version`.
Changelog draw_changelog(const std::string& old_version,
                         const std::string& new_version);

//! A ready perch of the payload's session, as decoys under `folder` of
//! `place`, where yeb must not look for perches.
void add_decoy_perch(std::vector<Decoy>& decoys, Decoy::Place place,
                     const std::string& folder);

//! A whole hook-idle scenario; `labels` receives its classes.
Scenario draw_hook_idle_scenario(std::vector<std::string>& labels);

//! A whole version-remind scenario; `labels` receives its classes.
Scenario draw_version_remind_scenario(std::vector<std::string>& labels);

}  // namespace version_changelog::contract
