"""The Debian package of the host tools, for dist.py.

Made from the build's install rules (cmake/install.cmake), so that the
package holds what `cmake --install` installs and nothing else: installed
with the prefix /usr into a staging root, the programs stripped there as
Debian's dh_strip does, then packed by dpkg-deb. That puts zavilink and
zavitune in /usr/bin, their manual pages in /usr/share/man/man1, the DOS
programs with README.TXT and the other files a DOS drive takes in
/usr/share/zavi, the license in Debian's machine-readable copyright format
and CHANGES.TXT as the package's changelog in /usr/share/doc/zavi. The
dependencies are dpkg-shlibdeps' reading of the programs; lintian checks
the package, and an error of its refuses it (its warnings are printed).
"""
import calendar
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

import release

sys.path.insert(0, os.path.join(release.ROOT, "tests", "dos"))
import profiles  # noqa: E402

PROGRAMS = ("zavilink", "zavitune")
CONTROL = os.path.join(release.ROOT, "packaging", "control")
PREFIX = "/usr"
# What Debian's dh_strip takes out of a program.
STRIP = ["strip", "--remove-section=.comment", "--remove-section=.note", "--strip-unneeded"]


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "ascii"})) as f:
        return f.read()


def control_template():
    """packaging/control with the game profiles' words (profiles.py's
    texts()), its long description (the last field) filled anew to 79
    columns as the words take their room; the rest of its placeholders
    are the package's own."""
    head, _, description = profiles.fill(read(CONTROL)).partition("\nDescription: ")
    summary, _, long = description.partition("\n")
    paragraphs = ["\n".join(textwrap.wrap(" ".join(p.split()), 79, initial_indent=" ", subsequent_indent=" "))
                  for p in long.rstrip("\n").split("\n .\n")]
    return "%s\nDescription: %s\n%s\n" % (head, summary, "\n .\n".join(paragraphs))


def field(text, name):
    for line in text.splitlines():
        if line.startswith(name + ":"):
            return line.split(":", 1)[1].strip()
    raise release.Refused("packaging/control has no %s" % name)


def install(build_dir, root):
    """cmake --install of the build into root, with the prefix /usr."""
    result = subprocess.run(["cmake", "--install", build_dir, "--prefix", PREFIX],
                            env=dict(os.environ, DESTDIR=root), capture_output=True, text=True)
    if result.returncode != 0:
        raise release.Refused("cmake --install %s failed (make builds what it installs): %s"
                              % (build_dir, result.stderr.strip() or result.stdout.strip()))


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


def build(build_dir, out, version, date):
    """Writes the package into out and returns its name."""
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                  check=True).stdout.strip()
    template = control_template()
    epoch = calendar.timegm(date.timetuple())
    name = release.deb_package(version, architecture)
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "root")
        install(build_dir, root)
        programs = []
        for program in PROGRAMS:
            target = os.path.join(root, PREFIX.lstrip("/"), "bin", program)
            if not os.path.exists(target):
                raise release.Refused("cmake --install %s installed no %s" % (build_dir, program))
            subprocess.run(STRIP + [target], check=True)
            programs.append(target)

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
        os.makedirs(os.path.join(root, "DEBIAN"))
        for entry, text in (("control", control), ("md5sums", md5sums)):
            with open(os.path.join(root, "DEBIAN", entry), "w", encoding="ascii") as f:
                f.write(text)
            os.chmod(os.path.join(root, "DEBIAN", entry), 0o644)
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
