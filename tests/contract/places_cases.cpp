#include "places_cases.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "judge.hpp"
#include "model/contract_model.hpp"
#include "model/places_gen.hpp"
#include "model/semver.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"
#include "yeb_home/home.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::array<std::string_view, 28> kPlacesClasses{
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
    "plugin manifest of another version",
    "a record in the session's perch folder",
    "a record of the session in a folder of yebery",
    "a record of the session inside a perch",
    "nested records of the session, no perch of it"};

// The forms of each (a missing folder, missing parents, a plain file; each
// all but empty sentinel; an empty override) are counted too, but 16
// scenarios cannot be held to draw them all.
constexpr std::array<std::string_view, 6> kPointerStateClasses{
    "VOR_HOME names no folder",       "CLAUDE_PLUGIN_ROOT names no folder",
    "HOME names no folder",           "sentinel blank",
    "news due where VOR_HOME points", "VOR_OVERRIDE_PKG_VERSION unset"};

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

// yeb's own version: what it records over no sentinel without
// VOR_OVERRIDE_PKG_VERSION, in a sandbox of one perch and nothing else to
// take a version from; none when it records no version there. Found once.
const std::optional<std::string>& own_version() {
  static const std::optional<std::string> version = [] {
    Scenario probe;
    probe.env.running = std::nullopt;
    probe.changelog.kind = Changelog::Kind::absent;
    probe.perches.push_back(
        {.id = "test-yeb",
         .label = "readable",
         .info = yeb_home::perch_record("test-yeb", "listen", "test-session",
                                        "listener")});
    probe.payload = {
        "a JSON object",
        R"({"session_id":"test-session","stop_hook_active":false})"};
    const std::optional<Semver> recorded =
        recorded_version(run_scenario(probe).sentinel_after);
    return recorded ? std::optional<std::string>(recorded->text) : std::nullopt;
  }();
  return version;
}

// Assumes nothing beyond the model but that yeb's own version, where no
// override names one, is the one it records in a bare sandbox (see
// own_version): no file around it may change it.
void property_hook_idle_keeps_to_pointers_in_every_state() {
  check_property({.name = "property_hook_idle_keeps_to_pointers_in_every_state",
                  .ci_runs = 16,
                  .required_classes = kPointerStateClasses},
                 [] {
                   std::vector<std::string> labels;
                   const Scenario scenario =
                       draw_pointer_states_scenario(labels);
                   tag(labels);
                   Scenario modelled = scenario;
                   if (scenario.env.running.value_or("").empty()) {
                     modelled.env.running = own_version();
                   }
                   const Observation seen = run_scenario(scenario);
                   if (auto breach = judge(scenario, expect(modelled), seen)) {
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
