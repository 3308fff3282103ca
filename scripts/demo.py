#!/usr/bin/env python3
"""Shows what a player sees, in DOSBox: the main route first (opentrack's
poses through zavilink and DOSBox's serial line to ZAVISER and ZAVIFENN),
then each program with the original tracker (the stand-in driver playing
a trace), the stand-in game in place of the real one; the developers'
checks in one short block at the end.

usage: demo.py BUILD_DIR [DOSBOX]

It runs in DOSBOX, the path of DOSBox 0.74 or of DOSBox Staging (make demo
DOSBOX=PATH), else in dosbox-staging when that is on PATH, else in
DOSBox 0.74 (dosbox).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402
import profiles  # noqa: E402

TRACE = os.path.join(ROOT, "examples", "nod.trc")


def show(title, text):
    print("---- %s " % title + "-" * max(0, 60 - len(title)))
    print(text.rstrip("\n"))


def rows_text(csv, every=1):
    """The game's rows, every one or every n-th, the heading first."""
    lines = csv.splitlines()
    return "\n".join(lines[:1] + lines[1::every])


def block_summary(block):
    ident, intnum = struct.unpack_from("<HH", block, 0)
    single = [block[32 + 2 * slot] for slot in range(9)]
    return "block %04Xh, interrupt %02Xh, slots 0..8 %s" % (ident, intnum, single)


def demo(build, program, profile, game, ini_name, details):
    """The original tracker's route, with the stand-in driver playing a
    recorded nod: what the player sees; the checks go to details."""
    dos = os.path.join(build, "dos")
    with open(TRACE) as f:
        polls = sum(1 for line in f if line.strip() and not line.lstrip().startswith("#"))
    with open(os.path.join(ROOT, ini_name.lower()), "rb") as f:
        ini = f.read() + b"args = /N:%d\r\n" % polls
    files = {program: os.path.join(dos, program),
             "TRACKSIM.COM": os.path.join(dos, "TRACKSIM.COM"),
             "KEYFEED.COM": os.path.join(dos, "KEYFEED.COM"),
             game: os.path.join(dos, "GAMESIM.COM"),
             "DEMO.TRC": TRACE, ini_name: ini}
    batch = ["TRACKSIM /ID:60 /TRACE:DEMO.TRC > DRIVER.TXT",
             "KEYFEED ENTER",
             "%s > CONSOLE.TXT" % program]
    print("\n==== %s with the original tracker (profile %s) ====" % (program[:-4], profile))
    print("(TRACKSIM stands in for ZAVI.COM, playing a recorded nod; GAMESIM stands in for %s;\n"
          " the key press at the prompt is typed for you)" % game.lower())
    print("C:\\> TRACKSIM /ID:60 /TRACE:DEMO.TRC\nC:\\> %s" % program[:-4])
    out = dosrun.run(files, batch, timeout=60)
    show("the screen", dosrun.text(out.get("CONSOLE.TXT", b"(nothing)")))
    csv = dosrun.text(out.get("GAME.CSV", b""))
    show("what the game received, one input request a line", rows_text(csv))
    registers = dosrun.text(out.get("GAME.REG", b"")).split()
    same = bool(csv)
    tune = os.path.join(build, "tools", "zavitune", "zavitune")
    replayed = "no replay tool"
    if os.path.exists(tune):
        with tempfile.NamedTemporaryFile(suffix=".ini") as f:
            f.write(ini)
            f.flush()
            replay = subprocess.run([tune, "--profile", profile, "--ini", f.name, TRACE],
                                    capture_output=True, text=True, stdin=subprocess.DEVNULL)
        same = replay.returncode == 0 and replay.stdout == csv
        replayed = "replay tool identical" if same else "replay tool DIFFERENT"
    details.append("%s: %s; tail [%s]; registers %s; %s" % (
        program[:-4], block_summary(out["GAME.BLK"]) if "GAME.BLK" in out else "no block",
        dosrun.text(out.get("GAME.TXT", b"")).split("\n")[0].strip("[]"),
        "unchanged" if registers[-1:] == ["ok"] else "CHANGED", replayed))
    return same


