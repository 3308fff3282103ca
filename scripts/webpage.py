#!/usr/bin/env python3
"""Puts the browser page together in BUILD/web (make web), whole or not
at all.

The page's own files come from web/ in the tree; the DOS programs it runs
from the build (BUILD/dos): the programs of the bridge, one per game
profile (src/core/profiles.def), with their sample INI files, TRACKSIM,
KEYPOSE and GAMESIM; the emulator's files (DOSBox's WebAssembly build and
the loader of the npm package emulators, with its license) from
web/node_modules, where scripts/setup.sh web installs the version
web/package-lock.json pins; README.TXT and the license beside them;
page.json, the version and the programs of the profiles' table.

usage: webpage.py BUILD_DIR
       webpage.py --check    whether the emulator is installed, at once
"""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release  # noqa: E402

ROOT = release.ROOT
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import profiles  # noqa: E402

PAGE = ["index.html", "page.css", "page.js", "poses.js", "steer.js"]
FILLED = ["index.html"]   # made from the profiles' table (profiles.fill)
STAND_INS = ["TRACKSIM.COM", "KEYPOSE.COM", "GAMESIM.COM"]
EMULATOR = os.path.join(ROOT, "web", "node_modules", "emulators")
# DOSBox (not DOSBox-X): the smaller build, and the one whose memory the
# page knows how to reach (web/poses.js).
EMULATOR_FILES = ["dist/emulators.js", "dist/wdosbox.js", "dist/wdosbox.wasm", "LICENSE"]


class Refused(Exception):
    pass


def emulator_source():
    """The emulator package's name, version and repository, for the page's
    note on where the emulator's source is."""
    with open(os.path.join(EMULATOR, "package.json"), encoding="utf-8") as f:
        package = json.load(f)
    repository = package.get("repository", {})
    url = repository.get("url", "") if isinstance(repository, dict) else repository
    return package["name"], package["version"], url.replace("git+", "", 1)


def files(build):
    """{path in the page: the file it is copied from}."""
    page = {name: os.path.join(ROOT, "web", name) for name in PAGE}
    for row in profiles.rows():
        page["dos/" + row.com] = os.path.join(build, "dos", row.com)
        page["dos/" + row.ininame] = os.path.join(ROOT, row.ininame)
    for name in STAND_INS:
        page["dos/" + name] = os.path.join(build, "dos", name)
    for name in EMULATOR_FILES:
        page["emulators/" + os.path.basename(name)] = os.path.join(EMULATOR, name)
    page["README.TXT"] = os.path.join(ROOT, "README.TXT")
    page["LICENSE.TXT"] = os.path.join(ROOT, "LICENSE")
    return page


def made_files(build):
    """The files made for the page: page.json (the version and the programs
    of the profiles' table) and the emulator's note."""
    programs = [{"profile": row.name, "program": row.program, "game": row.application,
                 "ini": row.ininame} for row in profiles.rows()]
    about = {"version": release.build_version(build), "programs": programs}
    name, version, url = emulator_source()
    note = ("The emulator of this page is DOSBox as the npm package %s %s builds it for\n"
            "WebAssembly (emulators.js, wdosbox.js, wdosbox.wasm). It is free software under\n"
            "the GNU General Public License, version 2: LICENSE. Its source is published at\n"
            "%s and in the npm registry, package %s, version %s.\n"
            % (name, version, url, name, version))
    return {"page.json": json.dumps(about, indent=1).encode("ascii") + b"\n",
            "emulators/SOURCE.TXT": note.encode("ascii")}


def check_emulator():
    """Refused, saying where the emulator comes from, when it is not
    installed: the one part of the page that needs the network."""
    if not os.path.isfile(os.path.join(EMULATOR, "package.json")):
        raise Refused("the page's emulator, the npm package emulators that\n"
                      "web/package-lock.json pins, is not in web/node_modules. make setup\n"
                      "fetches it from npm's registry: the network, once.")


def build_page(build):
    check_emulator()
    sources = files(build)
    missing = [path for path in sources.values() if not os.path.isfile(path)]
    if missing:
        raise Refused("missing " + ", ".join(sorted(missing)))
    out = os.path.join(build, "web")
    work = tempfile.mkdtemp(prefix=".web-", dir=build)
    try:
        os.chmod(work, 0o755)
        for name, source in sources.items():
            os.makedirs(os.path.dirname(os.path.join(work, name)), exist_ok=True)
            if name in FILLED:
                # The page's title names the programs of the profiles' table.
                with open(source, encoding="utf-8") as f:
                    text = profiles.fill(f.read())
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write(text)
            else:
                shutil.copyfile(source, os.path.join(work, name))
        for name, data in made_files(build).items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        # The old page goes only once the new one is whole.
        release.put_in_place(work, out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    return out


def main():
    if len(sys.argv) != 2:
        print("usage:" + __doc__.split("usage:")[1], file=sys.stderr)
        return 2
    try:
        if sys.argv[1] == "--check":
            check_emulator()
            return 0
        out = build_page(os.path.abspath(sys.argv[1]))
    except (Refused, release.Refused) as refusal:
        print("webpage: %s" % refusal, file=sys.stderr)
        return 1
    size = sum(os.path.getsize(os.path.join(folder, name))
               for folder, _, names in os.walk(out) for name in names)
    print("webpage: the page in %s, %s bytes" % (out, format(size, ",")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
