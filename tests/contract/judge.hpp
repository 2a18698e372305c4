// File: tests/contract/judge.hpp
//
// The verdict on one yeb run: what was observed against what the model
// allows. A broken rule comes back as a message whose first line is stable,
// "rule <name> broken: <what>", followed by what the model expected, the
// scenario and what was seen, so that the text alone tells a yeb developer
// what scenario broke which rule.
//
//   if (auto broken = judge(scenario, expect(scenario), seen)) fail(*broken);

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/contract_model.hpp"
#include "scenario_run.hpp"

namespace version_changelog::contract {

//! The rule broken and why, as its first line says it.
struct Breach {
  std::string rule;
  std::string detail;
};

//! Nothing when the run is one the model allows; else the whole message.
std::optional<std::string> judge(const Scenario& scenario,
                                 const Expectation& expectation,
                                 const Observation& seen);

//! Whether `bytes` are a version record of a version of the same
//! precedence as `version`.
bool records(const std::optional<std::string>& bytes, std::string_view version);

//! The breaches of the block rules in `body` (pieces of the block, its
//! versions, its step count), or nothing.
std::optional<Breach> block_breach(std::string_view body,
                                   const BlockSpec& block);

//! `text` with ASCII capitals made small, as standard error is compared.
std::string lower_ascii(std::string_view text);

//! "rule <rule> broken: <detail>".
std::string first_line(const Breach& breach);

//! Whether a run may make this change at `path` (relative to a folder):
//! `before` or `after` is null for an entry added or removed.
using ChangeFilter =
    std::function<bool(const std::string& path, const yeb_home::Entry* before,
                       const yeb_home::Entry* after)>;

//! The changes from `before` to `after` that `allowed` refuses, each as
//! "<path> added|removed|changed".
std::vector<std::string> forbidden_changes(const yeb_home::Snapshot& before,
                                           const yeb_home::Snapshot& after,
                                           const ChangeFilter& allowed);

}  // namespace version_changelog::contract
