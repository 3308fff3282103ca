"""The bridge serving the stand-in game in the emulator, for both programs.

Each run loads the stand-in tracker driver with a trace, feeds the keys
the run needs, starts the bridge (standard error to ERR.TXT) and then
probes the largest free memory block and vectors 60h..66h, before and after.
The game's answers are compared with the replay tool on the same INI file
and trace.
"""
import os
import subprocess
import tempfile
import unittest

import dosrun
import profiles

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

BIN = os.environ.get("ZAVI_DOS_DIR", os.path.join(dosrun.HERE, "..", "..", "build", "dos"))
TUNE = os.environ.get("ZAVI_TUNE", os.path.join(BIN, "..", "tools", "zavitune", "zavitune"))

PROGRAMS = [(row.com, row.name, row.ini) for row in profiles.rows()]

TRACE = b"""\
# yaw pitch roll puckpitch puckroll buttons
0 0 0 0 0 0
100 10 -129 2500 200 1
300 70 2500 -2500 -1200 3
300 5 -3000 0 0 7
-32000 6000 0 0 0 5
32000 -6000 0 0 0 6
640 0 0 0 0 2
640 0 0 0 0 4
"""

FACING = "ATTENTION: FACE Forward and Press any key\n"


def tool(name):
    return os.path.join(BIN, name)


def status(out):
    lines = dosrun.text(out.get("STATUS.TXT", b"")).split()
    return [int(line[3:]) for line in lines if line.startswith("rc=")]


def probes(out, name):
    """[(free paragraphs, {vector: 'SSSS:OOOO'})] per line of a PROBE file."""
    result = []
    for line in dosrun.text(out.get(name, b"")).splitlines():
        fields = line.split()
        free = int(fields[0][5:], 16)
        vectors = {int(f[:2], 16): f[3:] for f in fields[1:]}
        result.append((free, vectors))
    return result


def replay(profile, ini, trace, extra=(), tune=None):
    """What the replay tool (tune, else ZAVI_TUNE's) computes: (csv text,
    block bytes)."""
    with tempfile.TemporaryDirectory() as work:
        paths = {}
        for name, data in (("t.ini", ini), ("t.trc", trace)):
            paths[name] = os.path.join(work, name)
            with open(paths[name], "wb") as f:
                f.write(data)
        block = os.path.join(work, "t.blk")
        args = [tune or TUNE, "--profile", profile, "--ini", paths["t.ini"], "--block", block]
        args += list(extra) + [paths["t.trc"]]
        run = subprocess.run(args, check=True, capture_output=True, stdin=subprocess.DEVNULL)
        with open(block, "rb") as f:
            return run.stdout.decode().replace("\r\n", "\n"), f.read()


def run_bridge(program, ini_name, ini, keys, args="", trace=TRACE, before=(), driver="/ID:60",
               game_files=True, extra_files=None):
    files = {program: tool(program), "TRACKSIM.COM": tool("TRACKSIM.COM"),
             "KEYFEED.COM": tool("KEYFEED.COM"), "ERRTO.COM": tool("ERRTO.COM"),
             "PROBE.COM": tool("PROBE.COM"), "T.TRC": trace, ini_name: ini}
    files.update(extra_files or {})
    if game_files:
        files["GAMESIM.COM"] = tool("GAMESIM.COM")
    batch = ["TRACKSIM %s /TRACE:T.TRC" % driver] + list(before)
    batch += ["PROBE BEFORE.TXT"]
    # KEYFEED starts the bridge itself once the keys are in: a Ctrl-C left
    # in the buffer between two lines of the batch is FreeCOM's, which
    # stops the batch at "Terminate batch job?".
    command = "ERRTO.COM ERR.TXT %s %s" % (program, args)
    if keys:
        command = "KEYFEED %s /RUN %s" % (keys, command)
    batch += dosrun.status_lines("%s > OUT.TXT" % command)
    batch += ["PROBE AFTER.TXT"]
    return dosrun.run(files, batch, timeout=30)


