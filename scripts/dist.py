#!/usr/bin/env python3
"""Builds the release zips.

ZAVIDIST.ZIP, for DOS: the two programs, their sample INI files, the
stand-ins that let them be tried without the hardware, the recorder, an
example trace, README.TXT, and for playing in DOSBox with opentrack the
serial-fed driver ZAVISER and the DOSBox lines (DOSBOX.TXT), all with 8.3
names.

ZAVIWIN.ZIP, for Windows: the host tools built for it, stripped, and
ZAVIWIN.TXT, which says what they are and how to run them.

usage: dist.py BUILD_DIR              (writes BUILD_DIR/ZAVIDIST.ZIP)
       dist.py --windows WIN_BUILD_DIR (writes WIN_BUILD_DIR/ZAVIWIN.ZIP)
"""
import os
import subprocess
import sys
import tempfile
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

# The Windows archive, the same way: programs (stripped of their symbols)
# from the Windows build folder, text from the tree.
WINDOWS_CONTENTS = [
    ("zavilink.exe", "@tools/zavilink/zavilink.exe"),
    ("zavitune.exe", "@tools/zavitune/zavitune.exe"),
    ("ZAVIWIN.TXT", "ZAVIWIN.TXT"),
    ("NOD.TRC", "examples/nod.trc"),
]
STRIP = "x86_64-w64-mingw32-strip"


def is_83(name):
    base, _, ext = name.partition(".")
    return 0 < len(base) <= 8 and len(ext) <= 3 and name == name.upper()


def dos_text(data):
    """CR LF line ends, as DOS editors and TYPE expect."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def stripped(path):
    """The program without its symbols and debug information."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, os.path.basename(path))
        subprocess.run([STRIP, "-o", out, path], check=True)
        with open(out, "rb") as f:
            return f.read()


# What the tests boot (FreeDOS, GPL-2) is never shipped.
TESTS_ONLY = os.path.join(ROOT, "tests")


def write_zip(build, target, contents, check_name=None):
    """Writes the zip whole or not at all; returns the exit status. Text
    files get CR LF line ends, which DOS and Windows editors expect."""
    missing = []
    with zipfile.ZipFile(target + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for name, source in contents:
            assert check_name is None or check_name(name), name
            path = os.path.join(build, source[1:]) if source.startswith("@") else \
                os.path.join(ROOT, source)
            assert not os.path.realpath(path).startswith(TESTS_ONLY + os.sep), path
            if not os.path.exists(path):
                missing.append(path)
                continue
            if name.endswith(".exe"):
                data = stripped(path)
            else:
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
    print("%s: %d files, %d bytes" % (target, len(contents), os.path.getsize(target)))
    return 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--windows"]:
        build = os.path.abspath(args[1] if len(args) > 1 else os.path.join(ROOT, "build-win"))
        return write_zip(build, os.path.join(build, "ZAVIWIN.ZIP"), WINDOWS_CONTENTS)
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    return write_zip(build, os.path.join(build, "ZAVIDIST.ZIP"), CONTENTS, is_83)


if __name__ == "__main__":
    sys.exit(main())
