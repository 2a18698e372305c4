// The step count of an announcement over changelogs of 1,000, 10,000 and
// 100,000 release headings, every one of them between the old version and
// the new: parsing the changelog and counting its distinct versions. The
// work must grow linearly with the headings (a changelog within yeb's
// 4 MiB limit holds some 100,000 of them, and yeb counts while it holds the
// data home's lock): the time per heading at 100,000 against that at
// 1,000 is the ratio to read, and Google Benchmark's fitted complexity
// names the order.

#include <benchmark/benchmark.h>

#include <string>

#include "yeb/changelog.hpp"
#include "yeb/semver.hpp"

namespace {

// Headings of 1.0.0 up to 1.0.<count - 1>, newest first, as a changelog
// writes them.
std::string changelog_of(long count) {
  std::string text = "# Changelog\n\n";
  for (long patch = count - 1; patch >= 0; --patch) {
    text += "## [1.0." + std::to_string(patch) + "] - 2026-05-16\n- change\n\n";
  }
  return text;
}

void changelog_step_count(benchmark::State& state) {
  const long headings = state.range(0);
  const std::string text = changelog_of(headings);
  const yeb::Version old_version = *yeb::parse_version("0.9.0");
  const yeb::Version new_version = *yeb::parse_version("1.10.10");
  for (auto _ : state) {
    const auto entries = yeb::parse_changelog(text);
    const int steps = yeb::count_steps(entries, old_version, new_version);
    if (steps != headings) state.SkipWithError("wrong step count");
    benchmark::DoNotOptimize(steps);
  }
  state.SetComplexityN(headings);
  // Seconds per heading, shown with an SI prefix (85n: 85 ns).
  state.counters["per_heading"] =
      benchmark::Counter(static_cast<double>(headings),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

BENCHMARK(changelog_step_count)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
