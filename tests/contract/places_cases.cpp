#include "places_cases.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "judge.hpp"
#include "model/contract_model.hpp"
#include "model/places_gen.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::array<std::string_view, 24> kPlacesClasses{
    "VOR_HOME the sandbox home",
    "VOR_HOME empty",
    "VOR_HOME unset",
    "VOR_HOME elsewhere",
    "CLAUDE_PLUGIN_ROOT the sandbox home",
    "CLAUDE_PLUGIN_ROOT elsewhere",
    "CLAUDE_PLUGIN_ROOT empty",
    "CLAUDE_PLUGIN_ROOT unset",
    "HOME elsewhere",
    "sentinel older",
    "sentinel absent",
    "sentinel equal",
    "news due where VOR_HOME points",
    "changelog absent at the plugin root",
    "the data home's changelog, the plugin root apart",
    "a changelog in the data home, no plugin root named",
    "decoy changelog of a resembling name",
    "decoy changelog beside no changelog",
    "decoy sentinel beside no sentinel",
    "decoy perches in a second yebery folder",
    "a perch named after the session, of another session",
    "decoy data home in the working folder",
    "decoy data home under HOME",
    "plugin manifest of another version"};

// The forms of each (a missing folder, missing parents, a plain file; each
// all but empty sentinel) are counted too, but 16 scenarios cannot be held
// to draw all fourteen.
constexpr std::array<std::string_view, 5> kPointerStateClasses{
    "VOR_HOME names no folder", "CLAUDE_PLUGIN_ROOT names no folder",
    "HOME names no folder", "sentinel blank", "news due where VOR_HOME points"};

// Assumes nothing beyond the model: see model/places_model.hpp.
void property_hook_idle_reads_only_where_pointed() {
  check_property({.name = "property_hook_idle_reads_only_where_pointed",
                  .ci_runs = 24,
                  .required_classes = kPlacesClasses},
                 [] {
                   std::vector<std::string> labels;
                   const Scenario scenario = draw_places_scenario(labels);
                   tag(labels);
                   const Observation seen = run_scenario(scenario);
                   if (auto breach = judge(scenario, expect(scenario), seen)) {
                     throw PropertyBreach(*breach);
                   }
                 });
}

// Assumes nothing beyond the model: see model/places_model.hpp.
void property_hook_idle_keeps_to_pointers_in_every_state() {
  check_property({.name = "property_hook_idle_keeps_to_pointers_in_every_state",
                  .ci_runs = 16,
                  .required_classes = kPointerStateClasses},
                 [] {
                   std::vector<std::string> labels;
                   const Scenario scenario =
                       draw_pointer_states_scenario(labels);
                   tag(labels);
                   const Observation seen = run_scenario(scenario);
                   if (auto breach = judge(scenario, expect(scenario), seen)) {
                     throw PropertyBreach(*breach);
                   }
                 });
}

constexpr std::array kCases{
    harness::make_case<&property_hook_idle_keeps_to_pointers_in_every_state>(
        "property_hook_idle_keeps_to_pointers_in_every_state")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_hook_idle_reads_only_where_pointed>(
        "property_hook_idle_reads_only_where_pointed")
        .of_kind(harness::CaseKind::integration),
};
static_assert(harness::sorted_by_name(kCases));

}  // namespace

const std::span<const harness::CaseDescriptor> kPlacesCases{kCases};

}  // namespace version_changelog::contract
