"""What the release tests share: the version CMake configured a build
with (as the release script reads it), and make dist's script run into a
scratch folder."""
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
