#!/usr/bin/env python3
"""Figures for both programs: .COM size, conventional memory kept while the
game runs, and the cost of one request in the emulator.

usage: bench.py BUILD_DIR [TICKS] [HOST_FIGURES]

Memory kept: the stand-in game's largest free block when started directly
through COMSPEC /C, minus the same when started by the bridge, in one
emulator run. Cost per request: requests answered during TICKS timer ticks
(18.2 a second) through the bridge's handler, against the two driver calls
every request makes, made directly by the stand-in game (the floor), and a
handler that only returns, side by side in the same run. HOST_FIGURES is the output of
scripts/bench-translate.sh, whose per-profile figures (time and
instructions per poll of the translation on the host) join the table.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402
import profiles  # noqa: E402

PROGRAMS = [(row.com, row.ini, row.name) for row in profiles.rows()]
SIZE_GOAL, MEMORY_GOAL = 12 * 1024, 5 * 1024
SLOW_386 = ["core=normal", "cputype=386_slow", "cycles=fixed 3000"]
FRAME_HZ = 70     # a game's frames a second on a period machine


def fields(text):
    result = {}
    for line in dosrun.text(text).splitlines():
        if line.startswith("free="):
            result["free"] = int(line[5:])
        if line.startswith("bench "):
            for item in line.split()[1:]:
                key, _, value = item.partition("=")
                result[key] = int(value)
    return result


def measure(build, program, ini_name, ticks, cpu=None):
    dos = os.path.join(build, "dos")
    files = {program: os.path.join(dos, program),
             "TRACKSIM.COM": os.path.join(dos, "TRACKSIM.COM"),
             "KEYFEED.COM": os.path.join(dos, "KEYFEED.COM"),
             "GAMESIM.COM": os.path.join(dos, "GAMESIM.COM"),
             "T.TRC": b"100 20 3000 2500 1500 3\r\n",
             ini_name: b"application = gamesim.com\r\nargs = /N:1 /BENCH:%d\r\n" % ticks}
    batch = ["TRACKSIM /ID:60 /TRACE:T.TRC > NUL",
             "Z:\\COMMAND.COM /C GAMESIM.COM /FREE /OUT:DIRECT",
             "KEYFEED ENTER",
             "%s > NUL" % program]
    out = dosrun.run(files, batch, timeout=60 + 2 * ticks, cpu=cpu)
    direct, served = fields(out.get("DIRECT.TXT", b"")), fields(out.get("GAME.TXT", b""))
    if "free" not in direct or "free" not in served or "bridge" not in served:
        raise SystemExit("bench: the emulator run of %s gave no figures" % program)
    return {"size": os.path.getsize(os.path.join(dos, program)),
            "kept": (direct["free"] - served["free"]) * 16,
            "bridge": served["bridge"] * 18.2065 / ticks,
            "pairs": served.get("pairs", 0) * 18.2065 / ticks,
            "idle": served.get("idle", 0) * 18.2065 / ticks,
            "null": served["null"] * 18.2065 / ticks}


def host_figures(path):
    """{profile: (ns per poll, instructions per poll)} from bench-translate.sh."""
    figures = {}
    if not path or not os.path.exists(path):
        return figures
    with open(path) as f:
        text = f.read()
    for profile in "AB":
        ns = re.search(r"Profile%s: ([0-9.]+) ns per poll" % profile, text)
        ins = re.search(r"profile %s: ([0-9.]+) instructions per poll" % profile, text)
        figures[profile] = (ns.group(1) if ns else "-", ins.group(1) if ins else "-")
    return figures


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    ticks = int(sys.argv[2]) if len(sys.argv) > 2 else 36
    host = host_figures(sys.argv[3] if len(sys.argv) > 3 else None)
    rows = [(program, profile, measure(build, program, ini, ticks))
            for program, ini, profile in PROGRAMS]
    print("%-13s %10s %15s %11s %13s %8s %11s %6s %12s %12s" % (
        "program", ".COM bytes", "kept (bytes)", "requests/s", "driver pairs/s", "vs pair",
        "null int/s", "ratio", "host ns/poll", "host instr/poll"))
    ok = {"size": True, "kept": True, "instr": True}
    for program, profile, m in rows:
        ratio = m["null"] / m["bridge"] if m["bridge"] else float("inf")
        pair = m["pairs"] / m["bridge"] if m["bridge"] and m["pairs"] else float("inf")
        ns, ins = host.get(profile, ("-", "-"))
        print("%-13s %10d %15d %11.0f %13.0f %7.2fx %11.0f %5.1fx %12s %12s" % (
            program, m["size"], m["kept"], m["bridge"], m["pairs"], pair, m["null"], ratio, ns, ins))
        ok["size"] = ok["size"] and m["size"] <= SIZE_GOAL
        ok["kept"] = ok["kept"] and m["kept"] <= MEMORY_GOAL
        ok["instr"] = ok["instr"] and (ins == "-" or float(ins) < 150)
    for program, profile, m in rows:
        if m["bridge"] and m["pairs"] and m["idle"]:
            total, calls, entry = 1e6 / m["bridge"], 1e6 / m["pairs"], 1e6 / m["idle"]
            print("%s: a request takes %.2f us: the two driver calls %.2f, the handler's "
                  "entry and exit %.2f, the translation and the calls' register traffic %.2f" % (
                      program, total, calls, entry, total - calls - entry))
    met = {key: "met" if value else "NOT MET" for key, value in ok.items()}
    print("goals: .COM at most %d bytes: %s; memory kept at most %d bytes: %s; under 150 "
          "instructions per poll: %s (vs pair, a request against its two driver calls, is a figure "
          "without a goal: most of a request is the translation itself)" % (
              SIZE_GOAL, met["size"], MEMORY_GOAL, met["kept"], met["instr"]))
    print("(emulator rates depend on DOSBox's cycles=max and this machine; the ratio is "
          "the figure to compare)")
    # What a request costs a period machine: the same loop on an emulated
    # slow 386, against the time of one frame of a game at 70 frames a
    # second.
    for program, ini, profile in PROGRAMS:
        m = measure(build, program, ini, ticks, cpu=SLOW_386)
        if m["bridge"]:
            print("%s on an emulated slow 386 (386_slow, cycles=fixed 3000): %.0f requests/s, one "
                  "takes %.0f us, %.2f%% of a %d Hz frame" % (
                      program, m["bridge"], 1e6 / m["bridge"], 100.0 * FRAME_HZ / m["bridge"], FRAME_HZ))
    return 0


if __name__ == "__main__":
    sys.exit(main())
