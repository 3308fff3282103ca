"""The Debian package as make dist makes it, unpacked into a scratch root
(dpkg-deb -x): its files where Debian wants them, the installed programs
run and say their version, their manual pages read by man -l without a
warning and naming the options --help names, the copyright file in
Debian's machine-readable format with LICENSE's text, a dependency on
the package of every shared library the programs load, and the DOS
programs and README.TXT as in the DOS archive. dist.py runs lintian on
it and refuses it on any error. The package is what cmake --install of
the build installs with the prefix /usr, file for file and mode for
mode; another prefix and DESTDIR move all of it.

The build folder comes in ZAVI_BUILD, CMake in ZAVI_CMAKE.
"""
import gzip
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import made

sys.path.insert(0, os.path.join(made.ROOT, "tests", "dos"))
import profiles  # noqa: E402

BUILD = os.environ.get("ZAVI_BUILD", os.path.join(made.ROOT, "build"))
CMAKE = os.environ.get("ZAVI_CMAKE", "cmake")
PROGRAMS = ("zavilink", "zavitune")
DOS = ({row.com for row in profiles.rows()} | {row.ini for row in profiles.rows()} |
       {"ZAVISER.COM", "TRACKSIM.COM", "GAMESIM.COM", "ZAVIREC.COM", "NOD.TRC", "README.TXT", "DOSBOX.TXT"})
