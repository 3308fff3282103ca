"""Why no live poses reach the game, as ZAVISER /WAIT and /S tell it, with
the real zavilink on DOSBox's nullmodem line: zavilink not running, no
pose sender, a sender whose poses are all exactly 0, a line that changes
bytes (the serial2= line without transparent:1), and live poses. Each
cause has its own line and exit status.

Run by CTest with ZAVI_DOS_DIR and ZAVI_LINK set."""
import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import posefeed  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs on DOSBox's serial line (Staging's real port is "direct").
DOSES = ("dosbox", "staging")

BUILD = os.path.abspath(os.path.join(dosrun.dos_dir(), ".."))
LINK = posefeed.zavilink_command(BUILD)
TIMEOUT = 90

NO_FRAMES = ("no frames in 1 s: is zavilink running, and does DOSBox's configuration have "
             "serial2=nullmodem port:7333 transparent:1 (or on a PC, the cable in COM2)?")
NO_POSES = ("connected to zavilink, but zavilink gets no poses: start opentrack's output to UDP port "
            "4242.")
ZEROS = ("poses are all exactly zero: the tracker is not tracking (is opentrack's input started, the "
         "camera on?).")
LIVE = "poses live."
DAMAGED = (r"the line changes bytes \(\d+% of them are in no valid frame\): add transparent:1 to "
           r"DOSBox's serial2= line \(on a PC, check the cable and the rate\)\.")
WAITING = "ZAVISER: waiting for poses on COM2... "


def delay(ticks):
    """A batch line that waits about ticks timer ticks (LINKCHK waits for
    readings that never come)."""
    return "LINKCHK WAIT %d 6A70 0401 FFFF > NUL" % ticks


def moving():
    """A head that moves, away from 0 and with small negative angles (whose
    high byte is 0xFF) now and then."""
    t = time.monotonic()
    return (20 * math.sin(t), -2.0 + 3 * math.sin(3 * t), 1.0)


class Phases:
    """Runs batch in DOSBox with serial2 on `line`, and at each file the
    batch writes (in order) the host's step: start zavilink, start or
    change the pose sender."""

    def __init__(self, test, batch, steps, transparent=True):
        self.test, self.batch, self.steps, self.transparent = test, batch, steps, transparent
        self.link = self.sender = None
        self.pose = None

    def run(self):
        port = dosrun.free_port()
        line = dosrun.nullmodem(port) if self.transparent else "nullmodem port:%d" % port
        files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
        try:
            with dosrun.start(files, self.batch, timeout=TIMEOUT, serial2=line) as session:
                for name, step in self.steps:
                    self.test.assertTrue(dosrun.wait_for_file(session, name, TIMEOUT), name)
                    step(self, port)
                return session.wait()
        finally:
            if self.sender:
                self.sender.stop()
            if self.link:
                self.link.stop()
                self.link.kill()

    def start_link(self, port):
        self.link = posefeed.Zavilink(LINK, port)

    def send(self, pose):
        self.pose = pose
        if not self.sender:
            self.sender = posefeed.Sender(self.link.port, lambda: self.pose())
            self.sender.start()


