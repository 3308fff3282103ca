"""The Windows archive, unpacked into an empty folder, runs as its text
file shows: each zavitune line of ZAVIWIN.TXT runs under Wine, and the
lines shown after a command are the start of what it prints; each
zavilink line is a command line zavilink takes (run with --help added,
so that it does not start the link), and shows what it prints too. The
programs are stripped and need no DLL beyond those every Windows PC has.

The Windows build folder comes in ZAVI_WIN_BUILD, its wine-run script in
ZAVI_WINE_RUN.
"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ZAVI_WIN_BUILD", os.path.join(ROOT, "build-win"))
WINE_RUN = os.environ.get("ZAVI_WINE_RUN", os.path.join(BUILD, "wine-run"))
PROGRAMS = ("zavilink", "zavitune")
CONTENTS = {"zavilink.exe", "zavitune.exe", "ZAVIWIN.TXT", "NOD.TRC", "LICENSE.TXT", "CHANGES.TXT"}
# The system's own DLLs, on every Windows PC: what each program may import.
SYSTEM_DLLS = {"KERNEL32.dll", "msvcrt.dll"}
IMPORTS = {"zavilink": SYSTEM_DLLS | {"WS2_32.dll"}, "zavitune": SYSTEM_DLLS}
PROMPT = "C:\\ZAVI>"


def build_zip(work):
    # The release script reads the build folder; the zip goes elsewhere.
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "dist.py"), "windows", BUILD, work],
                   check=True, stdout=subprocess.DEVNULL)
    archives = os.listdir(work)
    assert len(archives) == 1, archives
    with zipfile.ZipFile(os.path.join(work, archives[0])) as z:
        return {name: z.read(name) for name in z.namelist()}


def imports(program):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], check=True,
                          capture_output=True, text=True).stdout
    return {line.split("DLL Name:")[1].strip() for line in dump.splitlines() if "DLL Name:" in line}


def sessions(text):
    """The commands the text shows, each with the lines shown after it up
    to "...", a blank line or the next prompt."""
    shown = []
    collecting = False
    for line in text.split("\r\n"):
        line = line.strip()
        if line.startswith(PROMPT):
            shown.append((line[len(PROMPT):], []))
            collecting = True
        elif not line or line == "...":
            collecting = False
        elif collecting:
            shown[-1][1].append(line)
    return shown


class WindowsDistTest(unittest.TestCase):
    def test_the_archive_runs_as_its_text_shows(self):
        with tempfile.TemporaryDirectory() as work:
            files = build_zip(work)
            self.assertEqual(set(files), CONTENTS)
            text = files["ZAVIWIN.TXT"]
            for name in ("ZAVIWIN.TXT", "LICENSE.TXT", "CHANGES.TXT"):
                self.assertNotIn(b"\n", files[name].replace(b"\r\n", b""), name + " has CR LF")
            lines = text.split(b"\r\n")
            self.assertLessEqual(max(len(line) for line in lines), 78)
            self.assertTrue(all(32 <= b < 127 for line in lines for b in line), "plain ASCII")
            for program in PROGRAMS:
                self.assertNotIn(b".debug_info", files[program + ".exe"], program + ".exe is stripped")

            unpacked = os.path.join(work, "ZAVI")
            os.mkdir(unpacked)
            for name, data in files.items():
                with open(os.path.join(unpacked, name), "wb") as f:
                    f.write(data)
            for program in PROGRAMS:
                self.assertLessEqual(imports(os.path.join(unpacked, program + ".exe")), IMPORTS[program])

            shown = sessions(text.decode("ascii"))
            for program, least in (("zavitune", 2), ("zavilink", 3)):
                commands = [(c, out) for c, out in shown if c.split()[0] == program]
                self.assertGreaterEqual(len(commands), least, program)
                for command, expected in commands:
                    words = command.split()[1:]
                    if program == "zavilink" and "--help" not in words:
                        words.append("--help")
                    result = subprocess.run([WINE_RUN, program + ".exe"] + words,
                                            cwd=unpacked, stdin=subprocess.DEVNULL,
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, command + ": " + result.stderr)
                    self.assertEqual(result.stdout.splitlines()[:len(expected)], expected, command)
            # The chart as the committed one, but for its title, which
            # names the trace as it was given.
            with open(os.path.join(unpacked, "nod.svg"), "rb") as a, \
                    open(os.path.join(ROOT, "examples", "nod.svg"), "rb") as b:
                self.assertEqual(a.read().replace(b"NOD.TRC", b"nod.trc"), b.read())


if __name__ == "__main__":
    unittest.main()
