#!/usr/bin/env python3
"""Builds the release files of one version.

The DOS archive, ZAVI100.ZIP for version 1.0.0 (8.3 names throughout, so
that DOS tools unpack it): the programs of the bridge (one per game
profile, src/core/profiles.def) and their sample INI files, the
stand-ins that let them be tried without the hardware, the recorder, an
example trace, README.TXT, for playing in DOSBox with opentrack the
serial-fed driver ZAVISER and the DOSBox lines (DOSBOX.TXT), FILE_ID.DIZ,
LICENSE.TXT and CHANGES.TXT.

The Windows archive, ZAVIW100.ZIP: the host tools built for Windows,
stripped, ZAVIWIN.TXT (what they are and how to run them), the example
trace, LICENSE.TXT and CHANGES.TXT.

The Debian package of the host tools, zavi_1.0.0_amd64.deb (debpkg.py),
and the source, zavi-1.0.0.tar.gz: the tree of the commit tagged v1.0.0
(or, untagged, the current commit) under the folder zavi-1.0.0.

The browser page, zavi-web-1.0.0.zip: the page as make web builds it
(BUILD_DIR/web, scripts/webpage.py) under the folder zavi-web-1.0.0, for
any static host.

The version is CMake's project version, read from the build folders;
CHANGES.TXT's newest entry must be that version, and its date is the
release date.

usage: dist.py [--out DIR] BUILD_DIR WIN_BUILD_DIR
           every release file and SHA256SUMS into DIR (default
           BUILD_DIR/release), which is replaced whole or not at all
       dist.py dos BUILD_DIR OUT_DIR | windows WIN_BUILD_DIR OUT_DIR |
               deb BUILD_DIR OUT_DIR | source BUILD_DIR OUT_DIR |
               web BUILD_DIR OUT_DIR
           one of them into OUT_DIR
"""
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import textwrap
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debpkg  # noqa: E402
import release  # noqa: E402

ROOT = release.ROOT
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import profiles  # noqa: E402

# Name in the zip -> path relative to the build folder ("@"), the tree,
# or a text made for the release ("*"): first the programs of the bridge
# and their sample INI files, one of each per game profile.
CONTENTS = [(row.com, "@dos/" + row.com) for row in profiles.rows()] + [
    (row.ini, row.ininame) for row in profiles.rows()] + [
    ("TRACKSIM.COM", "@dos/TRACKSIM.COM"),
    ("GAMESIM.COM", "@dos/GAMESIM.COM"),
    ("ZAVIREC.COM", "@dos/ZAVIREC.COM"),
    ("ZAVISER.COM", "@dos/ZAVISER.COM"),
    ("NOD.TRC", "examples/nod.trc"),
    ("README.TXT", "README.TXT"),
    ("DOSBOX.TXT", "DOSBOX.TXT"),
    ("FILE_ID.DIZ", "*FILE_ID.DIZ"),
    ("LICENSE.TXT", "LICENSE"),
    ("CHANGES.TXT", "CHANGES.TXT"),
]

# The Windows archive, the same way: programs (stripped of their symbols)
# from the Windows build folder, text from the tree.
WINDOWS_CONTENTS = [
    ("zavilink.exe", "@tools/zavilink/zavilink.exe"),
    ("zavitune.exe", "@tools/zavitune/zavitune.exe"),
    ("ZAVIWIN.TXT", "ZAVIWIN.TXT"),
    ("NOD.TRC", "examples/nod.trc"),
    ("LICENSE.TXT", "LICENSE"),
    ("CHANGES.TXT", "CHANGES.TXT"),
]
STRIP = "x86_64-w64-mingw32-strip"

# What each release file is, as make dist lists them.
WHAT = {"dos": "for DOS: the programs, ZAVISER, the stand-ins, README.TXT",
        "windows": "for Windows: zavilink.exe and zavitune.exe",
        "deb": "the Debian package of zavilink and zavitune",
        "source": "the source",
        "web": "the browser page, for a static host"}

# FILE_ID.DIZ, the DOS archive's description: at most 10 lines of 45.
DIZ_LINES, DIZ_WIDTH = 10, 45

# Disk images in the tree (the tests' FreeDOS floppy) are GPL software of
# others: only with their license, a README and the source code of what
# they carry (a folder "source" with its own README) beside them.
DISK_IMAGE = re.compile(r"\.(img|ima|vfd|flp|dsk)$", re.IGNORECASE)
# What the tests boot (FreeDOS, GPL-2) is never in an archive.
TESTS_ONLY = os.path.join(ROOT, "tests")


def is_83(name):
    base, _, ext = name.partition(".")
    return 0 < len(base) <= 8 and len(ext) <= 3 and name == name.upper()


