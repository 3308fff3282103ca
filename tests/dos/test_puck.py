"""End to end with a gamepad as the puck: zavilink's gamepad puck, with
SDL's virtual joystick in place of a controller (zavilink_padtest), sends
its frames through DOSBox's nullmodem line to ZAVISER, and ZAVIFENN hands
the puck to the stand-in game: the stick as the puck's pitch, the puck's
buttons as the button bits of the functions bound to them; unplugging the
controller releases them.

Run by CTest with ZAVI_DOS_DIR and ZAVI_PADTEST set, or by hand from the
build folder's defaults.
"""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs on DOSBox's serial line (Staging's real port is "direct").
DOSES = ("dosbox", "staging")

ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))
BUILD = os.path.abspath(os.path.join(dosrun.dos_dir(), ".."))
PADTEST = os.environ.get("ZAVI_PADTEST") or os.path.join(BUILD, "tests", "zavilink", "zavilink_padtest")
TIMEOUT = 90
REQUESTS, TICKS = 70, 2     # 7.7 s of requests, one every 2 timer ticks
PHASE = 2.0                 # seconds each controller state is held
# ZAVIFENN's default slots: puck button 1 alone is slot 0 (fire), button 2
# alone slot 1 (open); slot 7 is always on.
FIRE, OPEN, ALWAYS = 0x01, 0x02, 0x80


class PadTest:
    """zavilink_padtest as a child process, connected to DOSBox's port."""

    def __init__(self, dosbox_port):
        self.process = subprocess.Popen(
            [PADTEST, "--listen", "127.0.0.1:0", "--dosbox", "127.0.0.1:%d" % dosbox_port],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline()

    def do(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def stop(self):
        return dosrun.finish(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        return False


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class GamepadPuck(unittest.TestCase):
    def test_stick_and_buttons_reach_the_game_and_unplugging_releases_them(self):
        files = dosrun.programs("ZAVISER.COM", "ZAVIFENN.COM", "GAMESIM.COM", "KEYFEED.COM", "LINKCHK.COM")
        files["ZAVIFENN.INI"] = b""
        # The game starts once the driver has the puck as first set: the
        # stick pulled back (pitch 4000h), with its button already held.
        batch = ["ZAVISER > LOAD.TXT"]
        batch += dosrun.status_lines("LINKCHK WAIT 200 6A70 0401 0000 4000 0000 > WAIT.TXT")
        batch += ["KEYFEED ENTER",
                 "ZAVIFENN -launch GAMESIM.COM /N:%d /T:%d > ZAVIFENN.OUT" % (REQUESTS, TICKS),
                 "ZAVISER /U > U.TXT"]
        port = dosrun.free_port()
        answers = []
        with dosrun.start(files, batch, timeout=TIMEOUT, serial2=dosrun.nullmodem(port)) as session:
            with PadTest(port) as pad:
                self.assertIn("frames to DOSBox", pad.first_line)
                answers += [pad.do("attach"), pad.do("state 0 32767 a")]
                self.assertTrue(dosrun.wait_for_file(session, "GAME.TXT", TIMEOUT))
                time.sleep(PHASE)
                answers.append(pad.do("state 0 0 b"))
                time.sleep(PHASE)
                answers.append(pad.do("detach"))
                files = session.wait()
                status, said = pad.stop()
        self.assertEqual(answers, ["ok"] * len(answers))
        self.assertEqual(status, 0, said)
        self.assertEqual(dosrun.statuses(files), [0])
        self.assertEqual(dosrun.text(files.get("U.TXT", b"")), "ZAVISER removed.\n")
        rows = [[int(v) for v in line.split(",")] for line in dosrun.lines(files["GAME.CSV"])[1:]]
        self.assertEqual(len(rows), REQUESTS)
        # The three phases in order: fire held with the stick pulled back,
        # then open held with the stick centred, then nothing once unplugged.
        phases = []
        for row in rows:
            pitch, state = row[4], row[7]
            self.assertEqual(state & ALWAYS, ALWAYS)
            phase = {(FIRE, True): "fire", (OPEN, False): "open", (0, False): "released"}.get(
                (state & (FIRE | OPEN), pitch != 0), "other")
            if not phases or phases[-1] != phase:
                phases.append(phase)
        self.assertEqual(phases, ["fire", "open", "released"], rows)


if __name__ == "__main__":
    unittest.main()
