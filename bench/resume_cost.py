#!/usr/bin/env python3
"""What a supervised run pays when cases end its runner, in runner starts.

Times, in turns, the process-ending demo with one passing case unsupervised
(VOR_TEST_SUPERVISOR=0) and supervised, whose difference is the price of one
runner start, and supervised with three cases after it that end their runner
(std::abort, std::exit, SIGKILL), each followed by a fresh runner. Prints
the medians and the price of the three ends in runner starts; the goal is
one runner start per end (the end itself, a signal and its handler, is
counted in). Wall time: run it on idle cores (taskset).

    taskset -c 13-14 python3 bench/resume_cost.py build/bin [TURNS]
"""

import os
import statistics
import subprocess
import sys
import time

demo = os.path.join(sys.argv[1], "harness_process_ending_demo")
turns = int(sys.argv[2]) if len(sys.argv) > 2 else 40
base_env = {k: v for k, v in os.environ.items() if not k.startswith("VOR_")}
one_case = ["--test-threads", "1", "--exact", "passes_quickly"]
commands = {
    "unsupervised": (one_case, {"VOR_TEST_SUPERVISOR": "0"}),
    "supervised": (one_case, {}),
    "three ends": (one_case + ["calls_abort", "calls_exit", "kills_itself"], {}),
}


def timed(args, extra):
    env = dict(base_env)
    env.update(extra)
    started = time.perf_counter()
    subprocess.run([demo] + args, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - started


times = {name: [] for name in commands}
for name, (args, extra) in commands.items():
    timed(args, extra)
for _ in range(turns):
    for name, (args, extra) in commands.items():
        times[name].append(timed(args, extra))
median = {name: statistics.median(values) for name, values in times.items()}
start = median["supervised"] - median["unsupervised"]
ends = median["three ends"] - median["supervised"]
for name, value in median.items():
    print(f"{name:>13}: {value * 1e3:.2f} ms")
print(f"one runner start: {start * 1e3:.2f} ms; three ends: "
      f"{ends * 1e3:.2f} ms = {ends / start / 3:.2f} runner starts per end")