def stripped(path):
    """The program without its symbols and debug information."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, os.path.basename(path))
        subprocess.run([STRIP, "-o", out, path], check=True)
        with open(out, "rb") as f:
            return f.read()


def file_id(version):
    """FILE_ID.DIZ with the version, CR LF."""
    with open(os.path.join(ROOT, "packaging", "FILE_ID.DIZ"), encoding="ascii") as f:
        first, _, body = profiles.fill(f.read()).replace("@VERSION@", version).partition("\n")
    # The description's words, with the game profiles' (profiles.py's
    # texts()), filled anew as they take their room.
    lines = [first] + textwrap.wrap(" ".join(body.split()), DIZ_WIDTH)
    text = "\n".join(lines) + "\n"
    if len(lines) > DIZ_LINES or max(len(line) for line in lines) > DIZ_WIDTH:
        raise release.Refused("packaging/FILE_ID.DIZ: more than %d lines or %d columns"
                              % (DIZ_LINES, DIZ_WIDTH))
    return release.dos_text(text.encode("ascii"))


def archive_contents(build, contents, version):
    """(name, bytes) of each file of an archive, text with CR LF line ends,
    which DOS and Windows editors expect. Refused, naming them, when files
    are missing."""
    made = {"FILE_ID.DIZ": lambda: file_id(version)}
    files, missing = [], []
    for name, source in contents:
        if source.startswith("*"):
            files.append((name, made[source[1:]]()))
            continue
        path = os.path.join(build, source[1:]) if source.startswith("@") else \
            os.path.join(ROOT, source)
        if os.path.realpath(path).startswith(TESTS_ONLY + os.sep):
            raise release.Refused("%s is the tests' own, never in an archive" % path)
        if not os.path.exists(path):
            missing.append(path)
            continue
        if name.endswith(".exe"):
            data = stripped(path)
        else:
            with open(path, "rb") as f:
                data = f.read()
        if name.endswith((".INI", ".TXT", ".TRC")):
            data = release.dos_text(data)
        files.append((name, data))
    if missing:
        raise release.Refused("missing " + ", ".join(missing))
    return files


def zip_entry(name, date, mode):
    """An entry made on Unix with mode and its file type (a folder when
    name ends in "/"), so that unzip and a server reading the unpacked
    files see them as readable by all."""
    info = zipfile.ZipInfo(name, date_time=date.timetuple()[:6])
    info.create_system = 3
    folder = name.endswith("/")
    info.external_attr = ((stat.S_IFDIR if folder else stat.S_IFREG) | mode) << 16
    if folder:
        info.external_attr |= 0x10    # MS-DOS's directory attribute
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_zip(target, files, date):
    """The zip of files, every entry dated the release date (the same
    sources give the same zip): files 0644, programs (.COM, .EXE) and
    folders 0755, each folder's entry before its first file."""
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        folders = set()
        for name, data in files:
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in folders:
                    folders.add(folder)
                    z.writestr(zip_entry(folder, date, 0o755), b"")
            program = name.upper().endswith((".COM", ".EXE"))
            z.writestr(zip_entry(name, date, 0o755 if program else 0o644), data)


def make_dos(build, out, version, date):
    name = release.dos_archive(version)
    files = archive_contents(build, CONTENTS, version)
    assert all(is_83(n) for n, _ in files) and is_83(name)
    write_zip(os.path.join(out, name), files, date)
    return name


def make_windows(build, out, version, date):
    name = release.windows_archive(version)
    assert is_83(name)
    write_zip(os.path.join(out, name), archive_contents(build, WINDOWS_CONTENTS, version), date)
    return name


def make_deb(build, out, version, date):
    return debpkg.build(build, out, version, date)


def make_web(build, out, version, date):
    """The built page, every file under the folder zavi-web-<version>."""
    page = os.path.join(build, "web")
    if not os.path.isfile(os.path.join(page, "index.html")):
        raise release.Refused("no page in %s: make web builds it" % page)
    folder = release.web_folder(version)
    files = []
    for parent, folders, names in os.walk(page):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                files.append((folder + "/" + os.path.relpath(path, page).replace(os.sep, "/"), f.read()))
    name = release.web_archive(version)
    write_zip(os.path.join(out, name), files, date)
    return name


def git(*args, **kwargs):
    return subprocess.run(["git", "-C", ROOT] + list(args), check=True, capture_output=True,
                          **kwargs).stdout


