// File: tests/contract/property_cases.cpp
//
// The single-run properties: one yeb run per drawn scenario, judged against
// the model. The sequence properties live in sequence_cases.cpp.

#include "property_cases.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "judge.hpp"
#include "model/contract_model.hpp"
#include "model/scenario_gen.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"
#include "sequence_cases.hpp"

namespace version_changelog::contract {
namespace {

// Shared by the two single-run properties below. A breach leaves as an exception because that is
// how run_seed and RapidCheck learn that a scenario failed; returning normally counts as a pass.
void run_and_judge(const Scenario& scenario) {
  const Expectation expectation = expect(scenario);
  const Observation seen = run_scenario(scenario);
  if (auto breach = judge(scenario, expectation, seen)) {
    throw PropertyBreach(*breach);
  }
}

// Coverage looks these texts up letter for letter among the labels the draw adds, so rewording one
// means rewording the other. The size is written out: one entry too many does not compile, but one
// too few leaves an empty text at the end, which then counts as a required class.
constexpr std::array<std::string_view, 59> kHookIdleClasses{
    "record older",
    "record equal",
    "record newer",
    "versions with pre-release",
    "versions with build metadata",
    "sentinel absent",
    "sentinel record: compact",
    "sentinel record: spaced with a line end",
    "sentinel record: pretty-printed",
    "sentinel record: extra members",
    "sentinel record: tabs and CRLF",
    "sentinel record of a near-miss",
    "sentinel JSON that is no record",
    "sentinel any bytes",
    "sentinel record cut short",
    "changelog absent",
    "changelog empty",
    "line ends LF",
    "line ends CRLF",
    "line ends CR",
    "entries out of order",
    "gaps in the numbering",
    "pre-release entry",
    "unreleased section",
    "entry above the new version",
    "no entry for the new version",
    "no entry for the old version",
    "heading ## V - DATE",
    "heading ## [V](link) (DATE)",
    "changelog over 1 MiB",
    "perch info.json broken",
    "perch info.json half-written",
    "perch without ready",
    "spool not a database",
    "spool a folder",
    "spool with earlier rows",
    "payload with extra members",
    "stop_hook_active true",
    "YEB_ECHO_COMMUNE=1",
    "VOR_HOME elsewhere",
    "kind files: sentinel as other tools leave it",
    "kind files: info.json as other tools leave it",
    "kind files: payload as hosts send it",
    "kind files: changelog as editors leave it",
    "kind files: a folder where a file belongs",
    "sentinel record with a byte order mark",
    "sentinel record naming its version twice",
    "sentinel a folder",
    "payload JSON object with bytes after it",
    "kind places: decoys where yeb must not read",
    "decoy sentinel of a resembling name",
    "decoy changelog of a resembling name",
    "decoy perches in a second yebery folder",
    "decoy data home and changelog in the working folder",
    "kind sizes: large inputs",
    "large payload",
    "payload in several pipe writes",
    "changelog with a line past 64 KiB",
    "large spool"};

// Assumes nothing beyond the model: see model/contract_model.hpp.
void property_hook_idle_runs_match_the_model() {
  // The classes are enforced only when at least 160 scenarios are drawn: with VOR_CONTRACT_RUNS=20
  // each scenario is still judged, but a missing class passes.
  check_property({.name = "property_hook_idle_runs_match_the_model",
                  .ci_runs = 160,
                  .required_classes = kHookIdleClasses},
                 [] {
                   // Made anew for each try, so that no label of an earlier scenario is counted
                   // for this one.
                   std::vector<std::string> labels;
                   const Scenario scenario = draw_hook_idle_scenario(labels);
                   // Tagged before the run, since a breach throws and would skip anything placed
                   // after it.
                   tag(labels);
                   run_and_judge(scenario);
                 });
}

// Counts are kept per property and seed, so "sentinel absent" must be drawn here too, whatever the
// hook-idle property drew.
constexpr std::array<std::string_view, 6> kRemindClasses{
    "remind a version",           "remind a pre-release",
    "remind with build metadata", "remind a near-miss",
    "remind without argument",    "sentinel absent"};

// Takes the same path as the hook-idle property. Only the scenario is handed on, so it must itself
// say which kind of run it describes.
void property_version_remind_runs_match_the_model() {
  check_property({.name = "property_version_remind_runs_match_the_model",
                  .ci_runs = 40,
                  .required_classes = kRemindClasses},
                 [] {
                   std::vector<std::string> labels;
                   const Scenario scenario =
                       draw_version_remind_scenario(labels);
                   tag(labels);
                   run_and_judge(scenario);
                 });
}

// Each name must equal the `name` in the property's plan, because the replay command passes the
// plan's name to --exact. The concurrent and the sequence property are only listed here.
constexpr std::array kCases{
    harness::make_case<&property_concurrent_and_killed_runs_announce_once>(
        "property_concurrent_and_killed_runs_announce_once")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_hook_idle_runs_match_the_model>(
        "property_hook_idle_runs_match_the_model")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_idle_sequences_announce_each_upgrade_once>(
        "property_idle_sequences_announce_each_upgrade_once")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_version_remind_runs_match_the_model>(
        "property_version_remind_runs_match_the_model")
        .of_kind(harness::CaseKind::integration),
};
// Keeps the table in order at compile time: a new case goes in by name, as concurrent, hook_idle,
// idle_sequences, version_remind do now.
static_assert(harness::sorted_by_name(kCases));

}  // namespace

// The span owns nothing; it stays valid because kCases has static storage. The header's extern
// declaration makes this const visible to other files.
const std::span<const harness::CaseDescriptor> kPropertyCases{kCases};

}  // namespace version_changelog::contract
