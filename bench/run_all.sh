#!/usr/bin/env bash
# Runs every benchmark of bench/ side by side and prints one markdown table
# per benchmark (bench/README.md explains each):
#
#   1. the whole version_changelog run against suite_floor, supervised (the
#      default) and not, and isolated (VOR_TEST_ISOLATE=1) against
#      in-process;
#   2. the harness at 1,000, 10,000 and 100,000 cases against GoogleTest
#      and against the same procedures called inline, full run and listing,
#      and without its supervisor; 10,000 cases isolated against in-process;
#   3. start_and_capture of 2 x 256 MiB against cat to /dev/null plus the
#      first touch of the memory, and peak memory against captured bytes;
#   4. yeb hook-idle against its floors (bench/yeb/run_hook_idle_bench.sh).
#
# Wall-clock figures are hyperfine medians taken in one hyperfine run per
# table; instruction counts come from callgrind, which the load of a shared
# machine does not move.
#
#   bench/run_all.sh [BUILD_DIR] [RESULTS_DIR]
#
# BUILD_DIR is a Release build configured with -DVOR_BUILD_BENCH=ON
# (default: build-bench); RESULTS_DIR keeps hyperfine's JSON (default: a
# temporary folder, printed).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-${root}/build-bench}" && pwd)"
results="${2:-$(mktemp -d)}"
mkdir -p "${results}"
bin="${build}/bin"

targets=(yeb version_changelog suite_floor
         harness_cases_1000 harness_cases_10000 harness_cases_100000
         gtest_cases_1000 gtest_cases_10000 inline_cases_10000
         emit_bytes capture_memory touch_memory
         yeb_noop_floor yeb_enqueue_floor yeb_home)
cmake --build "${build}" --target "${targets[@]}" -j2 >/dev/null

export VOR_BIN_EXE_yeb="${bin}/yeb"
# The suite's programs print nothing worth keeping here; hyperfine sends
# their output to /dev/null.

# Median of each command of a hyperfine JSON export, and its ratio to the
# command named by the second argument (default: the first command).
table() {
  python3 - "$@" <<'PY'
import json, statistics, sys
path = sys.argv[1]
results = json.load(open(path))["results"]
base = sys.argv[2] if len(sys.argv) > 2 else results[0]["command"]
medians = {r["command"]: statistics.median(r["times"]) for r in results}
print("| Command | Median [ms] | Ratio to " + base + " |")
print("|:---|---:|---:|")
for r in results:
    m = medians[r["command"]]
    print(f"| {r['command']} | {m*1e3:.1f} | {m/medians[base]:.2f} |")
PY
}

