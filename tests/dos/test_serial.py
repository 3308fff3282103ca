"""ZAVISER on the serial lines of period PCs: every rate on a real port
(DOSBox's directserial, Staging's direct, on a pseudo-terminal, whose
speed follows the UART's divisor), ports on IRQ 5 and on IRQ 10 of the second PIC, the line
diagnostics of /S (interrupts, bytes, overrun, framing and break errors)
and its check that calls under its identifier still reach it; and the
whole chain on a real port: zavilink --serial on one end of a cable of
two pseudo-terminals, DOSBox's real port on the other, ZAVISER, both
programs and the stand-in game, as test_link.py runs it on DOSBox's
nullmodem line.

Run by CTest with ZAVI_DOS_DIR, ZAVI_TUNE and ZAVI_LINK set (DOSBox 0.74
and DOSBox Staging only: the serial lines)."""
import os
import re
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import posefeed  # noqa: E402
import test_link  # noqa: E402
from test_zaviser import Feeder, frame, frame_counts, hexword, output, unframe, wait, ENCODED, LIVE, \
    LOADED, REPORT, WIRE  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs on DOSBox's serial line (Staging's real port is "direct").
DOSES = ("dosbox", "staging")

TIMEOUT = 90
RATES = {115200: termios.B115200, 57600: termios.B57600, 38400: termios.B38400,
         19200: termios.B19200, 9600: termios.B9600}