def make_source(build, out, version, date):
    """The tree of the commit tagged v<version>, or of the current commit
    when there is no such tag (said on standard error, as are changes not
    committed, which the tarball does not hold)."""
    if subprocess.run(["git", "-C", ROOT, "rev-parse", "--git-dir"],
                      capture_output=True).returncode != 0:
        raise release.Refused("the source tarball is made from a git checkout; %s is none" % ROOT)
    head = git("rev-parse", "HEAD", text=True).strip()
    tag = "v" + version
    tagged = subprocess.run(["git", "-C", ROOT, "rev-parse", "--verify", "-q", tag + "^{commit}"],
                            capture_output=True, text=True).stdout.strip()
    if tagged and tagged != head:
        raise release.Refused("%s is commit %s, not the current one (%s): check it out to "
                              "release it" % (tag, tagged[:12], head[:12]))
    if not tagged:
        print("dist: no tag %s: the source tarball is commit %s" % (tag, head[:12]), file=sys.stderr)
    if git("status", "--porcelain", "--untracked-files=no", text=True).strip():
        print("dist: the tree has changes not committed; the source tarball holds commit %s "
              "without them" % head[:12], file=sys.stderr)
    name = release.source_tarball(version)
    target = os.path.join(out, name)
    prefix = release.source_folder(version) + "/"
    with open(target, "wb") as f:
        # Files 0644 (0755 where git has them executable) and folders
        # 0755: git's own umask for archives, 002, would leave them
        # writable by the group.
        subprocess.run(["git", "-C", ROOT, "-c", "tar.umask=022", "archive", "--format=tar.gz",
                        "--prefix=" + prefix, head], stdout=f, check=True)
    with tarfile.open(target) as t:
        unlicensed = disk_images_alone([m.name for m in t.getmembers()])
    if unlicensed:
        raise release.Refused("%s: a disk image without its COPYING, README and source/ (with "
                              "a README) beside it" % ", ".join(m[len(prefix):] for m in unlicensed))
    return name


def disk_images_alone(paths):
    """The disk images among paths without a COPYING and a README (of any
    extension) in their folder and a folder source holding a README and
    something more."""
    folders = {}
    for path in paths:
        folder, _, base = path.rpartition("/")
        if base:
            folders.setdefault(folder, []).append(base.upper())

    def with_readme(folder, *more):
        names = folders.get(folder, [])
        return any(b.startswith("README") for b in names) and all(
            any(b.startswith(m) for b in names) for m in more)

    def alone(path):
        folder = path.rpartition("/")[0]
        return not (with_readme(folder, "COPYING") and with_readme(folder + "/source") and
                    len(folders[folder + "/source"]) > 1)

    return [path for path in paths if DISK_IMAGE.search(path) and alone(path)]


MAKERS = {"dos": make_dos, "windows": make_windows, "deb": make_deb, "source": make_source,
          "web": make_web}


def sums(out, names):
    lines = []
    for name in sorted(names):
        with open(os.path.join(out, name), "rb") as f:
            lines.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))
    with open(os.path.join(out, release.SUMS), "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)


def make_all(build, windows_build, out):
    version = release.build_version(build)
    if release.build_version(windows_build) != version:
        raise release.Refused("%s is version %s, %s version %s: build both anew" % (
            build, version, windows_build, release.build_version(windows_build)))
    date = release.release_date(version)
    parent = os.path.dirname(os.path.abspath(out))
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".release-", dir=parent)
    try:
        os.chmod(work, 0o755)
        names = [(part, MAKERS[part](windows_build if part == "windows" else build, work,
                                     version, date))
                 for part in ("dos", "windows", "deb", "source", "web")]
        sums(work, [name for _, name in names])
        # The old folder goes only once the new one is whole.
        release.put_in_place(work, out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    print("dist: release %s in %s:" % (version, os.path.abspath(out)))
    for part, name in names + [("sums", release.SUMS)]:
        size = os.path.getsize(os.path.join(out, name))
        print("  %-22s %10s bytes  %s" % (name, format(size, ","),
                                         WHAT.get(part, "their SHA-256 sums")))


def main():
    args = sys.argv[1:]
    try:
        if args and args[0] in MAKERS:
            if len(args) != 3:
                print("usage:" + __doc__.split("usage:")[1], file=sys.stderr)
                return 2
            part, build, out = args
            version = release.build_version(build)
            date = release.release_date(version)
            # Made beside its place, then put there whole.
            work = tempfile.mkdtemp(prefix=".dist-", dir=out)
            try:
                name = MAKERS[part](os.path.abspath(build), work, version, date)
                path = os.path.join(out, name)
                os.replace(os.path.join(work, name), path)
            finally:
                shutil.rmtree(work)
            print("%s: %s bytes" % (path, format(os.path.getsize(path), ",")))
            return 0
        out = None
        if "--out" in args[:-1]:
            at = args.index("--out")
            out, args = args[at + 1], args[:at] + args[at + 2:]
        if len(args) != 2:
            print("usage:" + __doc__.split("usage:")[1], file=sys.stderr)
            return 2
        build, windows_build = (os.path.abspath(a) for a in args)
        make_all(build, windows_build, out or os.path.join(build, "release"))
        return 0
    except release.Refused as refusal:
        print("dist: %s" % refusal, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
