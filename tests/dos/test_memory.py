"""The start-up stub's memory check in the emulator, for both programs.

LOADFIX takes a growing part of conventional memory away before the
program starts (through COMMAND.COM, so that its exit status is seen). At
each size the program either starts as usual, or prints its memory
message and ends with status 255, or is not loaded by DOS at all; the scan
must cross from the first case into the second.
"""
import os
import unittest

import dosrun
import profiles

BIN = os.environ.get("ZAVI_DOS_DIR", os.path.join(dosrun.HERE, "..", "..", "build", "dos"))

SIZES = range(590, 640, 2)   # KB taken away, in steps finer than the window
STARTED = ("Couldn't open NONE.INI -- using programmed defaults.\nZAVI.COM not loaded.\n", 2)
REFUSED = ("Not enough memory to run this program.\n", 255)
NOT_LOADED = ("", None)


# DOSBox 0.74's LOADFIX starts the program in the memory it leaves; the one
# of DOSBox-X (the other emulator the suites can run on) behaves otherwise.
@unittest.skipIf(os.environ.get("ZAVI_DOS_BACKEND", "dosbox") != "dosbox",
                 "needs DOSBox 0.74's LOADFIX")
class StartMemoryTest(unittest.TestCase):
    def test_too_little_memory(self):
        for program in (row.com for row in profiles.rows()):
            with self.subTest(program=program):
                run = ["@ECHO OFF", program + " NONE.INI > %1"]
                run += dosrun.status_lines("REM", "%2")[1:]
                batch = ["LOADFIX -%d Z:\\COMMAND.COM /C RUN1.BAT O%d.TXT S%d.TXT > NUL" % (kb, kb, kb)
                         for kb in SIZES]
                out = dosrun.run({program: os.path.join(BIN, program),
                                  "RUN1.BAT": "\r\n".join(run).encode() + b"\r\n"}, batch, timeout=240)
                seen = []
                for kb in SIZES:
                    text = dosrun.text(out.get("O%d.TXT" % kb, b""))
                    status = dosrun.text(out.get("S%d.TXT" % kb, b"")).split()
                    outcome = (text, int(status[0][3:]) if status and text else None)
                    self.assertIn(outcome, (STARTED, REFUSED, NOT_LOADED), "%d KB taken" % kb)
                    seen.append(outcome)
                self.assertIn(STARTED, seen)
                self.assertIn(REFUSED, seen)
                self.assertLess(seen.index(STARTED), seen.index(REFUSED))


if __name__ == "__main__":
    unittest.main()
