"""The [serial] lines the guides show (README.TXT, DOSBOX.TXT, ZAVIWIN.TXT,
README.md and docs/*.md: guides.py), each fed to the DOSBox it is shown for: the nullmodem line
to every DOSBox, the real port's line to the one whose type name it has
(directserial: DOSBox 0.74; direct: DOSBox Staging). A nullmodem line
must carry frames to ZAVISER ("poses live."), a real port's line must
reach the host's port (ZAVISER's rate sets the pseudo-terminal's speed,
which a port taken as "dummy" never does). The TCP port and the host's
port are the run's own; the rest of the line is the guide's. Neither line,
nor the runner's own configuration (the slow 386 of the figures here), is
one the DOSBox complains of (Staging's log says "CONFIG: Invalid ..." or
"... is deprecated" of a key or a value it does not take as given).

Run by CTest on DOSBox 0.74 (dos_guide) and DOSBox Staging (stg_guide)."""
import os
import re
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
from guides import GUIDES  # noqa: E402
from test_zaviser import Feeder, LIVE, output  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs on DOSBox's serial line (Staging's real port is "direct").
DOSES = ("dosbox", "staging")

ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))
# serialN=TYPE with its options, as a line of its own or in a sentence
# or a quoted message (the .md guides set them in backticks), read in the text
# with its lines joined.
LINE = re.compile(r"serial([1-4])=([a-z]+(?: [a-z]+:[^\s`),;\"?]+)*)")
# The types that open a port: the others ("dummy", "disabled") are the
# lines the guides tell to change.
REAL_PORTS = {dosrun.DOS[dos]["real_port"] for dos in ("dosbox", "staging")}
TIMEOUT = 30


def shown():
    """{(port number, the line after "serialN="): the guides showing it}."""
    lines = {}
    for guide in GUIDES:
        with open(os.path.join(ROOT, guide), encoding="ascii") as f:
            for port, line in LINE.findall(re.sub(r"\s*\n\s*", " ", f.read())):
                if line.split()[0] in REAL_PORTS | {"nullmodem"}:
                    lines.setdefault((int(port), line), set()).add(guide)
    return lines


SLOW_386 = ["core=normal", "cputype=386_slow", "cycles=fixed 3000"]


def complaints(session):
    """What the DOSBox said against its configuration."""
    return [line for line in session.console_text.splitlines()
            if re.search(r"CONFIG: .*(invalid|deprecated)", line, re.IGNORECASE)]


def options(line):
    return dict(option.split(":", 1) for option in line.split()[1:])


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class GuideLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lines = shown()

    def mine(self, kind):
        return [(port, line) for port, line in self.lines if line.split()[0] == kind]

    def test_the_guides_show_both_lines_for_each_dosbox(self):
        kinds = {line.split()[0] for _, line in self.lines}
        self.assertEqual(kinds, {"nullmodem", "directserial", "direct"})

    def test_each_nullmodem_line_carries_frames(self):
        lines = self.mine("nullmodem")
        self.assertTrue(lines)
        for com, line in lines:
            with self.subTest(line=line):
                self.assertIn("transparent", options(line))
                port = dosrun.free_port()
                fed = re.sub(r"port:\d+", "port:%d" % port, line)
                batch = ["ZAVISER /COM:%d > L.TXT" % com, "ZAVISER /WAIT > W.TXT",
                         "ZAVISER /U > U.TXT"]
                files = dosrun.programs("ZAVISER.COM")
                with dosrun.start(files, batch, timeout=TIMEOUT, cpu=SLOW_386,
                                  **{"serial%d" % com: fed}) as session:
                    feeder = Feeder(session, port)
                    feeder.pose = (1, 2, 3, (0, 0, 0), LIVE)
                    feeder.start()
                    try:
                        files = session.wait()
                    finally:
                        feeder.done.set()
                        feeder.join(5)
                self.assertEqual(complaints(session), [])
                self.assertIn("poses live.", output(files, "W.TXT"))
                self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_this_dosboxs_real_port_line_reaches_the_port(self):
        lines = self.mine(dosrun.THIS_DOS["real_port"])
        self.assertTrue(lines)
        for com, line in lines:
            with self.subTest(line=line):
                self.assertIn("realport", options(line))
                master, slave = os.openpty()
                device = os.ttyname(slave)[len("/dev/"):]
                fed = re.sub(r"realport:\S+", "realport:" + device, line)
                self.assertEqual(fed, dosrun.real_port(device))
                batch = ["ZAVISER /COM:%d /BAUD:19200 > L.TXT" % com, "ECHO go> G.TXT",
                         "ZAVISER /U > U.TXT"]
                try:
                    with dosrun.start(dosrun.programs("ZAVISER.COM"), batch, timeout=TIMEOUT,
                                      **{"serial%d" % com: fed}) as session:
                        self.assertTrue(dosrun.wait_for_file(session, "G.TXT", TIMEOUT))
                        speed = termios.tcgetattr(master)[4:6]
                        files = session.wait()
                finally:
                    os.close(master)
                    os.close(slave)
                self.assertEqual(complaints(session), [])
                self.assertIn("19200 baud", output(files, "L.TXT"))
                self.assertEqual(speed, [termios.B19200, termios.B19200])


if __name__ == "__main__":
    unittest.main()
