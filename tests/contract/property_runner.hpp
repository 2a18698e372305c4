// File: tests/contract/property_runner.hpp
//
// A RapidCheck property run as one case of our harness. The property draws
// a scenario, runs yeb and throws `PropertyBreach` with the judge's message
// when the model does not allow what it saw; RapidCheck shrinks the failing
// scenario, and the case fails with the message of the smallest one, the
// seed and the one command that replays it. Each run counts the classes
// its scenarios came from (`tag`) and prints them; at the CI count, a
// required class that was never drawn fails the case.
//
// Seeds and counts: a fixed seed and the CI count, then one fresh seed,
// printed. VOR_CONTRACT_SEED=S replays seed S only; VOR_CONTRACT_RUNS=N
// draws N scenarios per seed (a soak); VOR_CONTRACT_FRESH=0 drops the fresh
// seed; RC_PARAMS="reproduce=..." replays one shrunk scenario. With
// VOR_CONTRACT_REPEATABLE=1 a plan's `repeatable_runs` caps the count.
//
//   check_property({.name = "hook_idle_...", .ci_runs = 160,
//                   .required_classes = kClasses}, [] { ... });

#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace version_changelog::contract {

//! A property's verdict on one scenario: the judge's whole message.
class PropertyBreach : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PropertyPlan {
  //! The case's name, also RapidCheck's id for replays.
  std::string_view name;
  //! Scenarios per seed in CI.
  int ci_runs = 100;
  //! Classes every CI run must draw at least once.
  std::span<const std::string_view> required_classes;
  //! With VOR_CONTRACT_REPEATABLE=1 (the fault matrices), at most this many
  //! scenarios per seed: for a property whose every scenario costs several
  //! traced runs.
  std::optional<int> repeatable_runs{};
};

//! Counts `labels` as the classes of the scenario being drawn.
void tag(const std::vector<std::string>& labels);

//! Runs `property` as described above; fails the case on a breach.
void check_property(const PropertyPlan& plan,
                    const std::function<void()>& property);

}  // namespace version_changelog::contract
