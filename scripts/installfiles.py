#!/usr/bin/env python3
"""Makes the files the install rules (cmake/install.cmake) install that the
build has not made as they are installed, into OUT_DIR (the build folder's
install-files/), replaced whole or not at all:

- man1/: the manual pages of zavilink and zavitune, made by scdoc from
  docs/*.1.scd with the version, the game profiles' words (profiles.py's
  texts()) and the date of CHANGES.TXT's newest
  entry in their footer, gzipped (gzip -9n: the same text gives the same
  bytes);
- dos/: what a DOS drive takes, as in the DOS archive (8.3 names, text
  with CR LF): the bridge's programs and their sample INI files, one of
  each per game profile, ZAVISER, the stand-ins, the recorder, the
  example trace, README.TXT and DOSBOX.TXT;
- doc/: the license in Debian's machine-readable copyright format
  (copyright) and CHANGES.TXT as a Debian changelog (changelog.gz), the
  names and formats Debian asks for and that any system reads.

usage: installfiles.py BUILD_DIR OUT_DIR
"""
import datetime
import email.utils
import gzip
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debpkg  # noqa: E402
import dist  # noqa: E402
import release  # noqa: E402

import profiles  # noqa: E402  (tests/dos, on the path through dist)

PROGRAMS = ("zavilink", "zavitune")
# The DOS archive's files that a DOS drive takes (the license and the
# changes are in doc/): the bridge's programs and their sample INI files,
# one of each per game profile, and the rest.
DOS_FILES = (tuple(row.com for row in profiles.rows()) + tuple(row.ini for row in profiles.rows()) +
             ("ZAVISER.COM", "TRACKSIM.COM", "GAMESIM.COM", "ZAVIREC.COM", "NOD.TRC", "README.TXT",
              "DOSBOX.TXT"))
COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def read(path):
    with open(path, encoding="ascii") as f:
        return f.read()


def zipped(data):
    """gzip -9n: no name, no time, so that the same text gives the same bytes."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as z:
        z.write(data)
    return out.getvalue()


def copyright_text():
    """LICENSE as Debian's machine-readable copyright file: its copyright
    line, and its text as the Expat license (the MIT license's text)."""
    lines = read(os.path.join(release.ROOT, "LICENSE")).splitlines()
    at = next(k for k, line in enumerate(lines) if line.startswith("Copyright (c) "))
    body = "\n".join(lines[at + 1:]).strip("\n").splitlines()
    license_text = "\n".join(" " + line if line else " ." for line in body)
    return ("Format: %s\nUpstream-Name: %s\n\n"
            "Files: *\nCopyright: %s\nLicense: Expat\n%s\n"
            % (COPYRIGHT_FORMAT, profiles.texts()["@PROGRAMS@"], lines[at][len("Copyright (c) "):],
               license_text))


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
    """docs/NAME.1.scd with the game profiles' words and the version,
    turned into roff by scdoc."""
    source = profiles.fill(read(os.path.join(release.ROOT, "docs", name + ".1.scd")))
    source = source.replace("@VERSION@", version)
    if shutil.which("scdoc") is None:
        raise release.Refused("scdoc is missing (make setup installs it)")
    return subprocess.run(["scdoc"], input=source.encode("ascii"), capture_output=True, check=True,
                          env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))).stdout


def files(build):
    """{path under OUT_DIR: bytes}."""
    version = release.build_version(build)
    entries = release.changes()
    if not entries:
        raise release.Refused("CHANGES.TXT has no entry")
    date = entries[0][1]
    epoch = int(datetime.datetime(date.year, date.month, date.day,
                                  tzinfo=datetime.timezone.utc).timestamp())
    made = {"man1/%s.1.gz" % name: zipped(manual_page(name, version, epoch)) for name in PROGRAMS}
    contents = [entry for entry in dist.CONTENTS if entry[0] in DOS_FILES]
    assert len(contents) == len(DOS_FILES)
    for name, data in dist.archive_contents(build, contents, version):
        made["dos/" + name] = data
    maintainer = debpkg.field(debpkg.control_template(), "Maintainer")
    made["doc/copyright"] = copyright_text().encode("ascii")
    made["doc/changelog.gz"] = zipped(changelog_text(maintainer).encode("ascii"))
    return made


def write(build, out):
    parent = os.path.dirname(os.path.abspath(out))
    work = tempfile.mkdtemp(prefix=".install-files-", dir=parent)
    try:
        os.chmod(work, 0o755)
        for name, data in files(build).items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), mode=0o755, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o644)
        release.put_in_place(work, out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise


def main():
    if len(sys.argv) != 3:
        print("usage:" + __doc__.split("usage:")[1], file=sys.stderr)
        return 2
    try:
        write(os.path.abspath(sys.argv[1]), sys.argv[2])
    except release.Refused as refusal:
        print("installfiles: %s" % refusal, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