def demo_link(build, details):
    """The main route: a scripted head motion in opentrack's UDP format goes
    through zavilink and DOSBox's serial line to ZAVISER, and ZAVIFENN hands
    it to the stand-in game; the player's view of it."""
    import time
    import posefeed
    dos = os.path.join(build, "dos")
    facing = (5.0, 2.0, 0.0)     # the pose faced at the zero request
    files = {name: os.path.join(dos, name) for name in
             ("ZAVISER.COM", "ZAVIFENN.COM", "GAMESIM.COM", "KEYFEED.COM")}
    with open(os.path.join(ROOT, "zavifenn.ini"), "rb") as f:
        files["ZAVIFENN.INI"] = f.read()
    batch = ["ZAVISER > DRIVER.TXT",
             "ZAVISER /WAIT >> DRIVER.TXT",
             "ECHO go> GO.TXT",
             "KEYFEED ENTER",
             "ZAVIFENN -launch GAMESIM.COM /N:40 /T:2 > CONSOLE.TXT",
             "ZAVISER /S > STATE.TXT",
             "ZAVISER /U > NUL"]
    print("\n==== Playing in DOSBox with opentrack ====")
    print("(a sender in opentrack's format stands in for opentrack: 250 poses a second, a turn to\n"
          " the right by 40 degrees and back, then a nod down by 20 degrees and back up;\n"
          " GAMESIM stands in for fenn.exe; the key press at the prompt is typed for you)")
    port = dosrun.free_port()
    began = []

    def pose():
        moving = time.monotonic() - began[0] if began else 0.0
        return tuple(f + m for f, m in zip(facing, posefeed.turn_and_nod(moving)))

    with dosrun.start(files, batch, timeout=60, serial2=dosrun.nullmodem(port)) as session:
        with posefeed.Zavilink(posefeed.zavilink_program(build), port) as link:
            print("on the PC:  zavilink    (DOSBox's line: serial2=nullmodem port:%d transparent:1)" % port)
            print("in DOSBox:  C:\\> ZAVISER\n            C:\\> ZAVISER /WAIT\n"
                  "            C:\\> ZAVIFENN -launch GAMESIM.COM /N:40 /T:2")
            sender = posefeed.Sender(link.port, pose)
            sender.start()
            try:
                if dosrun.wait_for_file(session, "GO.TXT", 30):
                    time.sleep(0.5)   # the user faces the screen, presses a key: zero
                    began.append(time.monotonic())
                out = session.wait()
            finally:
                sender.stop()
            _, said = link.stop()
    show("DOSBox's screen", dosrun.text(out.get("DRIVER.TXT", b"")) +
         dosrun.text(out.get("CONSOLE.TXT", b"(nothing)")))
    status = [line for line in said.replace("\r", "\n").splitlines() if line.startswith("in ")]
    show("zavilink's status line, last seen", status[-1] if status else "(none)")
    csv = dosrun.text(out.get("GAME.CSV", b""))
    show("what the game received, every other request (axis 0: the turn, axis 1: the nod)",
         rows_text(csv, 2))
    polls = [[int(v) for v in line.split(",")] for line in csv.splitlines()[1:]]
    turned = any(p[1] > 0 for p in polls) and any(p[1] < 0 for p in polls)
    nodded = any(p[2] < 0 for p in polls) and any(p[2] > 0 for p in polls)
    print("the game saw the turn: %s, and the nod: %s" % ("yes" if turned else "NO",
                                                          "yes" if nodded else "NO"))
    state = dosrun.text(out.get("STATE.TXT", b"")).splitlines()
    details.append("ZAVISER /S after the game: " + "; ".join(
        line for line in state if line.startswith(("Frames", "Line", "Head data"))))
    details.append(said.strip().splitlines()[-1] if said.strip() else "zavilink said nothing")
    return turned and nodded


def choose_dosbox(given):
    """The DOSBox the demo runs in (see the usage); says which."""
    emulator = given or shutil.which("dosbox-staging") or dosrun.DOSBOX
    said = dosrun.use(emulator)
    if said is None:
        raise SystemExit("demo: %s does not run as a DOSBox (DOSBOX=PATH names DOSBox 0.74 or "
                         "DOSBox Staging)" % emulator)
    print("DOSBox: %s (%s)" % (said, emulator))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    choose_dosbox(sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None)
    details = []
    ok = demo_link(build, details)
    for row in profiles.rows():
        ok = demo(build, row.com, row.name, row.application.upper(), row.ini, details) and ok
    show("for developers", "\n".join(details))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
