"""The serial chain on a real UART model: zavilink -> qemu's COM2 socket
-> ZAVISER on FreeDOS (a 16550A, and with /PORT /IRQ a third UART at 2E8h
on IRQ 10) -> the driver's readings, with frames lost and rejected
printed. The frames are counted by zavilink's totals and ZAVISER /S."""
import os
import re
import sys
import time
import unittest

import dosrun
import dosrunq
import posefeed

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs zavilink through qemu's emulated UARTs (DOSBox's line:
# test_zaviser.py).
DOSES = ("freedos",)

BUILD = os.path.dirname(os.path.abspath(dosrun.dos_dir()))


@dosrun.only_on(DOSES, "DOSBox's line: test_zaviser.py")
@unittest.skipUnless(dosrun.have_dosbox(), "qemu not installed")
class ChainTest(unittest.TestCase):
    def test_poses_through_emulated_uarts(self):
        for name, load in (("COM2", "ZAVISER"), ("2E8h IRQ 10", "ZAVISER /PORT:2E8 /IRQ:10")):
            with self.subTest(uart=name):
                port = dosrun.free_port()
                if name == "COM2":
                    serial, uarts = {"serial2": "socket:%d" % port}, ()
                else:
                    serial, uarts = {"serial2": "null"}, [(port, 0x2E8, 10)]
                # zavilink starts once ZAVISER is loaded (what a sender
                # writes before that waits in qemu's socket, and the byte
                # the UART held is dropped at the load, cutting a frame);
                # the poses run, /S is read, zavilink stops while LINKCHK
                # waits about 2 s, and /S is read once more for the counts.
                batch = ["%s > LOAD.TXT" % load, "ECHO loaded> COM1",
                         "ZAVISER /WAIT:30 > WAIT.TXT",
                         "ZAVISER /S > S1.TXT", "ECHO counted> COM1",
                         "LINKCHK WAIT 36 6A70 0301 FFFF > NUL", "ZAVISER /S > S2.TXT",
                         "ZAVISER /U > U.TXT"]
                files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
                with dosrunq.Machine(files, batch, timeout=90, serial=serial,
                                     uarts=uarts) as machine:
                    loaded = machine.wait_for_com1("loaded", timeout=60)
                    self.assertIsNotNone(loaded, machine.com1_text())
                    with posefeed.Zavilink(posefeed.zavilink_command(BUILD), port,
                                           "--quiet") as link:
                        with posefeed.Sender(link.port, lambda: (20.0, 0.0, 0.0)):
                            seen = machine.wait_for_com1("counted", loaded, timeout=60)
                        _, said = link.stop()
                    out = machine.wait(dosrun.DosRunError)
                self.assertIsNotNone(seen, machine.com1_text())
                self.assertIn("poses live.", dosrun.said(out["WAIT.TXT"]))
                state = dosrun.said(out["S2.TXT"])
                accepted, rejected = (int(v) for v in re.search(
                    r"Frames: (\d+) accepted, (\d+) rejected", state).groups())
                sent = posefeed.totals(said)["frames"]
                lost = sent - accepted
                sys.stderr.write("chain %s: %d frames out, %d accepted, %d rejected, %d lost\n"
                                 % (name, sent, accepted, rejected, lost))
                self.assertIn("Readings: yaw %d," % posefeed.units(20.0), state)
                self.assertEqual((lost, rejected), (0, 0), state)
                self.assertEqual(dosrun.text(out["U.TXT"]), "ZAVISER removed.\n")


if __name__ == "__main__":
    unittest.main()
