#!/usr/bin/env python3
"""Figures for both programs: .COM size, conventional memory kept while the
game runs, and the cost of one request in the emulator.

usage: bench.py BUILD_DIR [TICKS]

Memory kept: the stand-in game's largest free block when started directly
through COMSPEC /C, minus the same when started by the bridge, in one
emulator run. Cost per request: requests answered during TICKS timer ticks
(18.2 a second) through the bridge's handler, against a handler that only
returns, side by side in the same run.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402

PROGRAMS = [("ZAVIFENN.COM", "ZAVIFENN.INI"), ("HASKZAVI.COM", "HASKZAVI.INI")]
SIZE_GOAL, MEMORY_GOAL = 12 * 1024, 8 * 1024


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


def measure(build, program, ini_name, ticks):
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
    out = dosrun.run(files, batch, timeout=60 + 2 * ticks)
    direct, served = fields(out.get("DIRECT.TXT", b"")), fields(out.get("GAME.TXT", b""))
    if "free" not in direct or "free" not in served or "bridge" not in served:
        raise SystemExit("bench: the emulator run of %s gave no figures" % program)
    return {"size": os.path.getsize(os.path.join(dos, program)),
            "kept": (direct["free"] - served["free"]) * 16,
            "bridge": served["bridge"] * 18.2065 / ticks,
            "null": served["null"] * 18.2065 / ticks}


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    ticks = int(sys.argv[2]) if len(sys.argv) > 2 else 36
    rows = [(program, measure(build, program, ini, ticks)) for program, ini in PROGRAMS]
    print("%-13s %10s %16s %15s %15s %7s" % ("program", ".COM bytes", "kept under game",
                                            "requests/s", "null handler/s", "ratio"))
    ok = True
    for program, m in rows:
        ratio = m["null"] / m["bridge"] if m["bridge"] else float("inf")
        print("%-13s %10d %10d bytes %15.0f %15.0f %6.1fx" % (program, m["size"], m["kept"],
                                                               m["bridge"], m["null"], ratio))
        ok = ok and m["size"] <= SIZE_GOAL and m["kept"] <= MEMORY_GOAL
    print("goals: .COM at most %d bytes, memory kept at most %d bytes: %s"
          % (SIZE_GOAL, MEMORY_GOAL, "met" if ok else "NOT MET"))
    print("(emulator rates depend on DOSBox's cycles=max and this machine; the ratio is "
          "the figure to compare)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
