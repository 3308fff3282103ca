#!/usr/bin/env python3
"""Shows one whole run of each program in DOSBox, with the stand-in tracker
driver playing a trace and the stand-in game in place of the real one.

usage: demo.py BUILD_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402

TRACE = os.path.join(ROOT, "examples", "nod.trc")


def show(title, text):
    print("---- %s " % title + "-" * max(0, 60 - len(title)))
    print(text.rstrip("\n"))


def block_summary(block):
    ident, intnum = struct.unpack_from("<HH", block, 0)
    single = [block[32 + 2 * slot] for slot in range(9)]
    analog = list(block[96:102])
    digital = list(block[104 + 6:104 + 8])
    return ("signature %04Xh, interrupt %02Xh\n"
            "single-press codes of slots 0..8: %s\n"
            "analog axis map: %s, puck pitch directions: %s"
            % (ident, intnum, single, analog, digital))


def demo(build, program, profile, game, ini_name):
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
    print("\n==== %s serving %s (profile %s) in DOSBox ====" % (program, game.lower(), profile))
    print("C:\\> " + "\nC:\\> ".join(batch))
    out = dosrun.run(files, batch, timeout=60)
    show("what the user sees", dosrun.text(out.get("CONSOLE.TXT", b"(nothing)")))
    show("the game's command tail", dosrun.text(out.get("GAME.TXT", b"")).split("\n")[0])
    if "GAME.BLK" in out:
        show("the control block as the game first saw it", block_summary(out["GAME.BLK"]))
    csv = dosrun.text(out.get("GAME.CSV", b""))
    show("what the game received, one request per line", csv)
    registers = dosrun.text(out.get("GAME.REG", b"")).split()
    print("every register and flag handed back unchanged around each interrupt: %s"
          % ("yes" if registers[-1:] == ["ok"] else "NO"))
    tune = os.path.join(build, "tools", "zavitune", "zavitune")
    if os.path.exists(tune):
        with tempfile.NamedTemporaryFile(suffix=".ini") as f:
            f.write(ini)
            f.flush()
            replay = subprocess.run([tune, "--profile", profile, "--ini", f.name, TRACE],
                                    capture_output=True, text=True, stdin=subprocess.DEVNULL)
        same = replay.returncode == 0 and replay.stdout == csv
        print("replay tool on the same INI file and trace: %s"
              % ("identical" if same else "DIFFERENT"))
        return same
    return bool(csv)


def demo_link(build):
    """The second act: a scripted head motion in opentrack's UDP format goes
    through zavilink and DOSBox's serial line to ZAVISER, and ZAVIFENN hands
    it to the stand-in game."""
    import time
    import posefeed
    dos = os.path.join(build, "dos")
    facing = (5.0, 2.0, 0.0)     # the pose faced at the zero request
    units = " ".join("%04X" % (posefeed.units(d) & 0xFFFF) for d in facing)
    files = {name: os.path.join(dos, name) for name in
             ("ZAVISER.COM", "ZAVIFENN.COM", "GAMESIM.COM", "KEYFEED.COM", "LINKCHK.COM")}
    with open(os.path.join(ROOT, "zavifenn.ini"), "rb") as f:
        files["ZAVIFENN.INI"] = f.read()
    batch = ["ZAVISER > DRIVER.TXT",
             "LINKCHK WAIT 200 6A70 0301 %s > NUL" % units,
             "ECHO go> GO.TXT",
             "KEYFEED ENTER",
             "ZAVIFENN -launch GAMESIM.COM /N:40 /T:2 > CONSOLE.TXT",
             "ZAVISER /S > STATE.TXT",
             "ZAVISER /U > NUL"]
    print("\n==== opentrack's poses through zavilink and DOSBox's serial line ====")
    port = dosrun.free_port()
    began = []

    def pose():
        moving = time.monotonic() - began[0] if began else 0.0
        return tuple(f + m for f, m in zip(facing, posefeed.turn_and_nod(moving)))

    with dosrun.start(files, batch, timeout=60, serial2=dosrun.nullmodem(port)) as session:
        with posefeed.Zavilink(posefeed.zavilink_program(build), port) as link:
            print("host$ zavilink --listen 127.0.0.1:%d --dosbox 127.0.0.1:%d" % (link.port, port))
            print("host$ (a sender in opentrack's format: 250 poses/s, a turn to the right by 40 "
                  "degrees and back, then a nod down by 20 degrees and back up)")
            print("C:\\> " + "\nC:\\> ".join(batch))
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
    show("what DOSBox shows", dosrun.text(out.get("DRIVER.TXT", b"")) +
         dosrun.text(out.get("CONSOLE.TXT", b"(nothing)")))
    status = [line for line in said.replace("\r", "\n").splitlines() if line.startswith("in ")]
    show("zavilink's status line, last seen", status[-1] if status else "(none)")
    csv = dosrun.text(out.get("GAME.CSV", b""))
    show("what the game received, one request every 2 timer ticks", csv)
    show("ZAVISER /S after the game", dosrun.text(out.get("STATE.TXT", b"")))
    print(said.strip().splitlines()[-1] if said.strip() else "zavilink said nothing")
    polls = [[int(v) for v in line.split(",")] for line in csv.splitlines()[1:]]
    turned = any(p[1] > 0 for p in polls) and any(p[1] < 0 for p in polls)
    nodded = any(p[2] < 0 for p in polls) and any(p[2] > 0 for p in polls)
    print("the game saw the turn: %s, and the nod: %s" % ("yes" if turned else "NO",
                                                          "yes" if nodded else "NO"))
    return turned and nodded


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    ok = demo(build, "ZAVIFENN.COM", "A", "FENN.EXE", "ZAVIFENN.INI")
    ok = demo(build, "HASKZAVI.COM", "B", "HASK.EXE", "HASKZAVI.INI") and ok
    ok = demo_link(build) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