# Instructions executed by one process (children not followed). Runs of
# cases are unsupervised (VOR_TEST_SUPERVISOR=0): supervised, the process
# counted would be the supervisor, not the one running the cases.
instructions() {
  VOR_TEST_SUPERVISOR=0 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
    2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

cd "${root}"
echo "# Benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), load: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "## 1. The suite against its floor"
# In turns, floor then suite, so that a load that drifts weighs on both.
python3 "${root}/bench/alternate.py" 40 \
  "floor=${bin}/suite_floor ${bin}/yeb" \
  "suite=${bin}/version_changelog" \
  "suite, one worker=${bin}/version_changelog --test-threads=1" \
  "suite, unsupervised=env VOR_TEST_SUPERVISOR=0 ${bin}/version_changelog"
echo
echo "Instructions of the driver process alone (yeb's runs are the same in both):"
echo "floor $(instructions "${bin}/suite_floor" "${bin}/yeb"), suite $(instructions "${bin}/version_changelog")"
echo
echo "Isolated against in-process, two workers (goal: at most 1.05):"
# Both through env, so that its start weighs on both alike.
python3 "${root}/bench/alternate.py" 40 \
  "in-process=env VOR_TEST_ISOLATE=0 ${bin}/version_changelog --test-threads=2" \
  "isolated=env VOR_TEST_ISOLATE=1 ${bin}/version_changelog --test-threads=2"

echo
echo "## 2. The harness at scale"
hyperfine -N --warmup 3 --runs 30 --export-json "${results}/run.json" \
  -n "gtest 10000" "${bin}/gtest_cases_10000" \
  -n "harness 10000" "${bin}/harness_cases_10000" \
  -n "harness 10000 --test-threads=1" "${bin}/harness_cases_10000 --test-threads=1" \
  -n "harness 10000 unsupervised" "env VOR_TEST_SUPERVISOR=0 ${bin}/harness_cases_10000" \
  -n "inline 10000" "${bin}/inline_cases_10000" >/dev/null
table "${results}/run.json" "gtest 10000"
echo
# One worker must cost no more per case than two: with nothing to run
# beside each case, the ratio is at most about 1 (2 cores give two workers
# at most a factor of 2 on trivial cases, and the main thread reports).
hyperfine -N --warmup 3 --runs 30 --export-json "${results}/workers.json" \
  -n "harness 10000 --test-threads=2" "${bin}/harness_cases_10000 --test-threads=2" \
  -n "harness 10000 --test-threads=1" "${bin}/harness_cases_10000 --test-threads=1" >/dev/null
table "${results}/workers.json"
echo
# Isolated (every case in a worker process the run owns) against the
# default in-process run, supervised (goal: at most 3 times) and, for
# information, unsupervised; one worker process for information. All
# through env, so that its start weighs on each alike.
echo "Isolated against in-process, 10,000 cases (goal: at most 3.0 of in-process):"
hyperfine -N --warmup 3 --runs 30 --export-json "${results}/isolated.json" \
  -n "in-process" "env VOR_TEST_ISOLATE=0 ${bin}/harness_cases_10000 --test-threads=2" \
  -n "in-process unsupervised" \
  "env VOR_TEST_ISOLATE=0 VOR_TEST_SUPERVISOR=0 ${bin}/harness_cases_10000 --test-threads=2" \
  -n "isolated" "env VOR_TEST_ISOLATE=1 ${bin}/harness_cases_10000 --test-threads=2" \
  -n "isolated --test-threads=1" \
  "env VOR_TEST_ISOLATE=1 ${bin}/harness_cases_10000 --test-threads=1" >/dev/null
table "${results}/isolated.json" "in-process"
echo
table "${results}/isolated.json" "in-process unsupervised"
echo
hyperfine -N --warmup 3 --runs 30 --export-json "${results}/list.json" \
  -n "gtest 10000 --gtest_list_tests" "${bin}/gtest_cases_10000 --gtest_list_tests" \
  -n "harness 10000 --list" "${bin}/harness_cases_10000 --list" >/dev/null
table "${results}/list.json"
echo
hyperfine -N --warmup 2 --runs 15 --export-json "${results}/scale.json" \
  -n "harness 1000" "${bin}/harness_cases_1000" \
  -n "harness 10000" "${bin}/harness_cases_10000" \
  -n "harness 100000" "${bin}/harness_cases_100000" \
  -n "gtest 1000" "${bin}/gtest_cases_1000" \
  -n "gtest 10000" "${bin}/gtest_cases_10000" \
  -n "harness 1000 --list" "${bin}/harness_cases_1000 --list" \
  -n "harness 10000 --list" "${bin}/harness_cases_10000 --list" \
  -n "harness 100000 --list" "${bin}/harness_cases_100000 --list" >/dev/null
table "${results}/scale.json" "harness 1000"
echo
echo "Instructions (whole process, all threads):"
for command in "gtest_cases_10000" "harness_cases_10000" "inline_cases_10000" \
               "gtest_cases_10000 --gtest_list_tests" "harness_cases_10000 --list"; do
  # shellcheck disable=SC2086
  echo "- ${command}: $(instructions ${bin}/${command})"
done

echo
echo "## 3. Capture memory"
size=$((256 << 20))
# In turns against the floor (cat, then a first touch in huge pages), as
# the first touch of fresh memory on a virtual machine moves with what
# the host did with it last.
python3 "${root}/bench/alternate.py" 20 \
  "floor=${root}/bench/capture_floor.sh ${bin} ${size}" \
  "capture=${bin}/capture_memory ${bin}/emit_bytes ${size} ${size}"
echo
hyperfine -N --warmup 1 --runs 10 --export-json "${results}/capture.json" \
  -n "capture 2 x 256 MiB" "${bin}/capture_memory ${bin}/emit_bytes ${size} ${size}" \
  -n "cat to /dev/null" "sh -c '${bin}/emit_bytes ${size} ${size} 2>&1 | cat >/dev/null'" \
  -n "touch 512 MiB" "${bin}/touch_memory $((2 * size))" \
  -n "touch 512 MiB huge" "${bin}/touch_memory $((2 * size)) huge" >/dev/null
table "${results}/capture.json" "cat to /dev/null"
echo
echo "| Bytes per stream | Captured | Peak growth | Ratio |"
echo "|---:|---:|---:|---:|"
for per_stream in $((1 << 20)) $(((1 << 20) + 1)) $((17 << 20)) \
                  $(((24 << 20) + 1)) $((26 << 20)) $((64 << 20)) \
                  $(((128 << 20) + 4096)) $((129 << 20)) $((256 << 20)); do
  line="$("${bin}/capture_memory" "${bin}/emit_bytes" "${per_stream}" "${per_stream}")"
  python3 - "${per_stream}" "${line}" <<'PY'
import sys
fields = dict(part.split("=") for part in sys.argv[2].split())
growth = int(fields["peak_after"]) - int(fields["peak_before"])
print(f"| {int(sys.argv[1]):,} | {int(fields['captured']):,} | {growth:,} | "
      f"{fields['ratio']} |")
PY
done

echo
echo "## 4. yeb hook-idle"
"${root}/bench/yeb/run_hook_idle_bench.sh" "${bin}" "${results}/hook_idle"
echo
echo "JSON exports: ${results}"
