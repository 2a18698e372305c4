// File: tests/contract/sequence_cases.hpp
//
// The stateful properties: random sequences of yeb runs on one data home,
// each step judged against the model's state, which carries what the
// sequence has announced so far and what news is still owed.
//
//   property_idle_sequences_announce_each_upgrade_once();

#pragma once

namespace version_changelog::contract {

//! hook-idle at changing running versions, version-remind accepted and
//! rejected, spools made unusable and usable again; one run at a time.
void property_idle_sequences_announce_each_upgrade_once();

//! The same with bursts of runs released together and runs killed at
//! random moments.
void property_concurrent_and_killed_runs_announce_once();

}  // namespace version_changelog::contract
