"""The link on a noisy serial line: zavilink --serial on one end of a
cable of two pseudo-terminals that flips bits on their way, DOSBox's
real port (directserial; Staging's direct) and ZAVISER at 38400 baud on
the other, and YAWWATCH in DOS noting each new pose of a stepped head
motion. A table of bit error rates, towards DOS, back towards zavilink
and both ways: the poses keep coming at the rate of the frames that
survive (the longest time without a new pose in DOS stays within the
case's bound), and no pose reaches DOS that was not sent.

Run by CTest with ZAVI_DOS_DIR and ZAVI_LINK set (DOSBox 0.74 and
Staging: the serial line)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import posefeed  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs on DOSBox's serial line (Staging's real port is "direct").
DOSES = ("dosbox", "staging")

BUILD = os.path.abspath(os.path.join(dosrun.dos_dir(), ".."))
LINK = posefeed.zavilink_command(BUILD)

# (towards DOS, back towards zavilink, the longest gap allowed in seconds).
# About 84% of the frames survive 1e-3, 17% survive 1e-2.
CASES = [(1e-3, 1e-3, 0.25), (1e-2, 0.0, 1.0), (0.0, 1e-2, 1.0), (1e-2, 1e-2, 1.0)]
PHASE_SECONDS = 6


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class NoisyLine(unittest.TestCase):
    def test_poses_keep_coming_at_the_rate_of_the_frames_that_survive(self):
        files = dosrun.programs("ZAVISER.COM", "YAWWATCH.COM")
        results, wrong = posefeed.noisy_line(LINK, files, [(d, l, PHASE_SECONDS) for d, l, _ in CASES])
        print("bit errors to DOS / back: longest gap, share of the poses that arrived")
        for r in results:
            print("  %g / %g: %.0f ms, %.0f%% of %d" % (r["to_dos"], r["to_link"], 1000 * r["gap"],
                                                       100 * r["share"], r["steps"]))
        self.assertEqual(wrong, [], "poses that were never sent")
        self.assertEqual(len(results), len(CASES))
        for (to_dos, to_link, most), r in zip(CASES, results):
            with self.subTest(to_dos=to_dos, to_link=to_link):
                self.assertLessEqual(r["gap"], most)
                self.assertGreater(r["share"], 0)


if __name__ == "__main__":
    unittest.main()
