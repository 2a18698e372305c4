#!/usr/bin/env python3
"""Times two or more commands in turns (A B A B ...), so that a load that
drifts over the run weighs on each alike, and prints the median of each and
the median of the per-turn ratios to the first command.

  bench/alternate.py RUNS NAME=COMMAND NAME=COMMAND ...

Each COMMAND is split at spaces and run without a shell, its output sent to
/dev/null; it must exit 0.
"""
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    commands = [arg.split("=", 1) for arg in sys.argv[2:]]
    times = {name: [] for name, _ in commands}
    for turn in range(runs + 2):
        for name, command in commands:
            start = time.perf_counter()
            subprocess.run(command.split(), check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if turn >= 2:  # the first two turns warm the caches up
                times[name].append(elapsed)
    base_name = commands[0][0]
    base = times[base_name]
    print(f"| Command | Median [ms] | Median of per-turn ratios to {base_name}"
          " | Ratio range (10th to 90th percentile) |")
    print("|:---|---:|---:|---:|")
    for name, _ in commands:
        ratios = sorted(t / b for t, b in zip(times[name], base))
        low = ratios[len(ratios) // 10]
        high = ratios[(len(ratios) * 9) // 10 - 1]
        print(f"| {name} | {statistics.median(times[name]) * 1e3:.1f} | "
              f"{statistics.median(ratios):.2f} | {low:.2f} to {high:.2f} |")


if __name__ == "__main__":
    main()
