// File: tests/contract/forms_and_sizes_cases.cpp
//
// Every scenario is one yeb run in a fresh sandbox; the forms and sizes are
// drawn independently for each input, so that a yeb that misreads any one
// of them breaks the scenario whatever the others are. The bytes a disk
// leaves in a file otherwise whole are drawn apart, over plain inputs, so
// that a first install they make takes no other form's scenario.

#include "forms_and_sizes_cases.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "judge.hpp"
#include "model/contract_model.hpp"
#include "model/forms_and_sizes_gen.hpp"
#include "property_runner.hpp"
#include "scenario_run.hpp"

namespace version_changelog::contract {
namespace {

constexpr std::array<std::string_view, 31> kClasses{
    "record older",
    "record equal",
    "sentinel plain",
    "form: sentinel version written with escapes",
    "form: sentinel key written with escapes",
    "form: sentinel with a nested version",
    "size: sentinel with its version past a cut",
    "changelog plain",
    "form: changelog with a byte order mark before its first heading",
    "form: changelog a symbolic link",
    "form: changelog headings ending in white space",
    "form: changelog with CR line ends",
    "size: changelog entries past a cut",
    "form: a non-ASCII session",
    "size: session id past a cut",
    "size: session id just past a buffer's length",
    "size: session id past 64 bytes",
    "size: session id beside a perch of its prefix",
    "form: info.json session one character escaped",
    "form: info.json pretty with its session last",
    "form: info.json a symbolic link",
    "size: info.json past a cut",
    "form: payload session one character escaped",
    "form: payload key written with escapes",
    "size: payload with its session past a cut",
    "size: payload past 64 KiB",
    "size: payload past 1 MiB",
    "size: payload with its session before the bulk",
    "size: payload past 1 MiB, its session after the bulk",
    "size: version numbers past 32 or 53 bits",
    "size: pre-release identifiers past 255 characters"};

// Assumes nothing beyond the model: see model/contract_model.hpp.
void property_inputs_of_every_form_and_size_match_the_model() {
  check_property(
      {.name = "property_inputs_of_every_form_and_size_match_the_model",
       .ci_runs = 28,
       .required_classes = kClasses},
      [] {
        std::vector<std::string> labels;
        const Scenario scenario = draw_form_or_size_scenario(labels);
        tag(labels);
        const Expectation expectation = expect(scenario);
        const Observation seen = run_scenario(scenario);
        if (auto breach = judge(scenario, expectation, seen)) {
          throw PropertyBreach(*breach);
        }
      });
}

// Which bytes a changelog line holds is counted too, but 24 scenarios
// cannot be held to draw all six.
constexpr std::array<std::string_view, 9> kLeftOverClasses{
    "form: sentinel first value older",
    "form: sentinel first value equal",
    "form: sentinel first value newer",
    "form: sentinel record then white space",
    "form: sentinel record over the rest of a longer one",
    "form: sentinel record then a second record",
    "form: sentinel record padded with NUL bytes",
    "form: no UTF-8 between the two versions",
    "form: no UTF-8 outside the two versions"};

// Assumes nothing beyond the model: see model/contract_model.hpp.
void property_files_left_with_stray_bytes_match_the_model() {
  check_property(
      {.name = "property_files_left_with_stray_bytes_match_the_model",
       .ci_runs = 24,
       .required_classes = kLeftOverClasses},
      [] {
        std::vector<std::string> labels;
        const Scenario scenario = draw_left_over_scenario(labels);
        tag(labels);
        const Observation seen = run_scenario(scenario);
        if (auto breach = judge(scenario, expect(scenario), seen)) {
          throw PropertyBreach(*breach);
        }
      });
}

constexpr std::array kCases{
    harness::make_case<&property_files_left_with_stray_bytes_match_the_model>(
        "property_files_left_with_stray_bytes_match_the_model")
        .of_kind(harness::CaseKind::integration),
    harness::make_case<&property_inputs_of_every_form_and_size_match_the_model>(
        "property_inputs_of_every_form_and_size_match_the_model")
        .of_kind(harness::CaseKind::integration),
};

}  // namespace

const std::span<const harness::CaseDescriptor> kFormsAndSizesCases{kCases};

}  // namespace version_changelog::contract
