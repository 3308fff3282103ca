"""Every line the DOS programs of the project can print fits the screen:
each text in their sources (messages.py reads them out, a line of a text
at a time) with each placeholder at its widest value is at most 79
columns. A message that would be wider is broken between words, the rest
indented two blanks; the emulator tests read the programs' real output
through dosrun.said, which fails on a wider line.

Runs no DOS."""
import glob
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import messages  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs no DOS, so it runs once.
DOSES = ("dosbox",)

# The DOS programs: the bridge and its runtime, the drivers, the tools
# users run and the tests' own helpers.
SOURCES = ["src/core/*.cpp", "src/dos/*.cpp", "src/dos/*.S", "src/drivers/*.cpp", "src/trace/*.cpp",
           "tools/dos/*.cpp", "tests/dos/tools/*.cpp"]
# The widest text of each conversion: 16-bit numbers (%d -32768, %u
# 65535, %x ffff), 32-bit ones with l, a character, and a DOS file name
# (8.3) for a string.
WIDEST = {"d": 6, "i": 6, "u": 5, "x": 4, "c": 1, "s": 12, "ld": 11, "li": 11, "lu": 10, "lx": 8}
# Placeholders whose values are narrower than their conversion allows, in
# the words around them: a COM port's number, a rate, the time a byte
# takes at the slowest rate, the plural ending, the tenths of a rate, the
# count of numbers a trace's line has ("more" past 6).
NARROWER = {"serial%u": 1, "COM%u": 1, "within %lu us": 4, "%lu baud": 6, "tick%s": 1, "poll%s": 1,
            ".%lu per second": 1, "found %s": 4}
PLACEHOLDER = re.compile(r"%%|%[-0]?(\d*)(l?[sdiuxc])")


def widest(line):
    """line with every placeholder replaced by its widest value."""
    for words, width in NARROWER.items():
        line = line.replace(words, PLACEHOLDER.sub(lambda m: "X" * width, words))

    def value(m):
        if m.group(0) == "%%":
            return "%"
        return "X" * max(WIDEST[m.group(2)], int(m.group(1) or 0))
    return PLACEHOLDER.sub(value, line)


def texts():
    """(source, line) of every text the DOS programs' sources hold."""
    for pattern in SOURCES:
        for path in sorted(glob.glob(os.path.join(messages.ROOT, pattern))):
            with open(path, encoding="latin-1") as f:
                for text in messages.literals(f.read()):
                    for line in re.split(r"\r?\n", text):
                        yield os.path.relpath(path, messages.ROOT), line


class WidthTest(unittest.TestCase):
    def test_every_text_fits_the_screen_at_its_widest(self):
        found = list(texts())
        self.assertGreater(len(found), 300, "the sources' texts were not found")
        for source, line in found:
            with self.subTest(source=source, line=line):
                self.assertLessEqual(len(widest(line)), dosrun.SCREEN_COLUMNS, widest(line))

    def test_the_widest_values_are_taken(self):
        # The check itself: a placeholder stands for its widest value.
        self.assertEqual(widest("%lu bytes, %d, %4x, %c, %s: 100%%"),
                         "X" * 10 + " bytes, " + "X" * 6 + ", XXXX, X, " + "X" * 12 + ": 100%")
        self.assertEqual(widest("COM%u at %lu baud"), "COMX at XXXXXX baud")


if __name__ == "__main__":
    unittest.main()
