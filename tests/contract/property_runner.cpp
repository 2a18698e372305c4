/*
 * Runs a property through RapidCheck's internal interface and turns the outcome into a pass or
 * failure of one harness case. check_property settles the seeds and the scenario count from the
 * environment and calls run_seed for each seed. run_seed wraps the property to remember its first
 * breach, then sorts the result: a success goes on to the class counts and the coverage check, a
 * failure gets a message with replay commands. The tags a property sets while it runs come back in
 * the success result, which is where coverage reads them.
 */
#include "property_runner.hpp"

#include <fmt/format.h>
#include <rapidcheck.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "harness/case.hpp"
#include "harness/output.hpp"
#include "yeb_home/yeb_program.hpp"

namespace version_changelog::contract {
namespace {

// The seed CI replays every time; a fresh one follows it.
constexpr std::uint64_t kFixedSeed = 20261214;

// Doubles as a marker: run_seed compares the final failure text with it to tell that shrinking
// ended on a scenario that was never run.
constexpr std::string_view kNotShrunk = "a hang seen before; not run again";

// RapidCheck keeps its property context in statics: one property at a time.
std::mutex property_mutex;

// Keeps RapidCheck from printing progress of its own; run_seed reports from the returned result
// instead.
class SilentListener : public rc::detail::TestListener {
 public:
  void onTestCaseFinished(const rc::detail::CaseDescription&) override {}
  void onShrinkTried(const rc::detail::CaseDescription&, bool) override {}
  void onTestFinished(const rc::detail::TestMetadata&,
                      const rc::detail::TestResult&) override {}
};

// Unset and empty both mean "not given". The whole text must be digits that fit 64 bits: "12x"
// stops early, "-1" and " 5" do not parse, and too large a number sets the error, so all of them
// are reported instead of being half read.
std::optional<std::uint64_t> number_from_env(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  std::uint64_t value = 0;
  const std::string_view view(text);
  const auto [end, error] =
      std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) {
    harness::fail(
        fmt::format("{} must be a whole number; it is {}", name, view));
  }
  return value;
}

// RapidCheck puts this line before the message of an exception. Without removing it, the
// comparisons with kNotShrunk and "rule " in run_seed would not match.
std::string strip_prefix(std::string text) {
  constexpr std::string_view kThrown = "Exception thrown with message:\n";
  if (text.starts_with(kThrown)) text.erase(0, kThrown.size());
  return text;
}

// Gives two commands: the first replays the one shrunk scenario through RC_PARAMS, the second
// repeats the search with the same seed and count.
std::string replay_command(const PropertyPlan& plan,
                           const rc::detail::FailureResult& failure,
                           std::uint64_t seed, int runs) {
  rc::detail::Configuration config;
  // Filed under the plan's name, the same id run_seed puts in the metadata, so that RapidCheck
  // finds the case again.
  config.reproduce[std::string(plan.name)] = failure.reproduce;
  std::string reproduce = rc::detail::configToMinimalString(config);
  // Only the case to replay; the seed RapidCheck adds means nothing here.
  reproduce = reproduce.substr(0, reproduce.find(' '));
  const std::string yeb = yeb_home::locate_yeb().string();
  const std::string exe = yeb_home::running_executable().string();
  return fmt::format(
      "found with seed {} after {} passing scenario(s), then shrunk.\n"
      "replay this scenario:\n  RC_PARAMS='{}' VOR_BIN_EXE_yeb={} {} --exact "
      "{}\n"
      "replay the whole search:\n  VOR_CONTRACT_SEED={} VOR_CONTRACT_RUNS={} "
      "VOR_BIN_EXE_yeb={} {} --exact {}",
      seed, failure.numSuccess, reproduce, yeb, exe, plan.name, seed, runs, yeb,
      exe, plan.name);
}

// RapidCheck counts whole sets of tags; this counts single labels. Three scenarios tagged {a, b}
// and two tagged {a} give a = 5 and b = 3.
std::map<std::string, int> class_counts(
    const rc::detail::Distribution& distribution) {
  std::map<std::string, int> counts;
  for (const auto& [tags, count] : distribution) {
    for (const std::string& label : tags) {
      // RapidCheck shows each tag as a value: a text comes quoted.
      const bool quoted =
          label.size() >= 2 && label.front() == '"' && label.back() == '"';
      counts[quoted ? label.substr(1, label.size() - 2) : label] += count;
    }
  }
  return counts;
}

void report_success(const PropertyPlan& plan, std::uint64_t seed, int runs,
                    const rc::detail::SuccessResult& success, bool enforce) {
  const std::map<std::string, int> counts = class_counts(success.distribution);
  std::string text = fmt::format("{}: {} scenario(s) passed, seed {}\n",
                                 plan.name, success.numSuccess, seed);
  for (const auto& [label, count] : counts) {
    text += fmt::format("  {:5}  {}\n", count, label);
  }
  // Printed before the coverage check, so a case that fails for a missing class still shows what
  // was drawn.
  harness::out() << text << std::flush;
  if (!enforce) return;
  std::vector<std::string> missing;
  for (const std::string_view required : plan.required_classes) {
    if (!counts.contains(std::string(required))) missing.emplace_back(required);
  }
  if (!missing.empty()) {
    harness::fail(fmt::format(
        "rule generator-coverage broken: {} scenario(s) with seed {} never "
        "drew the class(es): {}",
        runs, seed, fmt::join(missing, "; ")));
  }
}

void run_seed(const PropertyPlan& plan, const std::function<void()>& checked,
              std::uint64_t seed, int runs, bool enforce_coverage) {
  // The first breach as it was found: a run that fails only now and then
  // (a kill, a race) may not fail again while RapidCheck shrinks it.
  std::optional<std::string> first_breach;
  bool hung = false;
  const std::function<void()> property = [&] {
    // Each try of a hanging scenario would wait out the whole bound: after
    // the first hang, the search stops shrinking in earnest.
    if (hung) throw PropertyBreach(std::string(kNotShrunk));
    try {
      checked();
    } catch (const PropertyBreach& breach) {
      // Shrinking calls this again with smaller scenarios, so only the first message is kept.
      // Other exceptions are not recorded and reach RapidCheck as they are.
      if (!first_breach) first_breach = breach.what();
      hung =
          hung || std::string_view(breach.what()).starts_with("rule no-hang");
      throw;
    }
  };
  rc::detail::TestParams params;
  params.seed = seed;
  params.maxSuccess = runs;
  params.maxSize = 100;
  // RapidCheck gives up once discards pass ten for each scenario asked for, 1600 at a count of
  // 160; that ends in the generator-discards failure below.
  params.maxDiscardRatio = 10;
  // RC_PARAMS=noshrink=1 reports a breach as it was found: the fault
  // matrices need only the rule a stand-in breaks, not its smallest case.
  params.disableShrinking =
      rc::detail::configuration().testParams.disableShrinking;
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(plan.name);
  metadata.description = metadata.id;
  SilentListener listener;
  const rc::detail::TestResult result = rc::detail::checkProperty(
      rc::detail::toProperty(property), metadata, params, listener,
      rc::detail::configuration().reproduce);

  rc::detail::SuccessResult success;
  rc::detail::FailureResult failure;
  rc::detail::GaveUpResult gave_up;
  rc::detail::Error error;
  // match fills its argument and returns true only for the type the result holds, so just one of
  // these four objects is ever filled.
  if (result.match(success)) {
    report_success(plan, seed, runs, success, enforce_coverage);
  } else if (result.match(failure)) {
    std::string shrunk = strip_prefix(failure.description);
    if (first_breach && shrunk == kNotShrunk) {
      shrunk = *first_breach + "\n(not shrunk: every try waits out the bound)";
    } else if (first_breach && !shrunk.starts_with("rule ")) {
      // The shrunk scenario passed when run again: show the breach found.
      shrunk = *first_breach +
               "\n(this breach did not come back while shrinking; the last "
               "shrink step reported: " +
               shrunk + ")";
    }
    harness::fail(fmt::format("{}\n{}", shrunk,
                              replay_command(plan, failure, seed, runs)));
  } else if (result.match(gave_up)) {
    harness::fail(
        fmt::format("rule generator-discards broken: seed {} gave up after {} "
                    "scenario(s): {}",
                    seed, gave_up.numSuccess, gave_up.description));
  } else if (result.match(error)) {
    harness::fail(fmt::format("RapidCheck could not run the property: {}",
                              error.description));
  }
}

}  // namespace

