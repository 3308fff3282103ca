"""The browser page's release zip (dist.py web): the built page, file for
file, under its version's folder, and the page unpacked from it loads and
serves the view (test_page.mjs --smoke, run on the unpacked folder)."""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("ZAVI_BUILD", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import release  # noqa: E402


def tree(folder):
    """{relative path: bytes} of every file under folder."""
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


class WebZipTest(unittest.TestCase):
    def test_the_zip_is_the_page_and_the_page_runs_from_it(self):
        version = release.build_version(BUILD)
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "dist.py"), "web", BUILD, work],
                           check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(os.listdir(work), [release.web_archive(version)])
            unpacked = os.path.join(work, "unpacked")
            with zipfile.ZipFile(os.path.join(work, release.web_archive(version))) as z:
                names = z.namelist()
                z.extractall(unpacked)
            folder = release.web_folder(version) + "/"
            self.assertTrue(all(name.startswith(folder) for name in names), names[:3])
            page = os.path.join(unpacked, release.web_folder(version))
            self.assertEqual(tree(page), tree(os.path.join(BUILD, "web")))
            for name in ("index.html", "emulators/wdosbox.wasm", "emulators/LICENSE", "README.TXT"):
                self.assertIn(folder + name, names)
            run = subprocess.run(["node", os.path.join(HERE, "test_page.mjs"), "--smoke"],
                                 env=dict(os.environ, ZAVI_WEB_DIR=page), capture_output=True, text=True,
                                 timeout=240)
            self.assertEqual(run.returncode, 0, run.stdout[-3000:] + run.stderr[-2000:])


if __name__ == "__main__":
    unittest.main()