def said(files, name):
    return dosrun.said(files.get(name, b"<missing>"))


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Causes(unittest.TestCase):
    def test_each_cause_has_its_line_and_status(self):
        batch = ["ZAVISER > LOAD.TXT"]
        batch += dosrun.status_lines("ZAVISER /WAIT:1 > W0.TXT")
        batch += dosrun.status_lines("ZAVISER /S > S0.TXT")
        # zavilink, no sender: only its keep-alives come.
        batch += ["ECHO l> LINK.TXT", delay(36)]
        batch += dosrun.status_lines("ZAVISER /WAIT:2 > W1.TXT")
        # Poses of exact zeros, for more than the second after which
        # zavilink's frames say so.
        batch += ["ECHO z> ZEROS.TXT", delay(45)]
        batch += dosrun.status_lines("ZAVISER /WAIT:2 > W2.TXT")
        batch += dosrun.status_lines("ZAVISER /S > S2.TXT")
        batch += ["ECHO m> MOVING.TXT", delay(9)]
        batch += dosrun.status_lines("ZAVISER /WAIT:10 > W3.TXT")
        batch += dosrun.status_lines("ZAVISER /S > S3.TXT")
        batch += ["ZAVISER /U > U.TXT"]
        steps = [("LINK.TXT", lambda p, port: p.start_link(port)),
                 ("ZEROS.TXT", lambda p, port: p.send(lambda: (0.0, 0.0, 0.0))),
                 ("MOVING.TXT", lambda p, port: p.send(moving))]
        files = Phases(self, batch, steps).run()
        self.assertEqual(dosrun.statuses(files), [4, 4, 8, 9, 9, 0, 0])
        self.assertEqual(said(files, "W0.TXT"), WAITING + NO_FRAMES + "\n")
        self.assertTrue(said(files, "S0.TXT").endswith(
            "Check: " + NO_FRAMES.replace(" in 1 s", "") + "\n"), said(files, "S0.TXT"))
        self.assertEqual(said(files, "W1.TXT"), WAITING + NO_POSES + "\n")
        self.assertEqual(said(files, "W2.TXT"), WAITING + ZEROS + "\n")
        self.assertIn("Head data: live, but every pose is exactly 0.\n", said(files, "S2.TXT"))
        self.assertTrue(said(files, "S2.TXT").endswith("Check: " + ZEROS + "\n"), said(files, "S2.TXT"))
        self.assertEqual(said(files, "W3.TXT"), WAITING + LIVE + "\n")
        self.assertTrue(said(files, "S3.TXT").endswith("Check: " + LIVE + "\n"), said(files, "S3.TXT"))
        self.assertEqual(said(files, "U.TXT"), "ZAVISER removed.\n")

    def test_a_line_that_changes_bytes(self):
        # DOSBox's nullmodem line without transparent:1 takes each 0xFF
        # and the byte after it for a signal of its own: a share of the
        # frames comes damaged, the rest good, and the poses look live.
        batch = ["ZAVISER > LOAD.TXT", "ECHO m> MOVING.TXT", delay(9)]
        batch += dosrun.status_lines("ZAVISER /WAIT:10 > W.TXT")
        batch += [delay(18)]
        batch += dosrun.status_lines("ZAVISER /S > S.TXT")
        batch += ["ZAVISER /U > U.TXT"]

        def start(p, port):
            p.start_link(port)
            p.send(moving)

        files = Phases(self, batch, [("MOVING.TXT", start)], transparent=False).run()
        self.assertEqual(dosrun.statuses(files), [10, 10])
        self.assertRegex(said(files, "W.TXT"), "^" + WAITING.replace(".", r"\.") + DAMAGED + "\n$")
        self.assertRegex(said(files, "S.TXT"), "Check: " + DAMAGED + "\n$")
        self.assertEqual(said(files, "U.TXT"), "ZAVISER removed.\n")

    def test_line_noise_is_damage_not_another_version(self):
        # Bytes no sender sends, fed on the line: a long run of 55h without
        # a zero byte, and random bytes, a run of which is 17 bytes long
        # (the first version's frame length) without being such a frame.
        import random
        noises = [b"\x55" * 2000, random.Random(5).randbytes(20000)]
        batch = []
        for n in range(len(noises)):
            batch += ["ZAVISER > LOAD.TXT", "ECHO n> N%d.TXT" % n, delay(72)]
            batch += dosrun.status_lines("ZAVISER /WAIT:1 > W%d.TXT" % n)
            batch += dosrun.status_lines("ZAVISER /S > S%d.TXT" % n)
            batch += ["ZAVISER /U > NUL"]
        port = dosrun.free_port()
        files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
        with dosrun.start(files, batch, timeout=TIMEOUT, serial2=dosrun.nullmodem(port)) as session:
            for n, noise in enumerate(noises):
                self.assertTrue(dosrun.wait_for_file(session, "N%d.TXT" % n, TIMEOUT))
                with dosrun.connect(port, session) as line:
                    # At about the line's rate, so that DOSBox drops none.
                    for at in range(0, len(noise), 512):
                        line.sendall(noise[at:at + 512])
                        time.sleep(0.05)
            files = session.wait()
        self.assertEqual(dosrun.statuses(files), [10, 10, 10, 10])
        for n in range(len(noises)):
            with self.subTest(noise=n):
                self.assertRegex(said(files, "W%d.TXT" % n), "^" + WAITING.replace(".", r"\.") + DAMAGED + "\n$")
                self.assertRegex(said(files, "S%d.TXT" % n), "Check: " + DAMAGED + "\n$")


if __name__ == "__main__":
    unittest.main()
