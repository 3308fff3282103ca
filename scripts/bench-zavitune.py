#!/usr/bin/env python3
"""Figures for the replay tool on a long trace: 1,000,000 polls replayed
with --csv and --svg, its time, its peak memory (largest resident set)
and the size of the chart, against their goals.

usage: bench-zavitune.py BUILD_DIR
"""
import os
import random
import resource
import subprocess
import sys
import time

POLLS = 1000000
TIME_GOAL, MEMORY_GOAL, SVG_GOAL = 3.0, 200 * 1024 * 1024, 2 * 1024 * 1024


def write_trace(path):
    # Readings that wander and jump, buttons that change now and then.
    r = random.Random(13)
    lines = ["# %d polls: yaw pitch roll puckpitch puckroll buttons\n" % POLLS]
    values = [0] * 5
    buttons = 0
    for _ in range(POLLS):
        for k in range(5):
            values[k] = max(-32768, min(32767, values[k] + r.randint(-300, 300)))
            if r.random() < 0.0005:
                values[k] = r.randint(-32768, 32767)
        if r.random() < 0.01:
            buttons = r.randint(0, 7)
        lines.append("%d %d %d %d %d %d\n" % (*values, buttons))
    with open(path, "w") as f:
        f.writelines(lines)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    tool = os.path.join(build, "tools", "zavitune", "zavitune")
    work = os.path.join(build, "bench")
    os.makedirs(work, exist_ok=True)
    trace, csv, svg = (os.path.join(work, "long." + e) for e in ("trc", "csv", "svg"))
    write_trace(trace)
    start = time.monotonic()
    result = subprocess.run([tool, "--profile", "A", "--csv", csv, "--svg", svg, trace],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        raise SystemExit("bench: zavitune failed: %s" % result.stderr.strip())
    # The only child this script has waited for is the tool.
    memory = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    size = os.path.getsize(svg)
    print("%-32s %9s %16s %14s" % ("run", "seconds", "peak memory (MB)", "SVG (bytes)"))
    print("%-32s %9.2f %16.1f %14d" % ("zavitune, %d polls" % POLLS, seconds, memory / 1048576.0, size))
    ok = seconds < TIME_GOAL and memory < MEMORY_GOAL and size < SVG_GOAL
    print("goals: under %.0f s, under %d MB, an SVG under %d MB: %s" % (
        TIME_GOAL, MEMORY_GOAL // 1048576, SVG_GOAL // 1048576, "met" if ok else "NOT MET"))
    for path in (trace, csv):
        os.unlink(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
