"""Every place that says the version says CMake's project version, read
from what the builds and make dist's script made: the release files'
names and SHA256SUMS, the DOS programs' /? texts (run in DOSBox from the
DOS archive), the Windows programs' version resources and --version
(under Wine, from the Windows archive), the Linux programs' --version,
the Debian package's version, changelog and manual pages, CHANGES.TXT's
newest entry and FILE_ID.DIZ in the archives, the source tarball's top
folder and its CMakeLists.txt, the browser page's folder and the version
it shows, and the release files the guides name.

The machine's own build folder comes in ZAVI_HOST_BUILD, the Windows one
in ZAVI_WIN_BUILD with its wine-run script in ZAVI_WINE_RUN.
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import made

sys.path.insert(0, os.path.join(made.ROOT, "tests", "dos"))
import dosrun  # noqa: E402
from guides import GUIDES  # noqa: E402
import profiles  # noqa: E402

HOST_BUILD = os.environ.get("ZAVI_HOST_BUILD", os.path.join(made.ROOT, "build"))
WIN_BUILD = os.environ.get("ZAVI_WIN_BUILD", os.path.join(made.ROOT, "build-win"))
WINE_RUN = os.environ.get("ZAVI_WINE_RUN", os.path.join(WIN_BUILD, "wine-run"))
DOS_PROGRAMS = tuple(row.program for row in profiles.rows()) + ("ZAVISER", "TRACKSIM", "GAMESIM", "ZAVIREC")
PROGRAMS = ("zavilink", "zavitune")
RELEASE_FILE = re.compile(r"\bZAVIW?\d+\.ZIP\b|\bzavi_\d[\w.]*_\w+\.deb\b|\bzavi-\d[\d.]*\d\.tar\.gz\b|"
                          r"\bzavi-web-\d[\d.]*\d\.zip\b")


def version_resource(exe):
    """The fixed file and product versions and the FileVersion and
    ProductVersion texts of a Windows program's version resource."""
    with open(exe, "rb") as f:
        data = f.read()
    # VS_FIXEDFILEINFO: the signature, the structure's version, then the
    # file and product versions, each as two 32-bit halves.
    at = data.index(struct.pack("<I", 0xFEEF04BD))
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, at)
    found = {"file": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
             "product": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16,
                         product_ls & 0xFFFF)}
    for key in ("FileVersion", "ProductVersion"):
        # A String block: its lengths and type, the key, padding to 32
        # bits, the value; all UTF-16.
        name = key.encode("utf-16-le") + b"\0\0"
        start = data.index(name)
        _, value_length, _ = struct.unpack_from("<3H", data, start - 6)
        value = start + len(name)
        value += -value % 4
        found[key] = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
    return found


class VersionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = made.cmake_version(HOST_BUILD)
        cls.work = tempfile.mkdtemp()
        cls.out = os.path.join(cls.work, "release")
        cls.said = made.dist("--out", cls.out, HOST_BUILD, WIN_BUILD)
        digits = cls.version.replace(".", "")
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                      text=True, check=True).stdout.strip()
        cls.names = {"dos": "ZAVI%s.ZIP" % digits, "windows": "ZAVIW%s.ZIP" % digits,
                     "deb": "zavi_%s_%s.deb" % (cls.version, architecture),
                     "source": "zavi-%s.tar.gz" % cls.version, "web": "zavi-web-%s.zip" % cls.version}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def path(self, part):
        return os.path.join(self.out, self.names[part])

    def unzip(self, part):
        with zipfile.ZipFile(self.path(part)) as z:
            return {name: z.read(name) for name in z.namelist()}

    def binary_archives(self):
        """{part: {name: bytes}} of every archive of the programs: the three
        zips and the .deb, unpacked once."""
        if not hasattr(self.__class__, "binaries"):
            deb = os.path.join(self.work, "deb-files")
            subprocess.run(["dpkg-deb", "-x", self.path("deb"), deb], check=True)
            packaged = {}
            for where, _, names in os.walk(deb):
                for name in names:
                    with open(os.path.join(where, name), "rb") as f:
                        packaged[os.path.relpath(os.path.join(where, name), deb)] = f.read()
            self.__class__.binaries = {part: self.unzip(part) for part in ("dos", "windows", "web")}
            self.__class__.binaries["deb"] = packaged
        return self.__class__.binaries

    def assertHeldByNone(self, contents, names=()):
        """No file of others' software the tests use in any archive of the
        programs: none with one of contents (bytes), none named one of
        names."""
        for part, files in self.binary_archives().items():
            with self.subTest(part=part):
                self.assertTrue(files)
                held = [name for name, data in files.items()
                        if os.path.basename(name) in names or data in contents]
                self.assertEqual(held, [])

    def test_both_builds_and_the_release_files(self):
        self.assertEqual(made.cmake_version(WIN_BUILD), self.version)
        self.assertEqual(sorted(os.listdir(self.out)), sorted(list(self.names.values()) +
                                                              ["SHA256SUMS"]))
        # make dist says where they are.
        self.assertIn("release %s in %s" % (self.version, self.out), self.said)
        for name in self.names.values():
            self.assertIn(name, self.said)
        with open(os.path.join(self.out, "SHA256SUMS"), encoding="ascii") as f:
            listed = dict(reversed(line.split("  ")) for line in f.read().splitlines())
        self.assertEqual(set(listed), set(self.names.values()))
        for name, digest in listed.items():
            with open(os.path.join(self.out, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)

    def test_the_dos_programs_usage(self):
        files = self.unzip("dos")
        batch = ["%s /? > %s.TXT" % (name, name) for name in DOS_PROGRAMS]
        out = dosrun.run(files, batch)
        for name in DOS_PROGRAMS:
            with self.subTest(program=name):
                lines = dosrun.text(out["%s.TXT" % name]).splitlines()
                self.assertEqual(lines[-1], "%s %s" % (name, self.version))

    def test_the_windows_programs(self):
        files = self.unzip("windows")
        numbers = tuple(int(n) for n in self.version.split(".")) + (0,)
        unpacked = os.path.join(self.work, "windows")
        os.mkdir(unpacked)
        for program in PROGRAMS:
            with self.subTest(program=program):
                exe = os.path.join(unpacked, program + ".exe")
                with open(exe, "wb") as f:
                    f.write(files[program + ".exe"])
                found = version_resource(exe)
                self.assertEqual(found["file"], numbers)
                self.assertEqual(found["product"], numbers)
                self.assertEqual(found["FileVersion"], self.version)
                self.assertEqual(found["ProductVersion"], self.version)
                said = subprocess.run([WINE_RUN, exe, "--version"], capture_output=True, text=True,
                                      stdin=subprocess.DEVNULL)
                self.assertEqual(said.returncode, 0, said.stderr)
                self.assertEqual(said.stdout.replace("\r\n", "\n"),
                                 "%s %s\n" % (program, self.version))

    def test_the_linux_programs(self):
        for program in PROGRAMS:
            said = subprocess.run([os.path.join(HOST_BUILD, "tools", program, program), "--version"],
                                  capture_output=True, text=True, check=True)
            self.assertEqual(said.stdout, "%s %s\n" % (program, self.version))

    def test_the_debian_package(self):
        deb = self.path("deb")
        said = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True, text=True,
                              check=True)
        self.assertEqual(said.stdout.strip(), self.version)
        root = os.path.join(self.work, "deb")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        with gzip.open(os.path.join(root, "usr/share/doc/zavi/changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith("zavi (%s) " % self.version))
        for program in PROGRAMS:
            with gzip.open(os.path.join(root, "usr/share/man/man1/%s.1.gz" % program), "rt") as f:
                heading = next(line for line in f if line.startswith(".TH "))
            self.assertIn('"zavi %s"' % self.version, heading, program)

    def test_changes_and_file_id(self):
        dos, windows = self.unzip("dos"), self.unzip("windows")
        for files in (dos, windows):
            newest = re.search(rb"^(\d+\.\d+\.\d+) \(\d{4}-\d\d-\d\d\)\r\n-+\r\n",
                               files["CHANGES.TXT"], re.M)
            self.assertEqual(newest.group(1).decode(), self.version)
        self.assertEqual(dos["FILE_ID.DIZ"].split(b"\r\n")[0].split()[-1].decode(), self.version)

    def test_the_web_page(self):
        folder = "zavi-web-%s/" % self.version
        files = self.unzip("web")
        self.assertTrue(all(name.startswith(folder) for name in files), sorted(files)[:3])
        self.assertEqual(json.loads(files[folder + "page.json"])["version"], self.version)

    def test_the_source_tarball(self):
        folder = "zavi-%s" % self.version
        with tarfile.open(self.path("source")) as t:
            names = t.getnames()
            self.assertTrue(all(n == folder or n.startswith(folder + "/") for n in names))
            top = t.extractfile(folder + "/CMakeLists.txt").read().decode()
        said = re.search(r"^project\(zavi VERSION (\S+) ", top, re.M)
        self.assertEqual(said.group(1) if said else None, self.version)

    def test_every_archive_unpacks_readable_by_all(self):
        """Each archive unpacked by its own tool as a user would (unzip,
        tar), with no umask to mend it: files 0644, folders and programs
        0755, nothing writable but by its owner; every zip entry carries
        its Unix file type."""
        programs = {"dos": (".COM",), "windows": (".exe",), "web": (".COM",)}
        # What git keeps executable is a program in the source tarball.
        listed = subprocess.run(["git", "-C", made.ROOT, "ls-tree", "-r", "HEAD"], check=True,
                                capture_output=True, text=True).stdout.splitlines()
        executable = {line.split("\t", 1)[1] for line in listed if line.startswith("100755 ")}
        folder = "zavi-%s/" % self.version
        for part in ("dos", "windows", "web", "source"):
            with self.subTest(archive=part):
                unpacked = os.path.join(self.work, "modes-" + part)
                os.mkdir(unpacked)
                if part == "source":
                    command = ["tar", "-xpzf", self.path(part), "-C", unpacked]
                else:
                    command = ["unzip", "-q", self.path(part), "-d", unpacked]
                    with zipfile.ZipFile(self.path(part)) as z:
                        for info in z.infolist():
                            kind = stat.S_IFMT(info.external_attr >> 16)
                            self.assertEqual((info.filename, info.create_system, kind),
                                             (info.filename, 3, stat.S_IFDIR if info.is_dir()
                                              else stat.S_IFREG))
                found = made.modes_made(command, unpacked, 0)
                self.assertTrue(found)
                for path, mode in found.items():
                    if stat.S_ISDIR(mode):
                        wanted = 0o755
                    elif part == "source":
                        wanted = 0o755 if path[len(folder):] in executable else 0o644
                    else:
                        wanted = 0o755 if path.endswith(programs[part]) else 0o644
                    self.assertTrue(stat.S_ISDIR(mode) or stat.S_ISREG(mode), path)
                    self.assertEqual((path, oct(stat.S_IMODE(mode))), (path, oct(wanted)))

    def test_the_floppys_sources_go_with_it_into_the_source_tarball_only(self):
        floppy = os.path.join(made.ROOT, "tests", "dos", "freedos")
        sources = sorted(os.listdir(os.path.join(floppy, "source")))
        self.assertIn("README.md", sources)
        self.assertTrue([name for name in sources if name.endswith(".tar.gz")], sources)
        shipped = ["FDBOOT.IMG", "COPYING", "README.md"] + ["source/" + n for n in sources]
        at = "zavi-%s/tests/dos/freedos/" % self.version
        freedos = {}
        with tarfile.open(self.path("source")) as t:
            for name in shipped:
                with open(os.path.join(floppy, name), "rb") as f:
                    freedos[name] = f.read()
                self.assertEqual(t.extractfile(at + name).read(), freedos[name], name)
        # No binary archive holds a file of FreeDOS's.
        self.assertHeldByNone(list(freedos.values()))

    def test_the_staging_sources_stay_out_of_the_archives(self):
        # DOSBox Staging and iir1, whose sources the tests build, are
        # others' software: in no archive of the programs (the tree's
        # source tarball may hold them, with their licences).
        folder = os.path.join(made.ROOT, "tests", "dos", "staging")
        tarballs = {}
        for name in os.listdir(folder):
            if name.endswith(".tar.xz"):
                with open(os.path.join(folder, name), "rb") as f:
                    tarballs[name] = f.read()
        self.assertEqual(len(tarballs), 2)
        # Nor the emulator built from them.
        with open(dosrun.staging_path(), "rb") as f:
            tarballs["dosbox"] = f.read()
        self.assertHeldByNone(list(tarballs.values()), tarballs.keys())

    def test_the_guides_name_these_files(self):
        shipped = {"README.TXT": self.unzip("dos")["README.TXT"],
                   "DOSBOX.TXT": self.unzip("dos")["DOSBOX.TXT"],
                   "ZAVIWIN.TXT": self.unzip("windows")["ZAVIWIN.TXT"]}
        for guide in GUIDES:
            if guide not in shipped:
                with open(os.path.join(made.ROOT, guide), "rb") as f:
                    shipped[guide] = f.read()
        named = set()
        for guide, text in shipped.items():
            for name in RELEASE_FILE.findall(text.decode("ascii")):
                named.add(name)
                self.assertIn(name, self.names.values(), guide)
        self.assertEqual(named, set(self.names.values()))


class DiskImageTest(unittest.TestCase):
    """A disk image goes into the source tarball only with its license, a
    README and its programs' source beside it."""

    def test_a_disk_image_needs_its_copying_and_readme(self):
        sys.path.insert(0, os.path.join(made.ROOT, "scripts"))
        import dist
        source = ["z/tests/fd/source/README.md", "z/tests/fd/source/kernel.tar.gz"]
        cases = [
            (["z/tests/fd/FDBOOT.IMG", "z/tests/fd/COPYING", "z/tests/fd/README.md"] + source, []),
            (["z/tests/fd/boot.img", "z/tests/fd/copying.txt", "z/tests/fd/ReadMe", "z/tests/fd/",
              "z/tests/fd/source/", "z/tests/fd/source/readme", "z/tests/fd/source/a.zip"], []),
            (["z/tests/fd/FDBOOT.IMG", "z/tests/fd/COPYING"] + source, ["z/tests/fd/FDBOOT.IMG"]),
            (["z/tests/fd/FDBOOT.IMG", "z/tests/fd/README.md"] + source,
             ["z/tests/fd/FDBOOT.IMG"]),
            (["z/tests/fd/FDBOOT.IMG", "z/tests/fd/COPYING", "z/tests/fd/README.md"],
             ["z/tests/fd/FDBOOT.IMG"]),
            (["z/tests/fd/FDBOOT.IMG", "z/tests/fd/COPYING", "z/tests/fd/README.md",
              "z/tests/fd/source/README.md"], ["z/tests/fd/FDBOOT.IMG"]),
            (["z/tests/fd/FDBOOT.IMG", "z/tests/fd/COPYING", "z/tests/fd/README.md",
              "z/tests/fd/source/kernel.tar.gz"], ["z/tests/fd/FDBOOT.IMG"]),
            (["z/tests/FDBOOT.IMA", "z/tests/fd/COPYING", "z/tests/fd/README"] + source,
             ["z/tests/FDBOOT.IMA"]),
            (["z/README.md", "z/LICENSE", "z/docs/chain.svg"], []),
        ]
        for paths, alone in cases:
            self.assertEqual(dist.disk_images_alone(paths), alone, paths)


if __name__ == "__main__":
    unittest.main()
