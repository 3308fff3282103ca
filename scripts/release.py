"""What the release scripts share: the version a build was made with, the
entries of CHANGES.TXT, and the release files' names."""
import datetime
import os
import re
import shutil

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
PACKAGE = "zavi"
SUMS = "SHA256SUMS"

# A version's heading in CHANGES.TXT: "1.0.0 (2026-12-31)", underlined.
ENTRY = re.compile(r"^(\d+)\.(\d+)\.(\d+) \((\d{4})-(\d\d)-(\d\d)\)\n-+\n", re.MULTILINE)


class Refused(Exception):
    """A release that cannot be made, and why."""


def dos_text(data):
    """CR LF line ends, as DOS editors and TYPE expect."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def build_version(build):
    """CMake's project version, as the build folder was configured with."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_PROJECT_VERSION:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    raise Refused("%s is no configured build folder (make all, make windows)" % build)


def changes(text=None):
    """CHANGES.TXT's entries, newest first: (version, date, items), each
    item the lines of one "- " point, as written."""
    if text is None:
        with open(os.path.join(ROOT, "CHANGES.TXT"), encoding="ascii") as f:
            text = f.read()
    text = text.replace("\r\n", "\n")
    headings = list(ENTRY.finditer(text))
    entries = []
    for k, m in enumerate(headings):
        body = text[m.end():headings[k + 1].start() if k + 1 < len(headings) else len(text)]
        items = []
        for line in body.strip("\n").split("\n"):
            if line.startswith("- "):
                items.append([line[2:]])
            elif line.startswith("  ") and items:
                items[-1].append(line.strip())
            elif line.strip():
                raise Refused("CHANGES.TXT, %s: a line that is no \"- \" point or its "
                              "continuation: %s" % (m.group(0).split()[0], line))
        version = ".".join(m.group(1, 2, 3))
        date = datetime.date(*(int(g) for g in m.group(4, 5, 6)))
        entries.append((version, date, items))
    return entries


def release_date(version):
    """The date of CHANGES.TXT's newest entry, which must be version's."""
    entries = changes()
    if not entries or entries[0][0] != version:
        raise Refused("CHANGES.TXT's newest entry is %s, the build's version %s: write the "
                      "entry of %s first" % (entries[0][0] if entries else "none", version,
                                             version))
    return entries[0][1]


def archive_name(prefix, version):
    """prefix and the version's digits: ZAVI100.ZIP for ZAVI and 1.0.0, a
    name DOS takes (8.3)."""
    name = "%s%s.ZIP" % (prefix, "".join(version.split(".")))
    if len(name) > len("12345678.ZIP"):
        raise Refused("version %s makes no 8.3 name: %s" % (version, name))
    return name


def dos_archive(version):
    return archive_name("ZAVI", version)


def windows_archive(version):
    return archive_name("ZAVIW", version)


def deb_package(version, architecture):
    return "%s_%s_%s.deb" % (PACKAGE, version, architecture)


def source_folder(version):
    return "%s-%s" % (PACKAGE, version)


def source_tarball(version):
    return source_folder(version) + ".tar.gz"


def web_folder(version):
    return "%s-web-%s" % (PACKAGE, version)


def web_archive(version):
    return web_folder(version) + ".zip"


def put_in_place(work, out):
    """Folder work becomes out; an old out goes only once work is there."""
    if os.path.exists(out):
        old = out + ".old"
        shutil.rmtree(old, ignore_errors=True)
        os.rename(out, old)
        os.rename(work, out)
        shutil.rmtree(old)
    else:
        os.rename(work, out)
