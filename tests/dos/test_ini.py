"""The DOS build reads an INI file exactly as the host build does: the same
bytes on standard output and standard error, line ends aside."""
import os
import subprocess
import tempfile
import unittest

import dosrun
import profiles

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

BIN = os.environ.get("ZAVI_DOS_DIR", os.path.join(dosrun.HERE, "..", "..", "build", "dos"))
HOSTBIN = os.path.join(BIN, "..")
FIXTURE = os.path.join(dosrun.HERE, "fixtures", "errors.ini")


class IniTest(unittest.TestCase):
    def test_dos_and_host_print_the_same(self):
        with open(FIXTURE, "rb") as f:
            ini = f.read()
        for program, ini_name in ((row.program, row.ini) for row in profiles.rows()):
            with self.subTest(program=program):
                out = dosrun.run({program + ".COM": os.path.join(BIN, program + ".COM"),
                                  "ERRTO.COM": os.path.join(BIN, "ERRTO.COM"),
                                  "KEYFEED.COM": os.path.join(BIN, "KEYFEED.COM"),
                                  ini_name: ini},
                                 ["KEYFEED X", "ERRTO ERR.TXT %s.COM > OUT.TXT" % program],
                                 timeout=30)
                with tempfile.TemporaryDirectory() as work:
                    with open(os.path.join(work, ini_name.lower()), "wb") as f:
                        f.write(ini)
                    host = subprocess.run([os.path.join(HOSTBIN, program.lower() + "-host")],
                                          cwd=work, input=b"x", capture_output=True)
                dos_out = dosrun.text(out["OUT.TXT"])
                dos_err = dosrun.text(out.get("ERR.TXT", b""))
                self.assertEqual(dos_out, host.stdout.decode("latin-1"))
                self.assertEqual(dos_err, host.stderr.decode("latin-1"))
                # The run went through every line up to the Ctrl-Z and no further.
                self.assertIn("Unknown command: vectorx\n", dos_err)
                self.assertIn("100% %s %d done\n", dos_out)
                self.assertNotIn("never", dos_out)
                self.assertTrue(dos_out.endswith("ZAVI.COM not loaded.\n"), dos_out)


if __name__ == "__main__":
    unittest.main()
