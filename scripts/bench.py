#!/usr/bin/env python3
"""Figures for both programs: .COM size, conventional memory kept while the
game runs, and the cost of one request in the emulator.

usage: bench.py BUILD_DIR [TICKS] [HOST_FIGURES]

Memory kept: the stand-in game's largest free block when started directly
through COMSPEC /C, minus the same when started by the bridge, in one
emulator run. Cost per request: requests answered during TICKS timer ticks
(18.2 a second) through the bridge's handler, against a handler that only
returns, side by side in the same run. HOST_FIGURES is the output of
scripts/bench-translate.sh, whose per-profile figures (time and
instructions per poll of the translation on the host) join the table.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402

PROGRAMS = [("ZAVIFENN.COM", "ZAVIFENN.INI", "A"), ("HASKZAVI.COM", "HASKZAVI.INI", "B")]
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


def measure_link(build, seconds=10, ticks=220):
    """The serial link: poses at 250/s for `seconds` from a sender in
    opentrack's format through zavilink and DOSBox's nullmodem line to
    ZAVISER /ECHO, read as fast as the bridge can while GAMESIM's
    benchmark loop runs (its first `ticks` ticks). zavilink measures, per
    frame, the time from its pose's arrival to the driver's echo of it."""
    import time
    import posefeed
    dos = os.path.join(build, "dos")
    files = {name: os.path.join(dos, name) for name in
             ("ZAVISER.COM", "ZAVIFENN.COM", "GAMESIM.COM", "KEYFEED.COM", "LINKCHK.COM")}
    files["ZAVIFENN.INI"] = b"application = gamesim.com\r\nargs = /N:1 /BENCH:%d\r\n" % ticks
    batch = ["LINKCHK STATE MEM.TXT", "ZAVISER /ECHO > LOAD.TXT", "LINKCHK STATE MEM.TXT",
             "ZAVISER /S > S0.TXT", "ECHO go> GO.TXT", "KEYFEED ENTER", "ZAVIFENN > NUL",
             "ZAVISER /S > S1.TXT", "ZAVISER /U > NUL"]
    port = dosrun.free_port()
    # txdelay:1: DOSBox sends what the guest wrote after 1 ms instead of
    # gathering it for longer, so the echo's way back adds little.
    with dosrun.start(files, batch, timeout=60 + 2 * ticks // 18,
                      serial2=dosrun.nullmodem(port) + " txdelay:1") as session:
        with posefeed.Zavilink(posefeed.zavilink_program(build), port, "--quiet") as link:
            sender = posefeed.Sender(link.port, lambda: posefeed.turn_and_nod(time.monotonic() % 2.5))
            if not dosrun.wait_for_file(session, "GO.TXT", 30):
                raise SystemExit("bench: ZAVISER did not start")
            sender.start()
            time.sleep(seconds)
            sender.stop()
            out = session.wait()
            _, said = link.stop()
    figures = posefeed.totals(said)
    counts = [re.search(r"Frames: (\d+) accepted, (\d+) rejected", dosrun.text(out.get(n, b"")))
              for n in ("S0.TXT", "S1.TXT")]
    resident = re.search(r"(\d+) bytes resident", dosrun.text(out.get("LOAD.TXT", b"")))
    free = [int(line.split("free=")[1].split()[0], 16) for line in dosrun.lines(out.get("MEM.TXT", b""))]
    if not figures or None in counts or not resident or len(free) != 2:
        raise SystemExit("bench: the serial link run gave no figures")
    accepted = int(counts[1].group(1)) - int(counts[0].group(1))
    rejected = int(counts[1].group(2)) - int(counts[0].group(2))
    return {"sent": sender.sent, "seconds": seconds, "poses": figures["poses"],
            "frames": figures["frames"], "accepted": accepted, "rejected": rejected,
            "lost": figures["frames"] - accepted, "served": figures.get("served", 0),
            "p50": figures.get("p50"), "p99": figures.get("p99"),
            "resident": int(resident.group(1)), "kept": (free[0] - free[1]) * 16}


def print_link(m):
    print()
    print("serial link (opentrack format -> zavilink -> DOSBox nullmodem -> ZAVISER):")
    print("  %d poses in %d s sent, %d reached zavilink, %d frames out, %d accepted by ZAVISER, "
          "%d rejected: %d frames lost (goal 0)" % (m["sent"], m["seconds"], m["poses"], m["frames"],
                                                    m["accepted"], m["rejected"], m["lost"]))
    if m["p50"] is None:
        print("  latency: no frame was echoed")
    else:
        print("  pose into zavilink -> served to the bridge -> echo back, over %d frames: p50 %.2f ms, "
              "p99 %.2f ms (goal p99 under 10 ms above DOSBox's 1 ms polling; the echo's way back, "
              "18 bytes at 115200 baud plus DOSBox's polling and txdelay:1, adds about 3 ms)"
              % (m["served"], m["p50"], m["p99"]))
    print("  ZAVISER resident: %d bytes by its own count, %d bytes less free memory after loading "
          "(goal at most 1536)" % (m["resident"], m["kept"]))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    ticks = int(sys.argv[2]) if len(sys.argv) > 2 else 36
    host = host_figures(sys.argv[3] if len(sys.argv) > 3 else None)
    rows = [(program, profile, measure(build, program, ini, ticks))
            for program, ini, profile in PROGRAMS]
    print("%-13s %10s %15s %11s %11s %6s %12s %12s" % (
        "program", ".COM bytes", "kept (bytes)", "requests/s", "null int/s", "ratio",
        "host ns/poll", "host instr/poll"))
    ok = True
    for program, profile, m in rows:
        ratio = m["null"] / m["bridge"] if m["bridge"] else float("inf")
        ns, ins = host.get(profile, ("-", "-"))
        print("%-13s %10d %15d %11.0f %11.0f %5.1fx %12s %12s" % (
            program, m["size"], m["kept"], m["bridge"], m["null"], ratio, ns, ins))
        ok = ok and m["size"] <= SIZE_GOAL and m["kept"] <= MEMORY_GOAL
        ok = ok and (ins == "-" or float(ins) < 150)
    print("goals: .COM at most %d bytes, memory kept at most %d bytes, under 150 "
          "instructions per poll: %s" % (SIZE_GOAL, MEMORY_GOAL, "met" if ok else "NOT MET"))
    print("(emulator rates depend on DOSBox's cycles=max and this machine; the ratio is "
          "the figure to compare)")
    print_link(measure_link(build))
    return 0


if __name__ == "__main__":
    sys.exit(main())
