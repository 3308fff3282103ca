#!/usr/bin/env python3
"""Builds the release zip: the two programs, their sample INI files, the
stand-ins that let them be tried without the hardware, the recorder, an
example trace, README.TXT, and for playing in DOSBox with opentrack the
serial-fed driver ZAVISER and the DOSBox lines (DOSBOX.TXT), all with 8.3
names.

usage: dist.py BUILD_DIR   (writes BUILD_DIR/ZAVIDIST.ZIP)
"""
import os
import sys
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

# Name in the zip -> path relative to the build folder ("@") or the tree.
CONTENTS = [
    ("ZAVIFENN.COM", "@dos/ZAVIFENN.COM"),
    ("HASKZAVI.COM", "@dos/HASKZAVI.COM"),
    ("ZAVIFENN.INI", "zavifenn.ini"),
    ("HASKZAVI.INI", "haskzavi.ini"),
    ("TRACKSIM.COM", "@dos/TRACKSIM.COM"),
    ("GAMESIM.COM", "@dos/GAMESIM.COM"),
    ("ZAVIREC.COM", "@dos/ZAVIREC.COM"),
    ("ZAVISER.COM", "@dos/ZAVISER.COM"),
    ("NOD.TRC", "examples/nod.trc"),
    ("README.TXT", "README.TXT"),
    ("DOSBOX.TXT", "DOSBOX.TXT"),
]


def is_83(name):
    base, _, ext = name.partition(".")
    return 0 < len(base) <= 8 and len(ext) <= 3 and name == name.upper()


def dos_text(data):
    """CR LF line ends, as DOS editors and TYPE expect."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    target = os.path.join(build, "ZAVIDIST.ZIP")
    missing = []
    with zipfile.ZipFile(target + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for name, source in CONTENTS:
            assert is_83(name), name
            path = os.path.join(build, source[1:]) if source.startswith("@") else \
                os.path.join(ROOT, source)
            if not os.path.exists(path):
                missing.append(path)
                continue
            with open(path, "rb") as f:
                data = f.read()
            if name.endswith((".INI", ".TXT", ".TRC")):
                data = dos_text(data)
            # A fixed date: the same sources give the same zip.
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    if missing:
        os.remove(target + ".tmp")
        print("dist: missing " + ", ".join(missing), file=sys.stderr)
        return 1
    os.replace(target + ".tmp", target)
    print("%s: %d files, %d bytes" % (target, len(CONTENTS), os.path.getsize(target)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