def line_counts(text):
    """The numbers of /S's Line line."""
    found = re.search(r"Line: (\d+) interrupts, (\d+) bytes; errors: (\d+) overrun, (\d+) parity, "
                      r"(\d+) framing, (\d+) break\.", text)
    return tuple(int(v) for v in found.groups()) if found else None


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class RealPort(unittest.TestCase):
    def test_every_rate_sets_the_port_and_carries_the_frames(self):
        master, slave = os.openpty()
        os.set_blocking(master, False)
        port = os.ttyname(slave)[len("/dev/"):]
        batch = []
        for rate in RATES:
            batch += ["ZAVISER /BAUD:%d > L%d.TXT" % (rate, rate), "ECHO go> G%d.TXT" % rate,
                      wait(300, "6A70", "0301", rate % 1000, 2, 3) + " > W%d.TXT" % rate,
                      "ZAVISER /S > S%d.TXT" % rate, "ZAVISER /U > U%d.TXT" % rate]
        speeds, sent, received = {}, {}, bytearray()
        files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
        try:
            with dosrun.start(files, batch, timeout=TIMEOUT,
                              serial2=dosrun.real_port(port)) as session:
                for rate in RATES:
                    self.assertTrue(dosrun.wait_for_file(session, "G%d.TXT" % rate, TIMEOUT))
                    speeds[rate] = termios.tcgetattr(master)[4:6]
                    # Half a second of frames at 80% of what the rate
                    # carries (a 22-byte frame is 220 bits), as zavilink
                    # paces them, then the final pose.
                    count = rate * 8 // 10 // (10 * WIRE) // 2
                    began = time.monotonic()
                    for n in range(count + 1):
                        pose = (1, 2, 3) if n < count else (rate % 1000, 2, 3)
                        os.write(master, frame(n, *pose))
                        received += self.drain(master)
                        pause = began + (n + 1) * 10 * WIRE / (rate * 0.8) - time.monotonic()
                        if pause > 0:
                            time.sleep(pause)
                    sent[rate] = count + 1
                    while not os.path.exists(os.path.join(session.drive, "U%d.TXT" % rate)):
                        if not session.running():
                            break
                        received += self.drain(master)
                        time.sleep(0.01)
                files = session.wait()
        finally:
            os.close(master)
            os.close(slave)
        for rate, speed in RATES.items():
            with self.subTest(rate=rate):
                self.assertIn("16550A, FIFO on, %d baud" % rate, output(files, "L%d.TXT" % rate))
                self.assertEqual(speeds[rate], [speed, speed])
                self.assertEqual(dosrun.lines(files["W%d.TXT" % rate]),
                                 ["0000 %s 0002 0003" % hexword(rate % 1000)])
                status = output(files, "S%d.TXT" % rate)
                accepted, rejected, other, noise = frame_counts(status)
                counts = line_counts(status)
                if rate <= 57600:
                    self.assertEqual((accepted, rejected, other, noise), (sent[rate], 0, 0, 0))
                    self.assertEqual(counts[1:], (WIRE * sent[rate], 0, 0, 0, 0))
                else:
                    # DOSBox's directserial drops bytes now and then at
                    # 115200 (also with an interrupt a byte, and more
                    # when the machine is busy): the frames still come,
                    # the last one among them, and no line error but
                    # overruns shows.
                    print("%s at 115200: %d of %d frames lost, %d overruns"
                          % (dosrun.THIS_DOS["real_port"], sent[rate] - accepted, sent[rate], counts[2]))
                    self.assertGreater(accepted, sent[rate] // 2)
                    self.assertEqual(counts[3:], (0, 0, 0))
                self.assertEqual(output(files, "U%d.TXT" % rate), "ZAVISER removed.\n")
        # The reports came back over the same port (the first at each
        # loading, then those acknowledging frames).
        reports = unframe(bytes(received))
        self.assertTrue(reports)
        self.assertEqual({r[1] for r in reports} - {REPORT | LOADED}, {REPORT})

    @staticmethod
    def drain(fd):
        data = b""
        try:
            while True:
                data += os.read(fd, 4096)
        except BlockingIOError:
            return data


class Feeders:
    """A Feeder on each of several DOSBox ports."""

    def __init__(self, session, ports):
        self.feeders = [Feeder(session, port) for port in ports]
        for feeder in self.feeders:
            feeder.start()

    def stop(self):
        for feeder in self.feeders:
            feeder.done.set()
            feeder.join(5)


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Lines(unittest.TestCase):
    def test_ports_on_irq_5_and_irq_10_and_a_wrong_irq(self):
        # COM1 on IRQ 5, COM2 on IRQ 10 (the second PIC): each read by its
        # IRQ; on a wrong IRQ no interrupt comes, and /S says so by its
        # counts while frames are sent.
        cases = [("3F8", 5, (100, 5, 5)), ("2F8", 10, (200, 10, 10))]
        batch = []
        for address, irq, pose in cases:
            batch += ["LINKCHK STATE V%d.TXT" % irq, "ZAVISER /PORT:%s /IRQ:%d > L%d.TXT" % (address, irq, irq),
                      "LINKCHK STATE V%d.TXT" % irq]
            batch += dosrun.status_lines(wait(200, "6A70", "0301", *pose), "W.TXT")
            batch += ["ZAVISER /S > S%d.TXT" % irq, "ZAVISER /U > U%d.TXT" % irq, "LINKCHK STATE V%d.TXT" % irq]
        batch += ["ZAVISER /PORT:2F8 /IRQ:11 > L11.TXT"]
        batch += dosrun.status_lines(wait(18, "6A70", "0301", 200, 10, 10), "W.TXT")
        batch += ["ZAVISER /S > S11.TXT", "ZAVISER /U > U11.TXT"]
        ports = [dosrun.free_port(), dosrun.free_port()]
        files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
        with dosrun.start(files, batch, timeout=TIMEOUT,
                          serial1=dosrun.nullmodem(ports[0]) + " irq:5",
                          serial2=dosrun.nullmodem(ports[1]) + " irq:10") as session:
            feeders = Feeders(session, ports)
            for feeder, (_, _, pose) in zip(feeders.feeders, cases):
                feeder.pose = pose + ((0, 0, 0), LIVE)
            try:
                files = session.wait()
            finally:
                feeders.stop()
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0, 0, 1])
        for address, irq, pose in cases:
            with self.subTest(irq=irq):
                self.assertRegex(output(files, "L%d.TXT" % irq),
                                 r"^ZAVISER installed on port %sh \(IRQ %d, 16550A, " % (address.lower(), irq))
                counts = line_counts(output(files, "S%d.TXT" % irq))
                self.assertGreater(counts[0], 0)
                self.assertGreater(counts[1], 0)
                self.assertEqual(output(files, "U%d.TXT" % irq), "ZAVISER removed.\n")
                before, loaded, after = [line.split() for line in dosrun.lines(files["V%d.TXT" % irq])]
                self.assertEqual(after, before, "vectors, PICs and UARTs as before")
                fields = {f.split("=")[0]: f.split("=")[1] for f in loaded}
                vector = "0d" if irq == 5 else "72"
                self.assertNotEqual(fields[vector], dict(f.split("=") for f in before)[vector])
                masks = (int(fields["pic"], 16), int(fields["pic2"], 16))
                if irq == 5:
                    self.assertEqual(masks[0] & 0x20, 0)
                else:
                    self.assertEqual((masks[0] & 0x04, masks[1] & 0x04), (0, 0), "IRQ 10 and the cascade")
        wrong = line_counts(output(files, "S11.TXT"))
        self.assertEqual(wrong[:2], (0, 0), "nothing read: the IRQ is wrong")
        self.assertIn("Frames: 0 accepted", output(files, "S11.TXT"))

    def test_line_errors_are_counted(self):
        # Without transparent:1, DOSBox's nullmodem line passes a break
        # (which comes with a framing error) on byte FFh; interrupts held
        # off for two seconds while frames keep coming overrun the FIFO.
        batch = ["ZAVISER > L.TXT", "ECHO go> GO.TXT", "LINKCHK WAIT 18 6A70 0401 FFFF > NUL",
                 "LINKCHK HOLD 36", "LINKCHK WAIT 18 6A70 0401 FFFF > NUL", "ZAVISER /S > S.TXT",
                 "ZAVISER /U > U.TXT"]
        port = dosrun.free_port()
        files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
        with dosrun.start(files, batch, timeout=TIMEOUT, serial2="nullmodem port:%d" % port) as session:
            feeder = Feeder(session, port, period=0.004)
            feeder.start()
            try:
                self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
                feeder.pose = (1, 2, 3, (0, 0, 0), LIVE)
                time.sleep(0.5)
                feeder.send(b"\xff\x10")
                files = session.wait()
            finally:
                feeder.done.set()
                feeder.join(5)
        interrupts, received, overrun, parity, framing, breaks = line_counts(output(files, "S.TXT"))
        self.assertGreater(interrupts, 0)
        self.assertGreater(received, 0)
        self.assertGreaterEqual(overrun, 1)
        self.assertEqual(parity, 0)
        self.assertGreaterEqual(framing, 1)
        self.assertGreaterEqual(breaks, 1)
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_calls_that_do_not_reach_it_are_reported(self):
        # A driver loaded after ZAVISER that passes other identifiers on
        # still lets calls reach it; one that answers ZAVISER's own
        # identifier takes them: /S tells the three apart.
        batch = ["ZAVISER > L.TXT", "ZAVISER /S > S0.TXT", "TRACKSIM /ID:61 > NUL", "ZAVISER /S > S1.TXT",
                 "TRACKSIM /U > NUL", "TRACKSIM /ID:6A > NUL", "ZAVISER /S > S2.TXT", "TRACKSIM /U > NUL"]
        batch += dosrun.status_lines("ZAVISER /U > U.TXT")
        batch += dosrun.status_lines("ZAVISER /? > Q.TXT")
        files = dosrun.programs("ZAVISER.COM", "TRACKSIM.COM")
        files = dosrun.run(files, batch, timeout=TIMEOUT, serial2="nullmodem port:%d transparent:1"
                           % dosrun.free_port())
        said = [re.search(r"^INT 33h: .*$", output(files, "S%d.TXT" % i), re.M) for i in range(3)]
        self.assertEqual([s.group(0) if s else None for s in said], [
            "INT 33h: calls under ID 6ah reach ZAVISER.",
            "INT 33h: calls under ID 6ah reach ZAVISER through a driver loaded after it.",
            "INT 33h: calls under ID 6ah do not reach ZAVISER: a driver loaded after it takes them. "
            "Load the mouse driver first, then ZAVISER."])
        self.assertEqual(dosrun.statuses(files), [0, 0])
        usage = output(files, "Q.TXT")
        self.assertTrue(usage.startswith("usage: ZAVISER [/COM:n] [/PORT:hhh] [/IRQ:n] [/BAUD:n]"), usage)
        for switch in ("/BAUD:n", "/NOFIFO", "/ECHO", "/CHANGE91", "Exit status"):
            self.assertIn(switch, usage)


