"""What the release tests share: the version CMake configured a build
with (as the release script reads it), make dist's script run into a
scratch folder, and the modes of what a command unpacks or installs."""
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DIST = os.path.join(ROOT, "scripts", "dist.py")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from release import build_version as cmake_version  # noqa: E402,F401


def dist(*args):
    """scripts/dist.py with args; its standard output."""
    result = subprocess.run([sys.executable, DIST] + list(args), capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("dist.py %s: status %d\n%s%s" % (" ".join(args), result.returncode,
                                                             result.stdout, result.stderr))
    return result.stdout


def modes_made(command, folder, umask, env=None):
    """Runs command (which fills folder) under umask, as an unpacker or an
    installer would run; {path under folder: its st_mode} of all it made."""
    saved = os.umask(umask)
    try:
        result = subprocess.run(command, capture_output=True, text=True, env=env)
    finally:
        os.umask(saved)
    if result.returncode != 0:
        raise AssertionError("%s: status %d\n%s%s" % (" ".join(command), result.returncode,
                                                      result.stdout, result.stderr))
    found = {}
    for parent, folders, names in os.walk(folder):
        for name in folders + names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, folder)] = os.lstat(path).st_mode
    return found
