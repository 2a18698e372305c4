// File: tests/contract/reader_shortcuts_cases.cpp
//
// Every scenario is one yeb run in a fresh sandbox whose inputs are plain
// but for the one a shortcut misreads, so that the shortcut alone breaks
// the scenario.

#include "reader_shortcuts_cases.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "judge.hpp"
#include "model/contract_model.hpp"
#include "model/reader_shortcuts_gen.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"

namespace version_changelog::contract {
namespace {

// Which table a crowd passes (64, 128 or 256) is counted too, but 30
// scenarios with a crowd in eleven cannot be held to draw all three.
constexpr std::array<std::string_view, 11> kClasses{
    "pre-release: the old one a prefix of the new one",
    "pre-release: a number below a word",
    "sentinel a bare older version",
    "sentinel the bare running version",
    "a crowd of perches past 64",
    "NUL byte in the new entry",
    "NUL byte in an entry between",
    "NUL byte in the preamble",
    "old entry past the 256th heading",
    "payload without a string session",
    "an upgrade over a changelog past 1 MiB"};

// Assumes nothing beyond the model: see model/contract_model.hpp.
void property_inputs_past_reader_shortcuts_match_the_model() {
  check_property(
      {.name = "property_inputs_past_reader_shortcuts_match_the_model",
       .ci_runs = 40,
       .required_classes = kClasses},
      [] {
        std::vector<std::string> labels;
        const Scenario scenario = draw_reader_shortcut_scenario(labels);
        tag(labels);
        const Observation seen = run_scenario(scenario);
        if (auto breach = judge(scenario, expect(scenario), seen)) {
          throw PropertyBreach(*breach);
        }
      });
}

constexpr std::array kCases{
    harness::make_case<&property_inputs_past_reader_shortcuts_match_the_model>(
        "property_inputs_past_reader_shortcuts_match_the_model")
        .of_kind(harness::CaseKind::integration),
};

}  // namespace

const std::span<const harness::CaseDescriptor> kReaderShortcutCases{kCases};

}  // namespace version_changelog::contract
