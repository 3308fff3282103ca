"""The Debian package of the host tools, for dist.py.

zavilink and zavitune in /usr/bin (stripped), their manual pages made by
scdoc from docs/*.1.scd, the DOS programs with README.TXT and the other
files a DOS drive takes in /usr/share/zavi, the license in Debian's
machine-readable copyright format and CHANGES.TXT as the package's
changelog in /usr/share/doc/zavi. The dependencies are dpkg-shlibdeps'
reading of the programs; lintian checks the package, and an error of
its refuses it (its warnings are printed).
"""
import calendar
import datetime
import email.utils
import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

import release

sys.path.insert(0, os.path.join(release.ROOT, "tests", "dos"))
import profiles  # noqa: E402

PROGRAMS = ("zavilink", "zavitune")
# The DOS archive's files that go to /usr/share/zavi: what DOSBox's drive
# or a DOS PC takes (the license and the changes are in the package's
# documentation): the bridge's programs and their sample INI files, one
# of each per game profile, and the rest.
DOS_FILES = (tuple(row.com for row in profiles.rows()) + tuple(row.ini for row in profiles.rows()) +
             ("ZAVISER.COM", "TRACKSIM.COM", "GAMESIM.COM", "ZAVIREC.COM", "NOD.TRC", "README.TXT", "DOSBOX.TXT"))
CONTROL = os.path.join(release.ROOT, "packaging", "control")
COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
DOC = "usr/share/doc/" + release.PACKAGE
SHARE = "usr/share/" + release.PACKAGE
MAN = "usr/share/man/man1"
# What Debian's dh_strip takes out of a program.
STRIP = ["strip", "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded"]


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "ascii"})) as f:
        return f.read()


def zipped(data):
    """gzip -9n: no name, no time, so that the same text gives the same bytes."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as z:
        z.write(data)
    return out.getvalue()


def field(text, name):
    for line in text.splitlines():
        if line.startswith(name + ":"):
            return line.split(":", 1)[1].strip()
    raise release.Refused("packaging/control has no %s" % name)


def copyright_text():
    """LICENSE as Debian's machine-readable copyright file: its copyright
    line, and its text as the Expat license (the MIT license's text)."""
    lines = read(os.path.join(release.ROOT, "LICENSE")).splitlines()
    at = next(k for k, line in enumerate(lines) if line.startswith("Copyright (c) "))
    body = "\n".join(lines[at + 1:]).strip("\n").splitlines()
    license_text = "\n".join(" " + line if line else " ." for line in body)
    return ("Format: %s\nUpstream-Name: ZAVIFENN and HASKZAVI\n\n"
            "Files: *\nCopyright: %s\nLicense: Expat\n%s\n"
            % (COPYRIGHT_FORMAT, lines[at][len("Copyright (c) "):], license_text))


def changelog_text(maintainer):
    """CHANGES.TXT as a Debian changelog, an entry a version, dated as
    there."""
    entries = []
    for version, date, items in release.changes():
        when = datetime.datetime(date.year, date.month, date.day, tzinfo=datetime.timezone.utc)
        points = "\n".join("  * " + "\n    ".join(item) for item in items)
        entries.append("%s (%s) unstable; urgency=medium\n\n%s\n\n -- %s  %s\n"
                       % (release.PACKAGE, version, points, maintainer,
                          email.utils.format_datetime(when)))
    return "\n".join(entries)


def manual_page(name, version, epoch):
    """docs/NAME.1.scd with the version, turned into roff by scdoc."""
    source = read(os.path.join(release.ROOT, "docs", name + ".1.scd")).replace("@VERSION@", version)
    if shutil.which("scdoc") is None:
        raise release.Refused("scdoc is missing (scripts/setup.sh dist installs it)")
    return subprocess.run(["scdoc"], input=source.encode("ascii"), capture_output=True, check=True,
                          env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))).stdout


def depends(work, programs):
    """The packages the programs' shared libraries come from, with the
    versions they need (dpkg-shlibdeps, which wants a debian/control)."""
    source = os.path.join(work, "shlibs")
    os.makedirs(os.path.join(source, "debian"))
    with open(os.path.join(source, "debian", "control"), "w") as f:
        f.write("Source: %s\n\nPackage: %s\nArchitecture: any\n" % (release.PACKAGE, release.PACKAGE))
    out = subprocess.run(["dpkg-shlibdeps", "-O"] + ["-e" + p for p in programs], cwd=source,
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1]
    raise release.Refused("dpkg-shlibdeps found no dependencies of " + ", ".join(programs))


def put(root, path, data, mode=0o644):
    target = os.path.join(root, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(data)
    os.chmod(target, mode)


def lint(deb):
    """lintian's reading, printed; its errors refuse the package."""
    if shutil.which("lintian") is None:
        raise release.Refused("lintian is missing (scripts/setup.sh dist installs it)")
    result = subprocess.run(["lintian", "--fail-on", "error", "--display-info",
                             "--tag-display-limit", "0", deb], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        print("lintian: " + line)
    if result.returncode != 0:
        raise release.Refused("lintian reports errors on %s%s" % (
            os.path.basename(deb), (": " + result.stderr.strip()) if result.stderr.strip() else ""))


def build(build_dir, out, version, date, dos):
    """Writes the package into out and returns its name; dos: (name,
    bytes) of the DOS files, as in the DOS archive."""
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                  check=True).stdout.strip()
    template = read(CONTROL)
    maintainer = field(template, "Maintainer")
    epoch = calendar.timegm(date.timetuple())
    name = release.deb_package(version, architecture)
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "root")
        programs = []
        for program in PROGRAMS:
            built = os.path.join(build_dir, "tools", program, program)
            if not os.path.exists(built):
                raise release.Refused("missing " + built)
            target = os.path.join(root, "usr", "bin", program)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            subprocess.run(STRIP + ["-o", target, built], check=True)
            os.chmod(target, 0o755)
            programs.append(target)
            put(root, "%s/%s.1.gz" % (MAN, program), zipped(manual_page(program, version, epoch)))
        for file_name, data in dos:
            put(root, "%s/%s" % (SHARE, file_name), data)
        put(root, DOC + "/copyright", copyright_text().encode("ascii"))
        put(root, DOC + "/changelog.gz", zipped(changelog_text(maintainer).encode("ascii")))

        files = sorted(os.path.relpath(os.path.join(d, f), root)
                       for d, _, names in os.walk(root) for f in names)
        # Installed-Size in KiB, as dpkg-gencontrol counts it: each file
        # rounded up to a whole KiB.
        size = sum((os.path.getsize(os.path.join(root, f)) + 1023) // 1024 for f in files)
        control = (template.replace("@VERSION@", version).replace("@ARCHITECTURE@", architecture)
                   .replace("@INSTALLED_SIZE@", str(size))
                   .replace("@DEPENDS@", depends(work, programs)))
        md5sums = "".join("%s  %s\n" % (hashlib.md5(read(os.path.join(root, f), "rb")).hexdigest(), f)
                          for f in files)
        put(root, "DEBIAN/control", control.encode("ascii"))
        put(root, "DEBIAN/md5sums", md5sums.encode("ascii"))
        for d, folders, names in os.walk(root):
            for folder in folders:
                os.chmod(os.path.join(d, folder), 0o755)
            for entry in folders + names + [""]:
                os.utime(os.path.join(d, entry), (epoch, epoch))
        deb = os.path.join(work, name)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, deb], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
        lint(deb)
        shutil.move(deb, os.path.join(out, name))
    return name


if __name__ == "__main__":
    print("debpkg.py is used by dist.py", file=sys.stderr)
    sys.exit(2)
