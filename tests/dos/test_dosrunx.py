"""The DOSBox-X back end's handling of a run, against a stand-in runner:
the emulator's own trap is retried, up to three tries in all, and
counted, nothing else is, and
the batch ends with the sentinel the runner waits for."""
import os
import sys
import tempfile
import unittest
from unittest import mock

import dosrun
import dosrunx

FAKE = os.path.join(dosrun.HERE, "fixtures", "fakerunner.py")


class RetryTest(unittest.TestCase):
    def attempt(self, plan):
        """Runs one job on the stand-in; returns (files or the error, runner
        calls, retries counted)."""
        with tempfile.TemporaryDirectory() as work:
            state = os.path.join(work, "state")
            env = dict(os.environ, FAKE_PLAN=",".join(plan), FAKE_STATE=state)
            counts = {"runs": 0, "retried": 0}
            with mock.patch.dict(os.environ, env), mock.patch.object(dosrunx, "counts", counts), \
                    mock.patch.object(dosrunx, "NODE", sys.executable), \
                    mock.patch.object(dosrunx, "RUNNER", FAKE):
                try:
                    result = dosrunx.run({"A.TXT": b"a"}, ["ECHO x"], 5, dosrun.DosRunError,
                                         dosrun.CONFIG)
                except dosrun.DosRunError as e:
                    result = e
            with open(state) as f:
                calls = int(f.read())
        return result, calls, counts["retried"]

    def test_retry_policy(self):
        cases = [(["ok"], True, 1, 0),
                 (["trap", "ok"], True, 2, 1),
                 (["trap", "trap", "ok"], True, 3, 2),
                 (["trap", "trap", "trap", "ok"], False, 3, 2),
                 (["other", "ok"], False, 1, 0),
                 (["trap", "other"], False, 2, 1)]
        for plan, succeeds, calls, retried in cases:
            with self.subTest(plan=plan):
                result, made, counted = self.attempt(plan)
                self.assertEqual(isinstance(result, dict), succeeds, result)
                self.assertEqual(made, calls)
                self.assertEqual(counted, retried)
                if succeeds:
                    self.assertEqual(result["A.TXT"], b"a")
                    batch = dosrun.lines(result["RUN.BAT"])
                    self.assertEqual(batch[-2:], ["ECHO x", "ECHO DOSRUN.END>C:\\DOSRUN.END"])
                    config = dosrun.lines(result["DOSBOX.CNF"])
                    self.assertIn("serial1=disabled", config)
                    self.assertEqual(config[-4:], ["[autoexec]", "mount c .", "c:", "RUN.BAT"])
                else:
                    self.assertIn("emulator failed", str(result))


if __name__ == "__main__":
    unittest.main()
