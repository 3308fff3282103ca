"""TRACKSIM's pose mailbox and KEYPOSE, which types poses into it, in the
emulator (the browser page's two ways in for poses; the page's own write
into memory is tested in tests/web).

KEYFEED /SCAN raises INT 15h AH=4Fh with scan codes as the keyboard
interrupt does and says which came back to go on into the keyboard buffer;
TRACKSIM /CALL shows what a caller of the driver gets; the bridge serves
the stand-in game from the mailbox, compared with the replay tool given
the same readings.
"""
import unittest

import dosrun
import profiles
from test_serve import replay, tool

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

TOOLS = ("TRACKSIM.COM", "KEYPOSE.COM", "KEYFEED.COM", "ERRTO.COM")
TIMEOUT = 30

# KEYPOSE's keys (keypose_isr.S): the hex digits, the fields, the commit.
DIGITS = [0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
          0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23]
FIELDS = [0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31]
COMMIT = 0x32
BREAK = 0x80


def typed(pose, commit=True):
    """The scan codes that type pose (six values, a trace line), each key
    pressed and let go, then M."""
    codes = []
    for field, value in enumerate(pose):
        keys = [FIELDS[field]] + [DIGITS[(value & 0xFFFF) >> shift & 15] for shift in (12, 8, 4, 0)]
        for key in keys:
            codes += [key, key | BREAK]
    if commit:
        codes += [COMMIT, COMMIT | BREAK]
    return codes


def scan_lines(codes, out):
    """KEYFEED /SCAN lines raising codes, in runs short enough for a DOS
    command line, each appending its line of digits to out."""
    return ["KEYFEED /SCAN %s >> %s" % (" ".join("%02X" % code for code in codes[at:at + 36]), out)
            for at in range(0, len(codes), 36)]


def readings(data):
    """TRACKSIM /CALL's lines as tuples of four words."""
    return [tuple(int(word, 16) for word in line.split()) for line in dosrun.lines(data)]


def words(*values):
    return tuple(value & 0xFFFF for value in values)


def run(batch, extra=None):
    files = {name: tool(name) for name in TOOLS}
    files.update(extra or {})
    return dosrun.run(files, batch, timeout=TIMEOUT)


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class KeyPoseTest(unittest.TestCase):
    def test_install_and_removal(self):
        steps = ["KEYPOSE", "TRACKSIM", "KEYPOSE", "KEYPOSE", "KEYPOSE /X", "KEYPOSE /U",
                 "KEYPOSE /U", "TRACKSIM /U"]
        batch = []
        for step in steps:
            batch += dosrun.status_lines(step + " >> OUT.TXT")
        out = run(batch)
        self.assertEqual(dosrun.statuses(out), [1, 0, 0, 1, 2, 0, 1, 0])
        lines = dosrun.said(out["OUT.TXT"]).splitlines()
        self.assertEqual(lines[0], "KEYPOSE: TRACKSIM with a pose mailbox is not loaded.")
        self.assertRegex(lines[2], r"^KEYPOSE installed: poses from keys into TRACKSIM's mailbox, "
                                   r"\d+ bytes resident\.$")
        self.assertEqual(lines[3:], ["KEYPOSE is already resident.", "usage: KEYPOSE [/U]",
                                     "KEYPOSE removed.",
                                     "KEYPOSE is not resident (or not on top of INT 15h).",
                                     "TRACKSIM removed."])

    def test_typed_pose_replaces_the_trace(self):
        trace = dosrun.trace([(1, 2, 3, 4, 5, 1), (6, 7, 8, 9, 10, 2)])
        pose = (-1234, 4660, 32767, -32768, 255, 7)
        # Around the pose: a digit with no field before it, another key
        # (Enter) and an extended key whose second byte is one of ours, all
        # of which go on; then a second pose, typed but not sent.
        before = [DIGITS[5], 0x1C, 0x1C | BREAK, 0xE0, DIGITS[1]]
        codes = before + typed(pose) + typed((9, 9, 9, 9, 9, 1), commit=False)
        calls = ["TRACKSIM /CALL 6A70 0301 >> R.TXT", "TRACKSIM /CALL 6A70 0401 >> R.TXT"]
        batch = ["TRACKSIM /TRACE:T.TRC > NUL", "KEYPOSE > NUL"] + calls
        batch += scan_lines(codes, "S.TXT") + calls
        batch += ["KEYPOSE /U > NUL"] + scan_lines(typed(pose)[:4], "U.TXT") + calls
        out = run(batch, {"T.TRC": trace})
        # The stray digit is one of ours, so it is swallowed too.
        swallowed = "".join("1" if 0 < i < len(before) else "0" for i in range(len(codes)))
        self.assertEqual("".join(dosrun.lines(out["S.TXT"])), swallowed)
        # Without KEYPOSE the keys go on.
        self.assertEqual(dosrun.lines(out["U.TXT"]), ["1111"])
        self.assertEqual(readings(out["R.TXT"]), [
            words(0, 1, 2, 3), words(1, 0, 4, 5),
            words(0, pose[0], pose[1], pose[2]), words(pose[5], 0, pose[3], pose[4]),
            words(0, pose[0], pose[1], pose[2]), words(pose[5], 0, pose[3], pose[4])])

    def test_the_game_gets_the_pose_from_the_mailbox(self):
        ini = b"headrollthresh = 100\r\npuckrollthresh = 100\r\npuckpitchthresh = 100\r\n"
        pose = (300, -1200, 5000, 3000, -2000, 5)
        for row in profiles.rows():
            with self.subTest(program=row.com):
                # The trace's zeros are what the driver says until the pose
                # is sent; the pose is sent before the bridge starts.
                batch = ["TRACKSIM /TRACE:T.TRC > NUL", "KEYPOSE > NUL"]
                batch += scan_lines(typed(pose), "NUL") + ["KEYFEED ENTER"]
                batch += dosrun.status_lines("ERRTO ERR.TXT %s -launch GAMESIM.COM /N:3 > OUT.TXT" % row.com)
                out = run(batch, {row.com: tool(row.com), "GAMESIM.COM": tool("GAMESIM.COM"),
                                  row.ini: ini, "T.TRC": dosrun.trace([(0,) * 6])})
                self.assertEqual(dosrun.statuses(out), [0])
                expected, _ = replay(row.name, ini, dosrun.trace([pose] * 3))
                self.assertEqual(dosrun.text(out["GAME.CSV"]), expected)


if __name__ == "__main__":
    unittest.main()
