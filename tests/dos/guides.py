"""The guides, as paths from the top of the tree: the players' texts that
ship (README.TXT, DOSBOX.TXT, ZAVIWIN.TXT), README.md and the topics it
links to in docs/. The tests that read what the guides show (the
[serial] lines, the release files' names) read all of them, so a text
moved from one guide to another stays checked."""
import glob
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDES = ("README.TXT", "DOSBOX.TXT", "ZAVIWIN.TXT", "README.md") + tuple(
    sorted(os.path.relpath(path, ROOT) for path in glob.glob(os.path.join(ROOT, "docs", "*.md"))))
