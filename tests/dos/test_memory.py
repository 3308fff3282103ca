"""The start-up stub's memory check in the emulator, for both programs.

KEYFEED /LEAVE leaves a given part of conventional memory free and starts
the program in it, on every DOS alike. At each size the program either
starts as usual, or prints its memory message and ends with status 255,
or is not loaded by DOS at all; going up in steps of a kilobyte, the scan
must cross from the second case into the first, where the program's image
(its file, uninitialised data, heap and stacks: __image_paragraphs) and
the copy of the environment DOS makes for it fit.
"""
import os
import subprocess
import unittest

import dosrun
import profiles

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

BIN = dosrun.dos_dir()

SIZES = range(10, 31)        # KB left for the program
STARTED = ("Couldn't open NONE.INI -- using programmed defaults.\nZAVI.COM not loaded.\n", 2)
REFUSED = ("Not enough memory to run this program.\n", 255)
NOT_LOADED = ("", None)
# The copy of the environment, with the program's name, is well under a
# kilobyte on each DOS: the program starts at most that much above its image.
ENVIRONMENT_KB = 1


def image_kilobytes(program):
    """The memory the program's start-up stub asks for, in kilobytes."""
    elf = os.path.join(BIN, program.lower().replace(".com", "_com.elf"))
    symbols = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    paragraphs = next(int(line.split()[0], 16) for line in symbols.splitlines()
                      if line.endswith(" __image_paragraphs"))
    return (paragraphs + 63) // 64


# DOSBox-X's emulator itself fails (dosrunx.TRAP) in about one run in five
# where a program has run in this little memory, and in most runs of the
# scan: more often than a run retried once can make up for.
@unittest.skipIf(dosrun.BACKEND == "dosboxx", "DOSBox-X's emulator fails in runs this short of "
                 "memory")
class StartMemoryTest(unittest.TestCase):
    def test_too_little_memory(self):
        for program in (row.com for row in profiles.rows()):
            with self.subTest(program=program):
                batch = []
                for kb in SIZES:
                    batch += dosrun.status_lines("KEYFEED /LEAVE:%d /RUN %s NONE.INI > O%d.TXT"
                                                 % (kb, program, kb), "S%d.TXT" % kb)
                files = dosrun.programs(program, "KEYFEED.COM")
                out = dosrun.run(files, batch, timeout=240)
                seen = []
                for kb in SIZES:
                    text = dosrun.text(out.get("O%d.TXT" % kb, b""))
                    status = dosrun.statuses(out, "S%d.TXT" % kb)
                    outcome = (text, status[0] if status and text else None)
                    self.assertIn(outcome, (STARTED, REFUSED, NOT_LOADED), "%d KB left" % kb)
                    seen.append(outcome)
                self.assertIn(REFUSED, seen)
                self.assertIn(STARTED, seen)
                first = seen.index(STARTED)
                self.assertTrue(all(outcome == STARTED for outcome in seen[first:]), seen)
                self.assertLess(seen.index(REFUSED), first)
                image = image_kilobytes(program)
                self.assertGreaterEqual(SIZES[first], image, seen)
                self.assertLessEqual(SIZES[first], image + ENVIRONMENT_KB, seen)


if __name__ == "__main__":
    unittest.main()
