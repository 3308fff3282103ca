"""make demo on the DOSBox a player has: scripts/demo.py runs its whole
route (the serial line, both programs) in the DOSBox it is given, else in
a dosbox-staging found on PATH, else in DOSBox 0.74, and says which; a
program that is no DOSBox is refused.

Run by CTest with ZAVI_DOS_DIR set (the demo takes the build folder above
it)."""
import os
import subprocess
import sys
import tempfile
import unittest

import dosrun

DEMO = os.path.join(dosrun.HERE, "..", "..", "scripts", "demo.py")
BUILD = os.path.dirname(os.path.abspath(dosrun.dos_dir()))


def demo(path, *given):
    """demo.py's exit status and output, with PATH as given."""
    env = dict(os.environ, PATH=path)
    env.pop("ZAVI_DOS_BACKEND", None)
    said = subprocess.run([sys.executable, DEMO, BUILD] + list(given), capture_output=True, text=True,
                          env=env, stdin=subprocess.DEVNULL, timeout=300)
    return said.returncode, said.stdout + said.stderr


class DemoTest(unittest.TestCase):
    def test_the_dosbox_it_runs_in(self):
        staging = dosrun.staging_path()
        with tempfile.TemporaryDirectory() as bin_dir:
            os.symlink(staging, os.path.join(bin_dir, "dosbox-staging"))
            plain = os.environ["PATH"]
            found = bin_dir + os.pathsep + plain
            fake = os.path.join(bin_dir, "notdosbox")
            with open(fake, "w") as f:
                f.write("#!/bin/sh\nexit 1\n")
            os.chmod(fake, 0o755)
            cases = [(found, [], "DOSBox: dosbox-staging, version 0.82.2",
                      os.path.join(bin_dir, "dosbox-staging")),
                     (found, [dosrun.DOSBOX], "DOSBox: DOSBox version 0.74", dosrun.DOSBOX),
                     (plain, [staging], "DOSBox: dosbox-staging, version 0.82.2", staging),
                     (plain, [""], "DOSBox: DOSBox version 0.74", dosrun.DOSBOX)]
            for path, given, first, emulator in cases:
                with self.subTest(given=given, found=path == found):
                    status, out = demo(path, *given)
                    self.assertEqual(status, 0, out)
                    self.assertEqual(out.splitlines()[0][:len(first)], first)
                    self.assertTrue(out.splitlines()[0].endswith("(%s)" % emulator))
                    self.assertIn("the game saw the turn: yes, and the nod: yes", out)
                    self.assertEqual(out.count("replay tool identical"), 2, out)
            status, out = demo(plain, fake)
            self.assertEqual(status, 1)
            self.assertIn("demo: %s does not run as a DOSBox" % fake, out)


if __name__ == "__main__":
    unittest.main()
