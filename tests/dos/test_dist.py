"""The release zip, unpacked into an empty C:, runs as README.TXT shows:
the stand-in driver plays the packaged trace, ZAVIFENN reads the packaged
sample INI file and serves the packaged stand-in game."""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

import dosrun
import profiles

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

DOS = os.environ.get("ZAVI_DOS_DIR", os.path.join(dosrun.HERE, "..", "..", "build", "dos"))
BUILD = os.path.dirname(os.path.abspath(DOS))
TUNE = os.environ.get("ZAVI_TUNE", os.path.join(BUILD, "tools", "zavitune", "zavitune"))
ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))

# The programs of the bridge and their sample INI files, one of each per
# game profile, then the rest.
PROGRAMS = {row.com for row in profiles.rows()} | {row.ini for row in profiles.rows()}
CONTENTS = PROGRAMS | {"TRACKSIM.COM", "GAMESIM.COM", "ZAVIREC.COM", "NOD.TRC", "README.TXT", "DOSBOX.TXT",
                       "ZAVISER.COM", "FILE_ID.DIZ", "LICENSE.TXT", "CHANGES.TXT"}
TEXTS = tuple(row.ini for row in profiles.rows()) + ("README.TXT", "NOD.TRC", "DOSBOX.TXT", "FILE_ID.DIZ",
                                                     "LICENSE.TXT", "CHANGES.TXT")


class DistTest(unittest.TestCase):
    def test_a_session_from_the_zip(self):
        with tempfile.TemporaryDirectory() as work:
            # The release script reads the build folder; the zip goes elsewhere.
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "dist.py"), "dos", BUILD,
                            work], check=True, stdout=subprocess.DEVNULL)
            archives = os.listdir(work)
            self.assertEqual(len(archives), 1, archives)
            with zipfile.ZipFile(os.path.join(work, archives[0])) as z:
                files = {name: z.read(name) for name in z.namelist()}
        self.assertEqual(set(files), CONTENTS)
        # The FreeDOS floppy the tests boot is GPL-2 software, never shipped.
        with open(os.path.join(dosrun.HERE, "freedos", "FDBOOT.IMG"), "rb") as f:
            floppy = f.read()
        self.assertFalse([name for name, data in files.items() if data == floppy])
        for name in TEXTS:
            self.assertNotIn(b"\n", files[name].replace(b"\r\n", b""), name + " has CR LF")
            self.assertTrue(all(32 <= b < 127 for b in files[name].replace(b"\r\n", b"")),
                            name + " is plain ASCII")
        # The DOS archive's description: at most 10 lines of 45 characters.
        diz = files["FILE_ID.DIZ"].split(b"\r\n")
        self.assertEqual(diz[-1], b"")
        self.assertLessEqual(len(diz) - 1, 10)
        self.assertLessEqual(max(len(line) for line in diz), 45)
        self.assertTrue(diz[0].startswith(b"ZAVIFENN and HASKZAVI "), diz[0])
        # The DOSBox lines, as lines of their own, in a text a DOS screen shows.
        lines = files["DOSBOX.TXT"].split(b"\r\n")
        self.assertIn(b"[serial]", lines)
        self.assertIn(b"serial2=nullmodem port:7333 transparent:1", lines)
        self.assertLessEqual(max(len(line) for line in lines), 78)
        # KEYFEED stands in for the user pressing a key at the prompt.
        files["KEYFEED.COM"] = os.path.join(DOS, "KEYFEED.COM")
        # The session of README.TXT, with the packaged INI file.
        out = dosrun.run(files, ["TRACKSIM /ID:60 /TRACE:NOD.TRC > NUL",
                                 "KEYFEED ENTER",
                                 "ZAVIFENN -launch GAMESIM.COM /N:20 > OUT.TXT"],
                         timeout=30)
        self.assertEqual(dosrun.text(out["OUT.TXT"]),
                         "ATTENTION: FACE Forward and Press any key\n")
        with tempfile.TemporaryDirectory() as work:
            for name in ("ZAVIFENN.INI", "NOD.TRC"):
                with open(os.path.join(work, name), "wb") as f:
                    f.write(files[name])
            replay = subprocess.run([TUNE, "--profile", "A", "--ini",
                                     os.path.join(work, "ZAVIFENN.INI"),
                                     os.path.join(work, "NOD.TRC")],
                                    check=True, capture_output=True, stdin=subprocess.DEVNULL)
        expected = replay.stdout.decode().splitlines(keepends=True)[:21]   # header, 20 polls
        # The same bytes, CR LF and all, as the stand-in game writes.
        self.assertEqual(out["GAME.CSV"].decode(), "".join(expected))
        self.assertIn("-launch GAMESIM.COM /N:20", dosrun.text(files["README.TXT"]))
        self.assertEqual(dosrun.text(out["GAME.REG"]).split()[-1], "ok")


if __name__ == "__main__":
    unittest.main()
