"""Emulator tests of ZAVIREC, the recorder: against the stand-in tracker
driver TRACKSIM playing a known trace, it writes exactly the readings the
driver gave, in a trace file that the replay tool reads like the original.

Run by CTest with ZAVI_DOS_DIR and ZAVI_TUNE set, or by hand:
  ZAVI_DOS_DIR=build/dos ZAVI_TUNE=build/tools/zavitune/zavitune \\
      python3 -m unittest -v tests/dos/test_recorder.py
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import profiles  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))
TUNE = os.environ.get("ZAVI_TUNE") or os.path.join(dosrun.dos_dir(), "..", "tools", "zavitune",
                                                   "zavitune")
TOOLS = ("TRACKSIM.COM", "ZAVIREC.COM", "KEYFEED.COM")
TIMEOUT = 60

USAGE = "usage: ZAVIREC FILE [/N:polls] [/T:ticks]   (polls, ticks: 1..65535)\n"
NOT_LOADED = "ZAVI.COM not loaded: nothing recorded.\n"

# Every field at its extremes somewhere, signs mixed, all button values
# that matter to the bridge and a few that do not.
POLLS = [
    (0, 0, 0, 0, 0, 0),
    (1, -2, 3, -4, 5, 1),
    (-32768, 32767, -32768, 32767, -32768, 255),
    (32767, -32768, 32767, -32768, 32767, 2),
    (-100, 200, -300, 400, -500, 3),
    (640, -1200, 2100, -2500, 1500, 4),
    (-64, 60, -129, 2001, -1001, 5),
    (12345, -4500, 4700, -12345, 999, 6),
    (-1, -1, -1, -1, -1, 7),
    (7, 8, 9, 10, 11, 128),
]


def run(batch, extra=None):
    files = dosrun.programs(*TOOLS)
    files.update(extra or {})
    return dosrun.run(files, batch, timeout=TIMEOUT)


def output(files, name):
    return dosrun.said(files.get(name, b"<missing>"))


def recorded(data):
    """The header line and the polls of a recorded trace."""
    text = data.decode("ascii")
    lines = text.split("\r\n")
    assert lines[-1] == "", "the file must end with a line end"
    header, polls = lines[0], lines[1:-1]
    return header, [tuple(int(v) for v in line.split(" ")) for line in polls]


def replay(profile, trace_bytes):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "IN.TRC")
        with open(path, "wb") as f:
            f.write(trace_bytes)
        result = subprocess.run([TUNE, "--profile", profile, path], capture_output=True,
                                stdin=subprocess.DEVNULL, check=True)
    return result.stdout


def expected_polls(polls, k):
    """What k polls read: TRACKSIM gives the trace in order and then keeps
    repeating its last line."""
    return [polls[min(i, len(polls) - 1)] for i in range(k)]


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Recorder(unittest.TestCase):
    def check_file(self, data, polls, ticks=1):
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "CR LF line ends only")
        header, got = recorded(data)
        self.assertTrue(header.startswith("# ZAVIREC"), header)
        self.assertIn("every %d tick" % ticks, header)
        self.assertIn("yaw pitch roll puckpitch puckroll buttons", header)
        self.assertEqual(got, polls)

    def test_records_the_first_polls_of_the_trace(self):
        counts = (1, 4, 10, 13, 70)   # 13 and 70: past the end; 70 commits the file
        batch = ["TRACKSIM /ID:6A /TRACE:T.TRC > TSR.TXT"]
        for k in counts:
            batch += ["TRACKSIM /CLEAR"]
            batch += dosrun.status_lines("ZAVIREC R%d.TRC /N:%d > OUT%d.TXT" % (k, k, k))
        batch += ["TRACKSIM /LOG LOG.TXT > LOGMSG.TXT"]
        files = run(batch, {"T.TRC": dosrun.trace(POLLS)})
        self.assertIn("installed", output(files, "TSR.TXT"))
        self.assertEqual(dosrun.statuses(files), [0] * len(counts))
        for k in counts:
            with self.subTest(polls=k):
                self.check_file(files["R%d.TRC" % k], expected_polls(POLLS, k))
                plural = "" if k == 1 else "s"
                self.assertEqual(output(files, "OUT%d.TXT" % k),
                                 "ZAVIREC: recording %d poll%s into R%d.TRC (driver 6ah, every "
                                 "1 tick); a key stops.\n"
                                 "ZAVIREC: %d poll%s written to R%d.TRC.\n"
                                 % (k, plural, k, k, plural, k))
        # The last recording's calls: the presence query from 60h up to
        # the driver's identifier, then per poll the head and the puck,
        # and nothing else (no zeroing, no other request).
        calls = [entry[:2] for entry in dosrun.call_log(files["LOG.TXT"])]
        expected = [((ident << 8) | 0x7F, 0) for ident in range(0x60, 0x6B)]
        expected += [(0x6A70, 0x0301), (0x6A70, 0x0401)] * counts[-1]
        self.assertEqual(calls, expected)

    def test_without_driver_nothing_is_written(self):
        batch = dosrun.status_lines("ZAVIREC REC.TRC /N:3 > OUT.TXT")
        batch += dosrun.status_lines("ZAVIREC REC.TRC > OUT2.TXT")
        files = run(batch)
        self.assertEqual(dosrun.statuses(files), [1, 1])
        self.assertEqual(output(files, "OUT.TXT"), NOT_LOADED)
        self.assertEqual(output(files, "OUT2.TXT"), NOT_LOADED)
        self.assertNotIn("REC.TRC", files)

    def test_bad_arguments(self):
        cases = ["", "/N:5", "/N:0 A.TRC", "/N:65536 A.TRC", "/N:x A.TRC", "/N: A.TRC",
                 "/T:0 A.TRC", "/T:-1 A.TRC", "A.TRC B.TRC", "/X A.TRC", "A.TRC /N:5 /Q"]
        batch = ["TRACKSIM /ID:60 > TSR.TXT"]
        for i, args in enumerate(cases):
            batch += dosrun.status_lines("ZAVIREC %s > U%d.TXT" % (args, i))
        files = run(batch)
        self.assertEqual(dosrun.statuses(files), [2] * len(cases))
        for i, args in enumerate(cases):
            with self.subTest(args=args):
                self.assertEqual(output(files, "U%d.TXT" % i), USAGE)
        self.assertNotIn("A.TRC", files)
        self.assertNotIn("B.TRC", files)

    def test_a_key_ends_the_recording_and_is_consumed(self):
        # The key is in the buffer from the start: the first poll is taken,
        # then the key stops the recording and is taken out of the buffer,
        # so the next recording runs its full count without any key.
        batch = ["TRACKSIM /ID:60 /TRACE:T.TRC > TSR.TXT", "KEYFEED A"]
        batch += dosrun.status_lines("ZAVIREC K1.TRC /N:50 > K1.TXT")
        batch += dosrun.status_lines("ZAVIREC K2.TRC /N:3 > K2.TXT")
        # KEYFEED starts it: a Ctrl-C between two lines of the batch would
        # be FreeCOM's.
        batch += dosrun.status_lines("KEYFEED CTRLC /RUN ZAVIREC.COM K3.TRC /N:50 > K3.TXT")
        files = run(batch, {"T.TRC": dosrun.trace(POLLS)})
        self.assertEqual(dosrun.statuses(files), [0, 0, 0])
        self.check_file(files["K1.TRC"], POLLS[:1])
        self.assertTrue(output(files, "K1.TXT").endswith(
            "ZAVIREC: stopped by a key; 1 poll written to K1.TRC.\n"), output(files, "K1.TXT"))
        self.check_file(files["K2.TRC"], POLLS[1:4])
        self.assertTrue(output(files, "K2.TXT").endswith("ZAVIREC: 3 polls written to K2.TRC.\n"))
        # Ctrl-C is a key like any other: the recording ends in order.
        self.check_file(files["K3.TRC"], POLLS[4:5])
        self.assertIn("stopped by a key", output(files, "K3.TXT"))

    def test_a_file_that_cannot_be_created(self):
        batch = ["TRACKSIM /ID:60 > TSR.TXT"]
        batch += dosrun.status_lines("ZAVIREC NODIR\\REC.TRC /N:3 > OUT.TXT")
        files = run(batch)
        self.assertEqual(dosrun.statuses(files), [3])
        self.assertEqual(output(files, "OUT.TXT"),
                         "ZAVIREC: cannot create NODIR\\REC.TRC: nothing recorded.\n")

    def test_one_poll_every_t_ticks(self):
        # 18 ticks between polls: two waits make about 2 seconds more than
        # the same recording at one tick per poll.
        def seconds(ticks):
            batch = ["TRACKSIM /ID:60 /TRACE:T.TRC > TSR.TXT"]
            batch += dosrun.status_lines("ZAVIREC REC.TRC /N:3 /T:%d > OUT.TXT" % ticks)
            start = time.monotonic()
            files = run(batch, {"T.TRC": dosrun.trace(POLLS)})
            elapsed = time.monotonic() - start
            self.assertEqual(dosrun.statuses(files), [0])
            self.check_file(files["REC.TRC"], POLLS[:3], ticks)
            return elapsed

        fast, slow = seconds(1), seconds(18)
        self.assertGreater(slow - fast, 1.4, (fast, slow))
        self.assertLess(slow - fast, 6.0, (fast, slow))

    def test_replay_of_the_recording_matches_the_original(self):
        with open(os.path.join(ROOT, "examples", "nod.trc"), "rb") as f:
            nod = f.read()
        traces = {"T.TRC": dosrun.trace(POLLS), "NOD.TRC": nod.replace(b"\n", b"\r\n")}
        counts = {"T.TRC": len(POLLS),
                  "NOD.TRC": sum(1 for line in nod.decode().splitlines()
                                 if line.strip() and not line.lstrip().startswith("#"))}
        batch = []
        for i, name in enumerate(sorted(traces)):
            batch += ["TRACKSIM /ID:%X /TRACE:%s > TSR%d.TXT" % (0x60 + i, name, i)]
            batch += dosrun.status_lines("ZAVIREC REC%d.TRC /N:%d > OUT%d.TXT"
                                         % (i, counts[name], i))
            batch += ["TRACKSIM /U > U%d.TXT" % i]
        files = run(batch, traces)
        self.assertEqual(dosrun.statuses(files), [0, 0])
        for i, name in enumerate(sorted(traces)):
            for profile in (row.name for row in profiles.rows()):
                with self.subTest(trace=name, profile=profile):
                    original = replay(profile, traces[name])
                    self.assertEqual(len(original.splitlines()), counts[name] + 1)
                    self.assertEqual(replay(profile, files["REC%d.TRC" % i]), original)


if __name__ == "__main__":
    unittest.main()
