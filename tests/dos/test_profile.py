"""A game profile is one row: HACKING.md's "Adding a game profile",
followed once. In a copy of the tree, the row that section shows goes
into src/core/profiles.def and a sample INI file beside the others'; the
copy's build then makes the new program, with its resident checks, and
its replay tool and zavilink take the new profile. The new program runs
in DOSBox, serving the stand-in game, and the game gets what the copy's
replay tool computes for the same INI file and trace.

The copy is configured and built once for the suite (a minute or so):
the new program, zavitune and zavilink. The DOS helpers come from the
build under test (ZAVI_DOS_DIR).
"""
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

import dosrun
import profiles
from test_serve import TRACE, replay, run_bridge, status

ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))
CMAKE = os.environ.get("ZAVI_CMAKE", "cmake")
CTEST = os.path.join(os.path.dirname(CMAKE), "ctest") if os.path.dirname(CMAKE) else "ctest"
JOBS = "4"
INI = b"headrollthresh = 100\r\npuckrollthresh = 100\r\nbutton1 = jump\r\nbutton3 = strafe\r\n"


def hacking_row():
    """The row "Adding a game profile" shows, as it shows it."""
    with open(os.path.join(ROOT, "HACKING.md"), encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n## Adding a game profile\n") + 1:]
    section = section[:section.index("\n## ")]
    return textwrap.dedent(re.search(r"```\n(.*?\n) *```", section, re.S).group(1))


def copy_tree(to):
    """The tree's sources, without build folders, Git's data and the
    emulator's installed packages."""
    def ignored(folder, names):
        skip = {".git", "node_modules", "__pycache__"}
        if os.path.abspath(folder) == ROOT:
            skip |= {name for name in names if name.startswith("build")}
        return [name for name in names if name in skip]
    shutil.copytree(ROOT, to, ignore=ignored, symlinks=True)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


class ProfileRowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zavi-profile-")
        tree = os.path.join(cls.work, "tree")
        copy_tree(tree)
        # Step 1: the row, after the others.
        row_text = hacking_row()
        cls.row = profiles.parse(row_text)[0]
        with open(os.path.join(tree, "src", "core", "profiles.def"), "a", encoding="ascii") as f:
            f.write("\n" + row_text)
        # Step 2: its sample INI file, with the new game's button names.
        with open(os.path.join(tree, cls.row.ininame), "wb") as f:
            f.write(INI)
        cls.build = os.path.join(cls.work, "build")
        configured = run([CMAKE, "-S", tree, "-B", cls.build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
        cls.problem = None if configured.returncode == 0 else configured.stdout + configured.stderr
        if not cls.problem:
            target = cls.row.program.lower() + "_com"
            built = run([CMAKE, "--build", cls.build, "-j", JOBS, "--target", target, "zavitune", "zavilink"])
            cls.problem = None if built.returncode == 0 else built.stdout[-4000:] + built.stderr[-4000:]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.assertIsNone(self.problem, "the copy with the new row did not build")

    def tool(self, name):
        return os.path.join(self.build, "tools", name, name)

    def test_the_copy_has_three_rows_the_new_one_last(self):
        rows = profiles.rows(os.path.join(self.work, "tree", "src", "core", "profiles.def"))
        self.assertEqual([r.name for r in rows], [r.name for r in profiles.rows()] + [self.row.name])
        self.assertEqual(rows[-1], self.row)

    def test_the_new_program_serves_the_game_as_the_replay_tool_says(self):
        program = os.path.join(self.build, "dos", self.row.com)
        out = run_bridge(self.row.com, self.row.ini, INI, "X", args="-launch GAMESIM.COM /N:8",
                         extra_files={self.row.com: program})
        self.assertEqual(status(out), [0])
        self.assertNotIn("not a valid button function", dosrun.text(out["OUT.TXT"]))
        csv, block = replay(self.row.name, INI, TRACE, tune=self.tool("zavitune"))
        self.assertEqual(dosrun.text(out["GAME.CSV"]), csv)
        seen = out["GAME.BLK"]
        self.assertEqual(seen[:2] + seen[4:], block[:2] + block[4:])
        # The row's codes in the block: button 1 as the INI file names it
        # (slot 0), the always-on and head-level codes (slots 7 and 8).
        self.assertEqual((seen[32], seen[32 + 14], seen[32 + 16]),
                         (dict(self.row.button_names)["jump"], self.row.alwayson, self.row.headlevel))

    def test_its_usage_names_it_its_game_and_its_ini_file(self):
        files = {self.row.com: os.path.join(self.build, "dos", self.row.com)}
        out = dosrun.run(files, ["%s /? > USAGE.TXT" % self.row.program], timeout=30)
        usage = dosrun.text(out.get("USAGE.TXT", b""))
        for word in (self.row.program, self.row.application, self.row.ininame):
            self.assertIn(word, usage)

    def test_the_tools_take_the_new_profile_and_name_every_one(self):
        names = [r.name for r in profiles.rows()]
        listed = ", ".join(names) + " or " + self.row.name
        helped = run([self.tool("zavitune"), "--help"])
        self.assertIn("--profile %s|%s" % ("|".join(names), self.row.name), helped.stdout)
        self.assertIn("%s: as %s (%s)" % (self.row.name, self.row.program, self.row.application), helped.stdout)
        refused = run([self.tool("zavitune"), "--profile", "?", "x.trc"])
        self.assertIn("bad profile '?' (expected %s)" % listed, refused.stderr)
        # zavilink --show takes it: the view starts, and finds no INI file.
        shown = run([self.tool("zavilink"), "--show", "--profile", self.row.name, "--ini", "/nonexistent/x.ini"])
        self.assertEqual((shown.returncode, shown.stderr), (2, "zavilink: cannot open INI file /nonexistent/x.ini\n"))
        refused = run([self.tool("zavilink"), "--show", "--profile", "?"])
        self.assertEqual(refused.stderr, "zavilink: --profile must be %s: ?\n" % listed)

    def test_its_resident_half_and_stacks_are_checked(self):
        checked = run([CTEST, "-R", "^resident_(half|stack)_%s_com$" % self.row.program.lower()], cwd=self.build)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("100% tests passed, 0 tests failed out of 2", checked.stdout)


if __name__ == "__main__":
    unittest.main()
