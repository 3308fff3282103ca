"""Fresh poses whatever happens downstream: zavilink keeps no more frames
out than the driver has acknowledged, so what reaches the game is the
newest pose, not a backlog. YAWWATCH in DOS creates a file the moment the
head yaw it reads changes; a watcher of the mounted folder sees when each
step of a stepped head motion arrived, independently of the driver's own
reports. One emulator run per scenario: DOSBox stopped and going on, more
poses than the line carries, a slow sender at the lowest --rate.

Run by CTest with ZAVI_DOS_DIR and ZAVI_LINK set (DOSBox 0.74 and Staging
only: the serial line)."""
import os
import re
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
FINAL_STEP = 600        # a step the motion never reaches by itself
WINDOW_FRAMES = 16      # zavilink's frames out unacknowledged at most on DOSBox's line


def watch(sender_rate, zavilink_args, script):
    """YAWWATCH under ZAVISER, zavilink fed a stepped motion at
    sender_rate (posefeed.watch)."""
    batch = ["ZAVISER > LOAD.TXT", "ECHO go> GO.TXT"]
    batch += dosrun.status_lines("YAWWATCH 6A 1500 > W.TXT")
    batch += ["ZAVISER /U > U.TXT"]
    files = dosrun.programs("ZAVISER.COM", "YAWWATCH.COM")
    return posefeed.watch(LINK, files, batch, sender_rate, zavilink_args, script, timeout=TIMEOUT)


def seen_steps(steps, watcher, after, before):
    """The steps of the motion whose files appeared from `after` to `before`."""
    return sorted(k for k in steps.first if k not in (FINAL_STEP, posefeed.END_STEP)
                  and after <= (watcher.when(posefeed.step_file(k)) or -1) < before)


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Fresh(unittest.TestCase):
    def finish(self, files, status, said):
        self.assertEqual(dosrun.statuses(files), [0], "YAWWATCH saw the end mark")
        self.assertEqual(status, 0, said)
        self.assertEqual(dosrun.text(files.get("U.TXT", b"")), "ZAVISER removed.\n")

    def test_a_stopped_dosbox_gets_the_newest_pose_not_the_backlog(self):
        # However long the stop, what the driver hands out after DOSBox
        # goes on and before the new pose is at most the window's poses
        # (the probes of the stop carry none): not every step of the stop,
        # which a backlog in the sockets would replay.
        for stop_seconds in (3.0, 8.0):
            with self.subTest(stop=stop_seconds):
                moments = {}

                def script(session, steps, watcher, link):
                    time.sleep(1.5)
                    session.pause()
                    time.sleep(stop_seconds)     # the head goes on moving meanwhile
                    steps.hold(FINAL_STEP)
                    time.sleep(0.1)
                    session.resume()
                    moments["resumed"] = time.monotonic()
                    posefeed.wait_for_step(watcher, FINAL_STEP, 20)

                files, steps, watcher, status, said = watch(posefeed.RATE, [], script)
                self.finish(files, status, said)
                final = watcher.when(posefeed.step_file(FINAL_STEP))
                self.assertIsNotNone(final, "the pose after the stop never reached the driver")
                replayed = seen_steps(steps, watcher, moments["resumed"], final)
                stopped_steps = int(stop_seconds / steps.period)
                print("stop of %.1f s: the new pose in DOS %.0f ms after DOSBox went on, %d old steps "
                      "of %d replayed before it" % (stop_seconds, 1000 * (final - moments["resumed"]),
                                                    len(replayed), stopped_steps))
                self.assertLessEqual(len(replayed), WINDOW_FRAMES, replayed)

    def test_more_poses_than_the_line_carries_do_not_pile_up(self):
        seconds = 8.0
        lag = {}

        def script(session, steps, watcher, link):
            time.sleep(seconds)
            now = steps.current()
            newest = max([k for k in steps.first if watcher.when(posefeed.step_file(k))] or [0])
            lag["steps"] = now - newest

        # 1000 poses a second, each 22 bytes on a line that carries about
        # 520 frames a second.
        files, steps, watcher, status, said = watch(1000, ["--rate", "1000"], script)
        self.finish(files, status, said)
        late = posefeed.step_latencies(steps, watcher, first=int(seconds / steps.period / 2))
        print("overload for %.0f s: the driver %d steps (%.0f ms) behind at the end; step latency "
              "p50 %.1f ms, max %.1f ms over the second half" % (
                  seconds, lag["steps"], lag["steps"] * steps.period * 1000,
                  1000 * posefeed.percentile(late.values(), 0.5), 1000 * max(late.values())))
        # A backlog would be seconds (tens of steps) behind by now.
        self.assertLess(lag["steps"], 20)
        self.assertEqual(posefeed.totals(said)["connections"], 1)

    def test_a_slow_sender_at_the_lowest_rate_stays_live(self):
        # A pose every 0.8 s, frames at most 4 a second: the driver must
        # not take the head for stale (half a second without a frame)
        # between two poses.
        samples = 12
        batch = ["ZAVISER > LOAD.TXT", "ECHO go> GO.TXT",
                 "LINKCHK WAIT 200 6A70 0301 %04X" % posefeed.units(10.0)]
        for i in range(samples):
            batch += ["ZAVISER /S > S%d.TXT" % i, "LINKCHK WAIT 4 6A70 0401 FFFF > NUL"]
        batch += ["ZAVISER /U > U.TXT"]
        port = dosrun.free_port()
        files = dosrun.programs("ZAVISER.COM", "LINKCHK.COM")
        with dosrun.start(files, batch, timeout=TIMEOUT, serial2=dosrun.nullmodem(port)) as session:
            with posefeed.Zavilink(LINK, port, "--quiet", "--rate", "4") as link:
                with posefeed.Sender(link.port, lambda: (10.0, 0.0, 0.0), rate=1.25):
                    out = session.wait()
                status, said = link.stop()
        self.assertEqual(status, 0, said)
        states = [re.search(r"Head data: ([^.,;]+)", dosrun.text(out.get("S%d.TXT" % i, b"")))
                  for i in range(samples)]
        self.assertEqual([s.group(1) if s else None for s in states], ["live"] * samples)
        self.assertEqual(dosrun.text(out.get("U.TXT", b"")), "ZAVISER removed.\n")


if __name__ == "__main__":
    unittest.main()
