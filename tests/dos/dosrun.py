"""Runs DOS programs in DOSBox, headless, and reads back what they wrote.

A run gets a fresh folder that DOSBox mounts as C:. The caller puts files
there, gives the batch lines to run, and gets back the folder's files
(names upper-cased by DOS) after DOSBox has exited. Exit statuses are
recovered inside the batch with an ERRORLEVEL ladder: `status("X")` gives
batch lines that run a command and append its status to STATUS.TXT.
"""
import os
import shutil
import subprocess
import tempfile

DOSBOX = shutil.which("dosbox") or "/usr/bin/dosbox"
HERE = os.path.dirname(os.path.abspath(__file__))

CONFIG = """\
[sdl]
output=surface
fullscreen=false
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
"""


class DosRunError(Exception):
    pass


def status_lines(command, name="STATUS.TXT"):
    """Batch lines that run command and append 'rc=N' (0..255) to name."""
    lines = [command]
    # From high to low: the first true test wins; the rest are skipped by
    # an ERRORLEVEL ladder that writes exactly one line.
    lines.append("IF ERRORLEVEL 255 ECHO rc=255>>%s" % name)
    for n in range(254, -1, -1):
        lines.append("IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO rc=%d>>%s" % (n, n + 1, n, name))
    return lines


def run(files, batch, timeout=60, keep=None):
    """files: {name: bytes or path}; batch: list of lines. Returns
    {UPPERCASE_NAME: bytes} of every file in C: after the run."""
    work = tempfile.mkdtemp(prefix="dosrun-")
    try:
        drive = os.path.join(work, "c")
        os.mkdir(drive)
        for name, content in files.items():
            target = os.path.join(drive, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if isinstance(content, bytes):
                with open(target, "wb") as f:
                    f.write(content)
            else:
                shutil.copyfile(content, target)
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write(("@ECHO OFF\r\n" + "\r\n".join(batch) + "\r\n").encode("ascii"))
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONFIG)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
        try:
            subprocess.run(["timeout", str(timeout), DOSBOX, "-conf", conf,
                            os.path.join(drive, "RUN.BAT"), "-exit"],
                           cwd=work, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False, timeout=timeout + 10)
        except subprocess.TimeoutExpired:
            raise DosRunError("DOSBox did not finish")
        out = {}
        for root, _, names in os.walk(drive):
            for name in names:
                path = os.path.join(root, name)
                rel = os.path.relpath(path, drive).upper()
                with open(path, "rb") as f:
                    out[rel] = f.read()
        if keep:
            shutil.copytree(drive, keep, dirs_exist_ok=True)
        return out
    finally:
        shutil.rmtree(work, ignore_errors=True)


def text(data):
    """DOS text as a Python string with LF line ends."""
    return data.decode("latin-1").replace("\r\n", "\n")
