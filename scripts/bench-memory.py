#!/usr/bin/env python3
"""What the game gets under the bridge, per DOS: the stand-in game's largest
free block of conventional memory when started on its own from the batch,
and when ZAVIFENN starts it (through COMSPEC /C, as it starts the game), on
DOSBox 0.74, DOSBox Staging, DOSBox-X and FreeDOS in qemu. The difference
is the bridge's resident half and the interpreter that COMSPEC /C loads
below the game.

usage: bench-memory.py BUILD_DIR
"""
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DOSES = [("dosbox", "DOSBox 0.74"), ("staging", "DOSBox Staging 0.82.2"), ("dosboxx", "DOSBox-X"),
         ("freedos", "FreeDOS 2040, FreeCOM 0.82pl3")]


def measure():
    """One run on the DOS of ZAVI_DOS_BACKEND; prints 'alone served'."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
    import dosrun
    files = dosrun.programs("ZAVIFENN.COM", "TRACKSIM.COM", "KEYFEED.COM", "GAMESIM.COM")
    files["ZAVIFENN.INI"] = b""
    batch = ["TRACKSIM /ID:60 > NUL", "GAMESIM /FREE /OUT:ALONE",
             "KEYFEED X /RUN ZAVIFENN.COM -launch GAMESIM.COM /FREE /OUT:SERVED > NUL"]
    out = dosrun.run(files, batch, timeout=60)
    alone = dosrun.fields(out.get("ALONE.TXT", b"")).get("free")
    served = dosrun.fields(out.get("SERVED.TXT", b"")).get("free")
    if alone is None or served is None:
        raise SystemExit("bench-memory: no figures from %s" % dosrun.BACKEND)
    print(int(alone) * 16, int(served) * 16)


def main(build):
    rows = []
    for backend, name in DOSES:
        env = dict(os.environ, ZAVI_DOS_BACKEND=backend, ZAVI_DOS_DIR=os.path.join(build, "dos"),
                   PYTHONDONTWRITEBYTECODE="1")
        run = subprocess.run([sys.executable, __file__, "--measure"], env=env, capture_output=True,
                             text=True)
        if run.returncode != 0:
            rows.append((name, None, None))
            sys.stderr.write(run.stderr)
            continue
        alone, served = (int(v) for v in run.stdout.split())
        rows.append((name, alone, served))
    print("memory for the game, bytes of conventional memory (largest free block):")
    print("%-32s %12s %16s %12s" % ("DOS", "game alone", "under the bridge", "difference"))
    for name, alone, served in rows:
        if alone is None:
            print("%-32s %12s" % (name, "no figures"))
        else:
            print("%-32s %12d %16d %12d" % (name, alone, served, alone - served))
    print("FreeDOS with XMS (FreeCOM's swap): no free XMS driver is on the floppy or among "
          "Debian's packages; not measured")


if __name__ == "__main__":
    if sys.argv[1:] == ["--measure"]:
        measure()
    else:
        main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build"))
