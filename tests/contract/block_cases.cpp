// File: tests/contract/block_cases.cpp
//
// One hook-idle run per drawn upgrade (model/block_gen.hpp), in a small
// sandbox whose one large input is the changelog: every scenario announces,
// so a fault in what the block says shows in each one it touches.

#include "block_cases.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "judge.hpp"
#include "model/block_gen.hpp"
#include "model/contract_model.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::array<std::string_view, 31> kBlockClasses{
    "block: a few releases",
    "block: dozens of releases",
    "block: over forty releases",
    "block: hundreds of releases",
    "block: entry above the new version",
    "block: one step",
    "block: a few steps",
    "block: many steps",
    "block: patch number past 9",
    "block: releases on one day",
    "block: CRLF",
    "block: the file's preamble",
    "block: a heading that is no release",
    "block: unreleased section",
    "block: new end dated",
    "block: new end undated",
    "block: no entry for the new version",
    "block: old end dated",
    "block: old end undated",
    "block: no entry for the old version",
    "block: changelog trimmed above the old version",
    "block: a yanked release between the ends",
    "block: pre-releases between the ends",
    "block: versions and dates in passing",
    "block: link references",
    "block: an end beside a newer version it begins",
    "block: an end beside its release candidates",
    "block: a release under two headings",
    "block: two headings of an end",
    "block: two headings apart",
    "block: two headings of a release, one undated"};

void property_announced_blocks_say_the_upgrade_in_full() {
  check_property(
      {.name = "property_announced_blocks_say_the_upgrade_in_full",
       .ci_runs = 40,
       .required_classes = kBlockClasses},
      [] {
        std::vector<std::string> labels;
        const Scenario scenario = draw_announced_upgrade_scenario(labels);
        tag(labels);
        const Expectation expectation = expect(scenario);
        // A scenario the model does not take for an announcement would
        // hold nothing of the block.
        if (expectation.outcomes.size() != 1 ||
            !expectation.outcomes.front().announce) {
          throw PropertyBreach(
              "the drawn upgrade is no announcement to the model:\n" +
              describe(scenario));
        }
        const Observation seen = run_scenario(scenario);
        if (auto breach = judge(scenario, expectation, seen)) {
          throw PropertyBreach(*breach);
        }
      });
}

constexpr std::array kCases{
    harness::make_case<&property_announced_blocks_say_the_upgrade_in_full>(
        "property_announced_blocks_say_the_upgrade_in_full")
        .of_kind(harness::CaseKind::integration),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

const std::span<const harness::CaseDescriptor> kBlockCases{kCases};

}  // namespace version_changelog::contract
