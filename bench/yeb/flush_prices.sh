#!/usr/bin/env bash
# What each flush of an announcing `yeb hook-idle` costs, and the whole run
# against its durable-write floor (yeb_enqueue_floor), on the disk that
# holds DIR. yeb and the floor run in turns, each from a removed spool and
# a just-written older sentinel, as in run_hook_idle_bench.sh; the flushes
# are timed in separate runs of yeb under strace -T (the time each call
# spent in the kernel), so the tracing does not slow the timed runs.
#
#   bench/yeb/flush_prices.sh [BIN_DIR] [RUNS] [DIR]
#
# BIN_DIR holds yeb, yeb_enqueue_floor and yeb_home (default:
# build-bench/bin); RUNS turns (default 60); DIR the folder the data homes
# go under (default: ${TMPDIR:-/tmp}, which must not be a memory-backed
# file system for the flushes to mean anything).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$(cd "${1:-${root}/build-bench/bin}" && pwd)"
runs="${2:-60}"
for program in yeb yeb_enqueue_floor yeb_home; do
  [[ -x "${bin}/${program}" ]] || {
    echo "missing ${bin}/${program}" >&2
    exit 1
  }
done
command -v strace >/dev/null || {
  echo "strace is needed" >&2
  exit 1
}
sandbox="$(mktemp -d -p "${3:-${TMPDIR:-/tmp}}")"
trap 'rm -rf -- "${sandbox}"' EXIT

"${bin}/yeb_home" lay "${sandbox}/announce" 1.10.9
mkdir -p "${sandbox}/floor/yebery/test-yeb"

python3 - "${bin}" "${sandbox}" "${runs}" <<'PY'
import os, re, statistics, subprocess, sys, time

bin_dir, sandbox, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
announce, floor = f"{sandbox}/announce", f"{sandbox}/floor"
payload = b'{"session_id":"test-session"}'
env = dict(os.environ, VOR_HOME=announce, CLAUDE_PLUGIN_ROOT=announce,
           HOME=announce, VOR_OVERRIDE_PKG_VERSION="1.10.10")
env.pop("YEB_ECHO_COMMUNE", None)


def prepare(home):
    spool = f"{home}/yebery/test-yeb/spool.db"
    if os.path.exists(spool):
        os.remove(spool)
    with open(f"{home}/last-seen-version.json", "w") as f:
        f.write('{"version":"1.10.9"}')


def timed(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


yeb = [f"{bin_dir}/yeb", "hook-idle"]
floor_command = [f"{bin_dir}/yeb_enqueue_floor",
                 f"{floor}/yebery/test-yeb/spool.db",
                 f"{floor}/last-seen-version.json"]
call = re.compile(r"^(fsync|fdatasync)\(\d+<([^>]*)>\) += 0 <([0-9.]+)>")
yeb_times, floor_times, ratios, flushes = [], [], [], {}
for turn in range(runs + 2):
    prepare(announce)
    spent = timed(yeb, input=payload, env=env)
    prepare(floor)
    floor_spent = timed(floor_command)
    prepare(announce)
    trace = f"{sandbox}/trace"
    timed(["strace", "-qq", "-T", "-y", "-e", "trace=fsync,fdatasync",
           "-o", trace] + yeb, input=payload, env=env)
    if turn < 2:  # the first turns warm the caches up
        continue
    yeb_times.append(spent)
    floor_times.append(floor_spent)
    ratios.append(spent / floor_spent)
    for position, line in enumerate(open(trace)):
        match = call.match(line)
        if not match:
            continue
        target = match.group(2).replace(announce, "<home>")
        target = re.sub(r"staged-[0-9a-f]+", "staged-*", target)
        flushes.setdefault((position, match.group(1), target), []).append(
            float(match.group(3)))

print("| # | Flush | Median [ms] | 90th percentile [ms] |")
print("|---:|:---|---:|---:|")
for (position, name, target), times in sorted(flushes.items()):
    times.sort()
    print(f"| {position + 1} | {name} {target} | "
          f"{statistics.median(times) * 1e3:.2f} | "
          f"{times[int(len(times) * 0.9)] * 1e3:.2f} |")
print()
print(f"{runs} turns: yeb announcing median "
      f"{statistics.median(yeb_times) * 1e3:.2f} ms, enqueue floor "
      f"{statistics.median(floor_times) * 1e3:.2f} ms, median of per-turn "
      f"ratios {statistics.median(ratios):.2f}")
PY