class ServeTest(unittest.TestCase):
    def check_given_back(self, out):
        before, after = probes(out, "BEFORE.TXT"), probes(out, "AFTER.TXT")
        self.assertEqual(len(before), 1)
        self.assertEqual(len(after), 1)
        self.assertEqual(after[0][1], before[0][1], "vectors 60h..66h as before")
        self.assertEqual(after[0][0], before[0][0], "all memory given back")

    def test_full_run_matches_the_replay(self):
        for program, profile, ini_name in PROGRAMS:
            with self.subTest(program=program):
                ini = b"application = gamesim.com\r\nargs = /N:8\r\nheadrollthresh = 100\r\n" \
                      b"puckrollthresh = 100\r\n"
                out = run_bridge(program, ini_name, ini, "X")
                self.assertEqual(status(out), [0])
                self.assertEqual(dosrun.text(out["OUT.TXT"]), FACING)
                self.assertEqual(out.get("ERR.TXT", b""), b"")
                csv, block = replay(profile, ini, TRACE)
                self.assertEqual(dosrun.text(out["GAME.CSV"]), csv)
                # The block as the game first saw it: as set up, with the
                # vector the bridge chose (60h is free in the emulator).
                seen = out["GAME.BLK"]
                self.assertEqual(seen[2:4], b"\x60\x00")
                self.assertEqual(seen[:2] + seen[4:], block[:2] + block[4:])
                self.assertEqual(dosrun.text(out["GAME.REG"]).split()[-1], "ok",
                                 dosrun.text(out["GAME.REG"]))
                self.assertIn("interrupts=on\n", dosrun.text(out["GAME.TXT"]))
                self.check_given_back(out)

    def test_a_failing_game_and_a_missing_one_still_give_everything_back(self):
        cases = [("fails", b"application = gamesim.com\r\nargs = /N:2 /EXIT:5\r\n", True),
                 ("missing", b"application = nosuch.com\r\n", True),
                 ("no interpreter", b"application = gamesim.com\r\n", True)]
        for name, ini, game in cases:
            with self.subTest(case=name):
                before = ["SET COMSPEC="] if name == "no interpreter" else []
                if name == "missing":
                    # What the interpreter itself says about the missing
                    # game, called as the bridge calls it.
                    before = ["%COMSPEC% /C nosuch.com -control 1 > MISSING.TXT"]
                out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", ini, "X", before=before,
                                 game_files=game)
                console = dosrun.text(out["OUT.TXT"])
                self.assertTrue(console.startswith(FACING), console)
                self.assertEqual(status(out), [2 if name == "no interpreter" else 0])
                if name == "missing":
                    # The interpreter says so, on the stream this DOS's
                    # interpreter uses; the bridge itself adds nothing.
                    said = dosrun.text(out["MISSING.TXT"])
                    if dosrun.THIS_DOS["missing_program"] == "stdout":
                        self.assertIn("nosuch.com", said.lower())
                        self.assertEqual(console[len(FACING):], said)
                    else:
                        self.assertEqual((console, said), (FACING, ""))
                        self.assertIn("nosuch.com", dosrun.text(out["ERR.TXT"]).lower())
                elif name == "no interpreter":
                    self.assertEqual(console[len(FACING):],
                                     "COMSPEC is not set; the game is not started.\n")
                else:
                    self.assertEqual(console, FACING)
                if name == "fails":
                    self.assertIn("GAME.CSV", out)
                else:
                    self.assertNotIn("GAME.TXT", out)
                self.check_given_back(out)

    def test_facing_prompt_keys(self):
        ini = b"application = gamesim.com\r\nargs = /N:1\r\n"
        for keys, ran, code in (("ESC", False, 1), ("CTRLC", True, 0), ("UP", True, 0),
                                ("F1", True, 0)):
            with self.subTest(keys=keys):
                out = run_bridge("HASKZAVI.COM", "HASKZAVI.INI", ini, keys)
                self.assertEqual(status(out), [code])
                expected = FACING + ("" if ran else "[bail]\n")
                self.assertEqual(dosrun.text(out["OUT.TXT"]), expected)
                self.assertEqual("GAME.CSV" in out, ran)
                self.check_given_back(out)

    def test_debug_prompt(self):
        ini = b"debug on\r\napplication = gamesim.com\r\nargs = /N:1\r\n"
        for keys, ran in (("X ESC", False), ("X CTRLC", True)):
            with self.subTest(keys=keys):
                out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", ini, keys)
                text = dosrun.text(out["OUT.TXT"])
                self.assertEqual("GAME.CSV" in out, ran)
                address = dosrun.text(out["GAME.TXT"]).split("\n")[0] if ran else None
                lines = text.split("\n")
                self.assertEqual(lines[:4], ["Debugging lines are ON.",
                                             "Application has been set to gamesim.com",
                                             "Application args have been set to /N:1",
                                             FACING.strip()])
                self.assertRegex(lines[4], r"^gamesim\.com -control \d+ /N:1$")
                tail = "\n".join(lines[5:])
                self.assertEqual(tail, "\nPress ESC to abort, or any other key to continue..." +
                                 ("" if ran else "\n\n"))
                self.check_given_back(out)
                del address

    def test_launch_arguments_reach_the_game_in_order(self):
        out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", b"args = /N:1\r\n", "X",
                         args='-launch GAMESIM.COM alpha "beta gamma"  delta')
        self.assertEqual(status(out), [0])
        tokens = dosrun.text(out["GAME.TXT"]).split("\n")
        self.assertRegex(tokens[0], r"^\[ -control \d+ /N:1 alpha beta gamma delta\]$")

    def test_the_interpreter_receives_the_exact_command_line(self):
        # The stand-in game named as the interpreter records the tail it was
        # given, before any shell could change its blanks.
        cases = [(b"args = -x\r\n", "-x -nosound -level 3"),
                 (b"", " -nosound -level 3")]
        for ini, arguments in cases:
            with self.subTest(arguments=arguments):
                out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", ini, "X",
                                 args="-launch GAME.EXE -nosound   -level 3",
                                 before=["SET COMSPEC=C:\\GAMESIM.COM"])
                self.assertEqual(status(out), [0])
                tail = dosrun.text(out["GAME.TXT"]).split("\n")[0]
                self.assertRegex(tail, r"^\[ /C GAME\.EXE -control \d+ %s\]$" % arguments)

    def test_vector_choice(self):
        # A taken vector points at the BIOS reset entry F000:FFF0, a far
        # jump on every PC (not a bare IRET), whatever else the BIOS holds.
        taken = ["PROBE SET.TXT" + "".join(" /SET:%02x=F000:FFF0" % v for v in range(0x60, 0x66))]
        ini = b"application = gamesim.com\r\nargs = /N:1\r\n"
        # 60h..66h taken: the warning.
        out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", ini, "X Y",
                         before=taken + ["PROBE SET.TXT /SET:66=F000:FFF0"])
        self.assertEqual(dosrun.text(out["OUT.TXT"]), FACING +
                         "Warning: no free interrupt vectors were found between 0x60 and 0x65.\n"
                         "You can specify a vector in the INI file with the vector = ?? command.\n"
                         "Press a key to continue.\n"
                         "Using default vector 0x66\n")
        self.assertEqual(out["GAME.BLK"][2:4], b"\x66\x00")
        self.assertIn("GAME.CSV", out)
        self.check_given_back(out)
        # 60h..65h taken and 66h free: taken silently.
        out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", ini, "X",
                         before=taken + ["PROBE SET.TXT /SET:66=0000:0000"])
        self.assertEqual(dosrun.text(out["OUT.TXT"]), FACING)
        self.assertEqual(out["GAME.BLK"][2:4], b"\x66\x00")
        self.check_given_back(out)


if __name__ == "__main__":
    unittest.main()