void tag(const std::vector<std::string>& labels) {
  for (const std::string& label : labels) RC_TAG(label);
}

void check_property(const PropertyPlan& plan,
                    const std::function<void()>& property) {
  // Held across both seeds. The mutex is not recursive, so a property must not call check_property
  // itself.
  const std::lock_guard lock(property_mutex);
  const std::optional<std::uint64_t> seed =
      number_from_env("VOR_CONTRACT_SEED");
  const std::optional<std::uint64_t> runs =
      number_from_env("VOR_CONTRACT_RUNS");
  int count = runs ? static_cast<int>(*runs) : plan.ci_runs;
  const char* repeatable = std::getenv("VOR_CONTRACT_REPEATABLE");
  if (plan.repeatable_runs && repeatable != nullptr &&
      std::string_view(repeatable) == "1") {
    count = std::min(count, *plan.repeatable_runs);
  }
  // With 160 CI runs, a count of 20 turns coverage off and 1000 keeps it on. A cap from
  // `repeatable_runs` below the CI count turns it off as well.
  const bool at_ci_count = count >= plan.ci_runs;
  if (seed) {
    run_seed(plan, property, *seed, count, at_ci_count);
    return;
  }
  run_seed(plan, property, kFixedSeed, count, at_ci_count);
  const char* fresh = std::getenv("VOR_CONTRACT_FRESH");
  if (fresh != nullptr && std::string_view(fresh) == "0") return;
  // Each random_device call gives 32 bits, so two are joined into a 64-bit seed. It is printed and
  // flushed before the run, so that it is known even if the run never ends.
  const std::uint64_t fresh_seed =
      (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  harness::out() << plan.name << ": fresh seed " << fresh_seed << "\n"
                 << std::flush;
  // Coverage is off here: a new seed may miss a rare class by chance, which says nothing about
  // yeb.
  run_seed(plan, property, fresh_seed, count, false);
}

}  // namespace version_changelog::contract