class RealPortLine:
    """A real port for test_link.ScriptedMotion: zavilink --serial on one
    end of a posefeed.Cable, DOSBox's directserial on the other, both at
    BAUD (directserial overruns the emulated UART now and then at 115200,
    and loses frames)."""
    BAUD = 38400
    zaviser = "ZAVISER /BAUD:%d /ECHO" % BAUD

    def __init__(self):
        self.notes = posefeed.Cable()
        self.serial2 = dosrun.real_port(self.notes.port)

    def start(self, session, on_echo):
        self.notes.on_echo = on_echo
        self.notes.start()
        return ["--serial", self.notes.device, "--baud", str(self.BAUD)]

    def stop(self):
        self.notes.stop()

    @staticmethod
    def check_frames(test, status):
        """What ZAVISER /S says of the frames: directserial overruns the
        emulated UART now and then also at this rate while the programs
        start (a few in a thousand frames, measured); every frame lost went
        with an overrun the driver counted, and nothing else went wrong on
        the line."""
        accepted, rejected, other, noise = frame_counts(status)
        counts = line_counts(status)
        # An overrun costs a byte, which leaves its frame a byte short (noise)
        # or, a delimiter, joins the frame to its neighbour's run.
        test.assertLessEqual(rejected, 2 * counts[2], status)
        test.assertLessEqual(noise, 2 * WIRE * counts[2], status)
        # A frame short of three bytes looks like one of the first version.
        test.assertLessEqual(other, counts[2], status)
        test.assertLessEqual(rejected + noise // ENCODED + other, accepted // 100, status)
        test.assertEqual(counts[3:], (0, 0, 0), status)


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Zavilink(test_link.ScriptedMotion, unittest.TestCase):
    def test_scripted_motion_on_a_real_port_reaches_both_programs(self):
        line = RealPortLine()
        began = time.monotonic()
        figures = self.scripted_motion(line)
        seconds = time.monotonic() - began
        self.assertEqual(figures["line"], line.notes.device)
        # Reports came back and kept the window open: with the window
        # closed, no more than its 8 frames and the keep-alives (4 a
        # second) would have gone out, a small share of the 128 a second
        # zavilink sends at 38400 baud.
        self.assertGreater(line.notes.reports, 0)
        self.assertGreater(figures["frames"], 4 * (6 + 4 * seconds))
        self.assertGreater(figures["served"], 0)


if __name__ == "__main__":
    unittest.main()
