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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    ok = demo(build, "ZAVIFENN.COM", "A", "FENN.EXE", "ZAVIFENN.INI")
    ok = demo(build, "HASKZAVI.COM", "B", "HASK.EXE", "HASKZAVI.INI") and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
