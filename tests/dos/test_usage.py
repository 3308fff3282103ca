"""/? on every DOS program of the project: a short usage on standard
output, exit status 0, and nothing else done (no INI file read, no driver
loaded, no key waited for: a program that waited would hang the run).

Run by CTest with ZAVI_DOS_DIR pointing at the build's dos/ folder."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

PROGRAMS = ("ZAVIFENN", "HASKZAVI", "ZAVISER", "TRACKSIM", "GAMESIM", "ZAVIREC", "ERRTO", "KEYFEED",
            "PROBE", "LINKCHK", "YAWWATCH")


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Usage(unittest.TestCase):
    def test_question_mark_shows_the_usage_and_does_nothing_else(self):
        batch = []
        for name in PROGRAMS:
            batch += dosrun.status_lines("%s /? > %s.TXT" % (name, name))
        # Nothing was loaded: TRACKSIM's call finds no driver of its own.
        batch += ["TRACKSIM /CALL 6A7F > CALL.TXT"]
        files = dosrun.programs(*("%s.COM" % name for name in PROGRAMS))
        out = dosrun.run(files, batch)
        self.assertEqual(dosrun.statuses(out), [0] * len(PROGRAMS))
        for name in PROGRAMS:
            with self.subTest(program=name):
                # Every line fits the screen (said fails on a wider one).
                dosrun.said(out.get("%s.TXT" % name, b""))
                said = dosrun.text(out.get("%s.TXT" % name, b""))
                self.assertTrue(said.startswith("usage: %s " % name), said)
                self.assertLessEqual(len(said.splitlines()), 16)
                self.assertNotIn("Couldn't open", said)
        self.assertNotEqual(dosrun.lines(out["CALL.TXT"])[0][:4], "7F6A")
        self.assertFalse(any(name.endswith(".INI") for name in out))


if __name__ == "__main__":
    unittest.main()