FILES = ({"usr/bin/%s" % p for p in PROGRAMS} |
         {"usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS} |
         {"usr/share/zavi/" + name for name in DOS} |
         {"usr/share/doc/zavi/copyright", "usr/share/doc/zavi/changelog.gz"})
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*[a-z]")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, check=True, **kwargs).stdout


def installed_tree(root, prefix):
    """cmake --install of the build with prefix into the folder root
    (DESTDIR), under the umask a packager's shell has: {path under root:
    (its mode, its bytes or None for a folder)}."""
    found = {}
    for path, mode in made.modes_made([CMAKE, "--install", BUILD, "--prefix", prefix], root, 0o022,
                                      env=dict(os.environ, DESTDIR=root)).items():
        data = None
        if not stat.S_ISDIR(mode):
            with open(os.path.join(root, path), "rb") as f:
                data = f.read()
        found[path] = (stat.filemode(mode), data)
    return found


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = made.cmake_version(BUILD)
        cls.work = tempfile.mkdtemp()
        made.dist("deb", BUILD, cls.work)
        made.dist("dos", BUILD, cls.work)
        debs = [n for n in os.listdir(cls.work) if n.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.work, debs[0])
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def installed(self, path):
        return os.path.join(self.root, path)

    def test_the_package_is_what_cmake_installs(self):
        installed = installed_tree(os.path.join(self.work, "install"), "/usr")
        packed = {}
        with tarfile.open(fileobj=io.BytesIO(subprocess.run(
                ["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True, check=True).stdout)) as t:
            for member in t.getmembers():
                path = os.path.normpath(member.name)
                if path == ".":
                    continue
                kind = stat.S_IFDIR if member.isdir() else stat.S_IFREG if member.isfile() else 0
                data = t.extractfile(member).read() if member.isfile() else None
                packed[path] = (stat.filemode(kind | member.mode), data)
        self.assertEqual({path: mode for path, (mode, _) in packed.items()},
                         {path: mode for path, (mode, _) in installed.items()})
        # The same bytes, but for the programs, which the package has stripped.
        for path, (_, data) in installed.items():
            if not path.startswith("usr/bin/"):
                self.assertEqual(packed[path][1], data, path)

    def test_another_prefix_and_destdir_take_all_of_it(self):
        root = os.path.join(self.work, "elsewhere")
        at_usr = installed_tree(os.path.join(self.work, "install-usr"), "/usr")
        at_opt = installed_tree(root, "/opt/zavi")
        self.assertEqual({path for path in at_opt if path not in ("opt", "opt/zavi")},
                         {os.path.join("opt", "zavi", path[len("usr/"):]) for path in at_usr
                          if path != "usr"})
        self.assertEqual(os.listdir(root), ["opt"])

    def test_files_where_debian_wants_them(self):
        found = {os.path.relpath(os.path.join(d, f), self.root)
                 for d, _, names in os.walk(self.root) for f in names}
        self.assertEqual(found, FILES)
        for program in PROGRAMS:
            self.assertTrue(os.access(self.installed("usr/bin/" + program), os.X_OK))
        self.assertEqual(run(["dpkg-deb", "-f", self.deb, "Package"]).strip(), "zavi")

    def test_the_installed_programs_run(self):
        for program in PROGRAMS:
            out = run([self.installed("usr/bin/" + program), "--version"])
            self.assertEqual(out, "%s %s\n" % (program, self.version))

    def test_manual_pages_read_without_warnings_and_name_every_option(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                # Wide enough that no line breaks and no word is hyphenated.
                page = subprocess.run(["man", "--warnings", "-l", self.installed(
                    "usr/share/man/man1/%s.1.gz" % program)], capture_output=True, text=True,
                    env=dict(os.environ, MANWIDTH="1000", LC_ALL="C", MAN_KEEP_FORMATTING=""))
                self.assertEqual(page.returncode, 0, page.stderr)
                self.assertEqual(page.stderr, "")
                for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"):
                    self.assertIn("\n%s\n" % heading, page.stdout)
                usage = run([self.installed("usr/bin/" + program), "--help"])
                self.assertEqual(set(OPTION.findall(page.stdout)), set(OPTION.findall(usage)))

    def test_copyright_is_the_license_in_debians_format(self):
        with open(self.installed("usr/share/doc/zavi/copyright"), encoding="ascii") as f:
            paragraphs = f.read().split("\n\n")
        header, files = paragraphs[0].splitlines(), paragraphs[1].splitlines()
        self.assertEqual(header[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(files[0], "Files: *")
        with open(os.path.join(made.ROOT, "LICENSE"), encoding="ascii") as f:
            license_lines = f.read().splitlines()
        holder = next(line for line in license_lines if line.startswith("Copyright (c) "))
        self.assertEqual(files[1], "Copyright: " + holder[len("Copyright (c) "):])
        self.assertEqual(files[2], "License: Expat")
        text = [line[1:] if line != " ." else "" for line in files[3:]]
        self.assertTrue(all(line.startswith(" ") for line in files[3:]))
        body = license_lines[license_lines.index(holder) + 1:]
        self.assertEqual(text, "\n".join(body).strip("\n").splitlines())

    def test_depends_on_the_package_of_every_library_loaded(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"])
        named = {re.match(r"\s*([\w.+-]+)", d).group(1) for d in depends.split(",")}
        for program in PROGRAMS:
            path = self.installed("usr/bin/" + program)
            # The libraries it names itself, found where the loader finds them.
            needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run(["objdump", "-p", path]), re.M)
            found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", path]), re.M))
            self.assertTrue(needed)
            for library in needed:
                owner = None
                real = os.path.realpath(found[library])
                for candidate in (found[library], real, re.sub(r"^/usr/", "/", real)):
                    query = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True,
                                           text=True)
                    if query.returncode == 0:
                        owner = query.stdout.split(":")[0]
                        break
                with self.subTest(program=program, library=library):
                    self.assertIn(owner, named, "%s from %s" % (library, owner))

    def test_dos_files_as_in_the_dos_archive(self):
        archive = [n for n in os.listdir(self.work) if n.endswith(".ZIP")][0]
        with zipfile.ZipFile(os.path.join(self.work, archive)) as z:
            for name in DOS:
                with open(self.installed("usr/share/zavi/" + name), "rb") as f:
                    self.assertEqual(f.read(), z.read(name), name)

    def test_changelog_is_changes_txt(self):
        with gzip.open(self.installed("usr/share/doc/zavi/changelog.gz"), "rt") as f:
            first = f.readline()
        self.assertEqual(first, "zavi (%s) unstable; urgency=medium\n" % self.version)


if __name__ == "__main__":
    unittest.main()
