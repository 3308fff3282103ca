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
import unittest

import dosrunx

DOSBOX = shutil.which("dosbox") or "/usr/bin/dosbox"
HERE = os.path.dirname(os.path.abspath(__file__))
# The DOS the runs go to: "dosbox" (DOSBox 0.74) or "dosboxx" (DOSBox-X,
# see dosrunx.py).
BACKEND_VARIABLE = "ZAVI_DOS_BACKEND"
BACKEND = os.environ.get(BACKEND_VARIABLE, "dosbox")
if BACKEND not in ("dosbox", "dosboxx"):
    raise ValueError("%s must be dosbox or dosboxx, not %r" % (BACKEND_VARIABLE, BACKEND))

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
    if BACKEND == "dosboxx":
        return dosrunx.run(files, batch, timeout, keep, DosRunError, CONFIG)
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


# ---- helpers for the emulator tests ------------------------------------------

DOS_DIR_VARIABLE = "ZAVI_DOS_DIR"


def have_dosbox():
    """The emulator of the chosen back end is there."""
    return dosrunx.available() if BACKEND == "dosboxx" else os.path.exists(DOSBOX)


def only_on(backend, reason):
    """Skips a test or class on every back end but backend, giving reason."""
    return unittest.skipUnless(BACKEND == backend, "%s only: %s" % (backend, reason))


def dos_dir():
    """Folder of the built DOS programs: $ZAVI_DOS_DIR (set by CTest), else
    build-dos/dos of this checkout."""
    return os.environ.get(DOS_DIR_VARIABLE) or os.path.join(HERE, "..", "..", "build-dos", "dos")


def programs(*names):
    """{NAME: path} of built DOS programs (e.g. "ZAVIFENN.COM"), ready to be
    merged into the files of run(). Raises DosRunError if one is missing."""
    files = {}
    for name in names:
        path = os.path.join(dos_dir(), name)
        if not os.path.isfile(path):
            raise DosRunError("%s not built (looked in %s)" % (name, dos_dir()))
        files[name] = path
    return files


def captured(command, out="OUT.TXT", err="ERR.TXT"):
    """Batch line running command (PROGRAM.COM args) with standard output in
    out and standard error in err, through ERRTO.COM (which must be among
    the files). Combine with status_lines() for the exit status."""
    return "ERRTO %s %s > %s" % (err, command, out)


def statuses(files, name="STATUS.TXT"):
    """The exit statuses that status_lines() recorded, in order."""
    result = []
    for line in text(files.get(name, b"")).splitlines():
        if line.startswith("rc="):
            result.append(int(line[3:]))
    return result


def lines(data):
    """DOS text as a list of lines without line ends."""
    return text(data).splitlines()


def call_log(data):
    """TRACKSIM's call log (TRACKSIM /LOG FILE) as a list of tuples
    (ax, bx, cx, dx, si, di, ds, es)."""
    return [tuple(int(word, 16) for word in line.split()) for line in lines(data) if line.strip()]


def trace(polls):
    """A TRACKSIM trace file from (head yaw, head pitch, head roll, puck
    pitch, puck roll, puck buttons) tuples, one poll each."""
    return "".join(" ".join(str(v) for v in poll) + "\r\n" for poll in polls).encode("ascii")


def fields(data):
    """Lines "key=value" of a GAMESIM report (GAME.TXT) as a dict; the
    tokens (arg=) collect into a list under "arg", the first line (the
    command tail between [ and ]) is under "tail"."""
    result = {}
    report = lines(data)
    if report and report[0].startswith("[") and report[0].endswith("]"):
        result["tail"] = report[0][1:-1]
        report = report[1:]
    for line in report:
        key, sep, value = line.partition("=")
        if not sep:
            continue
        if key == "arg":
            result.setdefault("arg", []).append(value)
        else:
            result[key] = value
    return result
