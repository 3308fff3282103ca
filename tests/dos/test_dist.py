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

DOS = os.environ.get("ZAVI_DOS_DIR", os.path.join(dosrun.HERE, "..", "..", "build", "dos"))
BUILD = os.path.dirname(os.path.abspath(DOS))
TUNE = os.environ.get("ZAVI_TUNE", os.path.join(BUILD, "tools", "zavitune", "zavitune"))
ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))

CONTENTS = {"ZAVIFENN.COM", "HASKZAVI.COM", "ZAVIFENN.INI", "HASKZAVI.INI", "TRACKSIM.COM",
            "GAMESIM.COM", "ZAVIREC.COM", "NOD.TRC", "README.TXT", "DOSBOX.TXT",
            "ZAVISER.COM"}


class DistTest(unittest.TestCase):
    def test_a_session_from_the_zip(self):
        with tempfile.TemporaryDirectory() as work:
            # The release script reads the build folder; write the zip elsewhere.
            os.symlink(DOS, os.path.join(work, "dos"))
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "dist.py"), work],
                           check=True, stdout=subprocess.DEVNULL)
            with zipfile.ZipFile(os.path.join(work, "ZAVIDIST.ZIP")) as z:
                files = {name: z.read(name) for name in z.namelist()}
        self.assertEqual(set(files), CONTENTS)
        # The FreeDOS floppy the tests boot is GPL-2 software, never shipped.
        with open(os.path.join(dosrun.HERE, "freedos", "FDBOOT.IMG"), "rb") as f:
            floppy = f.read()
        self.assertFalse([name for name, data in files.items() if data == floppy])
        for name in ("ZAVIFENN.INI", "HASKZAVI.INI", "README.TXT", "NOD.TRC", "DOSBOX.TXT"):
            self.assertNotIn(b"\n", files[name].replace(b"\r\n", b""), name + " has CR LF")
        # The DOSBox lines, as lines of their own, in a text a DOS screen shows.
        lines = files["DOSBOX.TXT"].split(b"\r\n")
        self.assertIn(b"[serial]", lines)
        self.assertIn(b"serial2=nullmodem port:7333 transparent:1", lines)
        self.assertLessEqual(max(len(line) for line in lines), 78)
        self.assertTrue(all(32 <= b < 127 for line in lines for b in line), "DOSBOX.TXT is plain ASCII")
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
        self.assertEqual(dosrun.text(out["GAME.CSV"]), "".join(expected))
        self.assertIn("-launch GAMESIM.COM /N:20", dosrun.text(files["README.TXT"]))
        self.assertEqual(dosrun.text(out["GAME.REG"]).split()[-1], "ok")


if __name__ == "__main__":
    unittest.main()
