#!/usr/bin/env python3
"""Figures for the replay tool on long traces: 1,000,000 and 4,000,000
polls replayed with --csv and --svg, each run's time, its peak memory
(largest resident set) and the size of the chart, against their goals.
The same peak at both lengths shows that memory does not grow with the
trace.

usage: bench-zavitune.py BUILD_DIR
"""
import os
import random
import subprocess
import sys
import tempfile
import time

RUNS = (1000000, 4000000)
# Time per million polls; memory and the chart's size whatever the length.
TIME_GOAL, MEMORY_GOAL, SVG_GOAL = 3.0, 200 * 1024 * 1024, 2 * 1024 * 1024


def write_trace(path, polls):
    # Readings that wander and jump, buttons that change now and then.
    r = random.Random(13)
    values = [0] * 5
    buttons = 0
    with open(path, "w") as f:
        f.write("# %d polls: yaw pitch roll puckpitch puckroll buttons\n" % polls)
        lines = []
        for _ in range(polls):
            for k in range(5):
                values[k] = max(-32768, min(32767, values[k] + r.randint(-300, 300)))
                if r.random() < 0.0005:
                    values[k] = r.randint(-32768, 32767)
            if r.random() < 0.01:
                buttons = r.randint(0, 7)
            lines.append("%d %d %d %d %d %d\n" % (*values, buttons))
            if len(lines) == 100000:
                f.writelines(lines)
                lines = []
        f.writelines(lines)


def run(tool, args):
    """The tool's exit status, seconds, peak memory in bytes and standard
    error. GNU time starts it and reports its largest resident set: a
    child started from this script would begin with the script's own
    memory, which would count as the tool's."""
    with tempfile.TemporaryDirectory() as scratch:
        usage, err = os.path.join(scratch, "usage"), os.path.join(scratch, "err")
        start = time.monotonic()
        with open(err, "w") as e:
            status = subprocess.run(["/usr/bin/time", "-o", usage, "-f", "%M", tool] + args,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=e).returncode
        seconds = time.monotonic() - start
        with open(usage) as u, open(err) as e:
            return status, seconds, int(u.read().split()[-1]) * 1024, e.read()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    tool = os.path.join(build, "tools", "zavitune", "zavitune")
    work = os.path.join(build, "bench")
    os.makedirs(work, exist_ok=True)
    trace, csv, svg = (os.path.join(work, "long." + e) for e in ("trc", "csv", "svg"))
    print("%-32s %9s %16s %14s" % ("run", "seconds", "peak memory (MB)", "SVG (bytes)"))
    ok = True
    try:
        for polls in RUNS:
            write_trace(trace, polls)
            status, seconds, memory, err = run(tool, ["--profile", "A", "--csv", csv, "--svg", svg, trace])
            if status != 0:
                raise SystemExit("bench: zavitune failed: %s" % err.strip())
            size = os.path.getsize(svg)
            print("%-32s %9.2f %16.1f %14d" % ("zavitune, %d polls" % polls, seconds, memory / 1048576.0, size))
            ok = ok and seconds < TIME_GOAL * polls / 1e6 and memory < MEMORY_GOAL and size < SVG_GOAL
    finally:
        for path in (trace, csv):
            if os.path.exists(path):
                os.unlink(path)
    print("goals: under %.0f s a million polls, under %d MB, an SVG under %d MB: %s" % (
        TIME_GOAL, MEMORY_GOAL // 1048576, SVG_GOAL // 1048576, "met" if ok else "NOT MET"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
