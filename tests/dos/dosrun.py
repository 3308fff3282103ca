"""Runs DOS programs in DOSBox, headless, and reads back what they wrote.

A run gets a fresh folder that DOSBox mounts as C:. The caller puts files
there, gives the batch lines to run, and gets back the folder's files
(names upper-cased by DOS) after DOSBox has exited. Exit statuses are
recovered inside the batch with an ERRORLEVEL ladder: `status("X")` gives
batch lines that run a command and append its status to STATUS.TXT.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import dosrunq
import dosrunx

# DOSBox 0.74 (ZAVI_DOSBOX names another).
DOSBOX = os.environ.get("ZAVI_DOSBOX") or shutil.which("dosbox") or "/usr/bin/dosbox"
HERE = os.path.dirname(os.path.abspath(__file__))
# DOSBox Staging, built by scripts/staging.sh into a cache outside the tree
# (ZAVI_STAGING names another build).
STAGING_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "staging.sh")
# The DOS the runs go to: "dosbox" (DOSBox 0.74), "staging" (DOSBox
# Staging), "dosboxx" (DOSBox-X, see dosrunx.py) or "freedos" (FreeDOS in
# qemu, see dosrunq.py).
BACKEND_VARIABLE = "ZAVI_DOS_BACKEND"
BACKENDS = ("dosbox", "staging", "dosboxx", "freedos")
BACKEND = os.environ.get(BACKEND_VARIABLE, "dosbox")
if BACKEND not in BACKENDS:
    raise ValueError("%s must be one of %s, not %r" % (BACKEND_VARIABLE, ", ".join(BACKENDS),
                                                        BACKEND))


def staging_path():
    """Where DOSBox Staging is (built or not): $ZAVI_STAGING, else the
    build of scripts/staging.sh for the sources in the tree."""
    return os.environ.get("ZAVI_STAGING") or subprocess.run(
        ["bash", STAGING_SCRIPT, "path"], check=True, capture_output=True, text=True).stdout.strip()


# DOSBox 0.74's configuration (DOSBox-X takes it too): the fastest machine,
# no sound, every serial port off but those a run asks for.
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

# The same machine in DOSBox Staging's own keys and values: 0.74's output,
# autolock, cycles, disney and 386_slow are deprecated or unknown there
# (None: left out). With no mouse to capture, its offscreen video driver
# runs headless.
STAGING_LINES = {"output=surface": None, "autolock=false": None, "pcspeaker=false": "pcspeaker=none",
                 "disney=false": "lpt_dac=none", "cputype=386_slow": "cputype=386"}
STAGING_SECTIONS = "[mouse]\nmouse_capture=nomouse\n[ethernet]\nne2000=false\n"


# The fastest machine on Staging: a fixed count, not its cpu_cycles=max,
# under which its nullmodem line overran the emulated UART's FIFO (twice in
# each 3 s run of test_fresh's slow sender, frames lost and the head taken
# for stale; never at a fixed count, which also runs the suites faster).
STAGING_FASTEST = "100000"


def staging_line(line):
    """A line of 0.74's configuration as Staging has it; cycles=max
    (STAGING_FASTEST) and cycles=fixed N are cpu_cycles there."""
    key, _, value = line.partition("=")
    if key.strip() == "cycles":
        value = STAGING_FASTEST if value.strip() == "max" else value
        return "cpu_cycles=" + value.strip().replace("fixed ", "")
    return STAGING_LINES.get(line, line)


STAGING_CONFIG = "".join(line + "\n" for line in map(staging_line, CONFIG.splitlines())
                         if line is not None).replace("[autoexec]\n", STAGING_SECTIONS + "[autoexec]\n")


# Where the DOS itself differs, one table per DOS; the tests read their
# expectation from it, never skipping the case.
#   blank_before_redirect: the interpreter keeps the blank before ">" in the
#     command tail of the program whose output it redirects;
#   missing_program: where the interpreter says that a program it is asked
#     to run does not exist ("stdout" or "stderr");
#   loads_ffff_exe: an EXE whose header asks for FFFFh paragraphs at least
#     is loaded (taking what there is) rather than refused.
# And how the DOSBoxes that run here in the background (start()) are run:
#   emulator: a function giving the program's path;
#   command: its arguments, {conf} the configuration file, {batch} the
#     batch it runs and then ends (Staging ignores an exit in the batch
#     in a program's first 1.5 s, which --exit does not);
#   video: SDL's video driver for a run without a screen;
#   config: the configuration, up to its [autoexec] section; cpu: gives a
#     line of 0.74's [cpu] section in this DOSBox's keys;
#   real_port: the type of a serial line on a port of the host
#     ("serialN=TYPE realport:ttyS0"; Staging takes directserial as dummy).
DOS = {
    "dosbox": {"blank_before_redirect": False, "missing_program": "stdout",
               "loads_ffff_exe": False, "emulator": lambda: DOSBOX,
               "command": ["-conf", "{conf}", "{batch}", "-exit"],
               "video": "dummy", "config": CONFIG, "cpu": lambda line: line,
               "real_port": "directserial"},
    "staging": {"blank_before_redirect": False, "missing_program": "stdout",
                "loads_ffff_exe": False, "emulator": staging_path,
                "command": ["--noprimaryconf", "--nolocalconf", "--conf", "{conf}", "{batch}",
                            "--exit"],
                "video": "offscreen", "config": STAGING_CONFIG, "cpu": staging_line,
                "real_port": "direct"},
    "dosboxx": {"blank_before_redirect": False, "missing_program": "stdout",
                "loads_ffff_exe": False},
    "freedos": {"blank_before_redirect": True, "missing_program": "stderr",
                "loads_ffff_exe": True},
}
THIS_DOS = DOS[BACKEND]


class DosRunError(Exception):
    pass


def version(emulator):
    """The first line a DOSBox prints for --version ("DOSBox version
    0.74-3, ...", "dosbox-staging, version 0.82.2 (...)"), or None when
    it does not run."""
    try:
        said = subprocess.run([emulator, "--version"], capture_output=True, text=True, timeout=20,
                              stdin=subprocess.DEVNULL, env=dict(os.environ, SDL_VIDEODRIVER="dummy",
                                                                 SDL_AUDIODRIVER="dummy"))
    except (OSError, subprocess.TimeoutExpired):
        return None
    lines = [line.strip() for line in said.stdout.splitlines() if line.strip()]
    return lines[0] if said.returncode == 0 and lines else None


def use(emulator):
    """Runs from now on in the DOSBox at the path emulator, 0.74 or
    Staging as its --version says (a DOSBox that says neither is taken for
    one like 0.74); returns that line, or None when it does not run."""
    global BACKEND, THIS_DOS
    said = version(emulator)
    if said is not None:
        BACKEND = "staging" if said.lower().startswith("dosbox-staging") else "dosbox"
        THIS_DOS = dict(DOS[BACKEND], emulator=lambda: emulator)
    return said


def status_lines(command, name="STATUS.TXT"):
    """Batch lines that run command and append 'rc=N' (0..255) to name."""
    if BACKEND == "freedos":
        return dosrunq.status_lines(command, name)
    lines = [command]
    # From high to low: the first true test wins; the rest are skipped by
    # an ERRORLEVEL ladder that writes exactly one line.
    lines.append("IF ERRORLEVEL 255 ECHO rc=255>>%s" % name)
    for n in range(254, -1, -1):
        lines.append("IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO rc=%d>>%s" % (n, n + 1, n, name))
    return lines


def run(files, batch, timeout=60, keep=None, cpu=None, **serial):
    """files: {name: bytes or path}; batch: list of lines. Returns
    {UPPERCASE_NAME: bytes} of every file in C: after the run. serial1 to
    serial4 give a serial port's DOSBox line (for example serial2=
    "nullmodem port:N transparent:1"); every other port stays disabled.
    cpu: the lines of the [cpu] section (see start())."""
    if BACKEND == "dosboxx":
        if serial:
            raise DosRunError("serial lines are only set up on DOSBox 0.74 and Staging")
        return kept(dosrunx.run(files, batch, timeout, DosRunError, CONFIG), keep)
    if BACKEND == "freedos":
        if serial or cpu:
            raise DosRunError("serial lines and CPU settings are DOSBox's (see dosrunq.Machine)")
        return kept(dosrunq.run(files, batch, timeout, DosRunError), keep)
    return start(files, batch, timeout=timeout, keep=keep, cpu=cpu, **serial).wait()


def kept(out, keep):
    """C:'s files, a copy of them written into the folder keep first (none
    when keep is None)."""
    for name, data in (out.items() if keep else ()):
        target = os.path.join(keep, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return out


class Session:
    """A DOSBox run in the background (see start()): drive is the folder
    mounted as C:, console the path of DOSBox's own console output."""

    def __init__(self, files, batch, timeout, keep, serial, cpu=None):
        self.timeout = timeout
        self.keep = keep
        self.work = tempfile.mkdtemp(prefix="dosrun-")
        self.drive = os.path.join(self.work, "c")
        self.console = os.path.join(self.work, "console.txt")
        self.process = None
        try:
            self._prepare(files, batch, serial, cpu)
            emulator = THIS_DOS["emulator"]()
            if not os.path.exists(emulator):
                raise DosRunError("%s is not there (scripts/setup.sh test installs it)" % emulator)
            places = {"conf": os.path.join(self.work, "dosbox.conf"),
                      "batch": os.path.join(self.drive, "RUN.BAT")}
            command = [emulator] + [a.format(**places) for a in THIS_DOS["command"]]
            env = dict(os.environ, SDL_VIDEODRIVER=THIS_DOS["video"], SDL_AUDIODRIVER="dummy",
                       HOME=self.work)
            with open(self.console, "wb") as log:
                self.process = subprocess.Popen(
                    dosrunq.under_timeout(timeout, command), cwd=self.work, env=env,
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        except BaseException:
            shutil.rmtree(self.work, ignore_errors=True)
            raise

    def _prepare(self, files, batch, serial, cpu):
        os.mkdir(self.drive)
        for name, content in files.items():
            target = os.path.join(self.drive, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if isinstance(content, bytes):
                with open(target, "wb") as f:
                    f.write(content)
            else:
                shutil.copyfile(content, target)
        with open(os.path.join(self.drive, "RUN.BAT"), "wb") as f:
            f.write(("@ECHO OFF\r\n" + "\r\n".join(batch) + "\r\n").encode("ascii"))
        config = THIS_DOS["config"]
        if cpu:
            # The [cpu] section's lines instead of the fastest machine.
            lines = "\n".join(map(THIS_DOS["cpu"], cpu))
            config = re.sub(r"\[cpu\]\n(?:[^[\n]*\n)*", "[cpu]\n%s\n" % lines, config)
        for key, line in serial.items():
            if key not in ("serial1", "serial2", "serial3", "serial4"):
                raise TypeError("unknown serial port %r" % key)
            if "\n" in line:
                raise ValueError("a serial line is one line")
            config = config.replace("%s=disabled\n" % key, "%s=%s\n" % (key, line))
        with open(os.path.join(self.work, "dosbox.conf"), "w") as f:
            f.write(config)

    def running(self):
        return self.process.poll() is None

    def _emulator(self):
        """The DOSBox process itself (a child of timeout)."""
        with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
            children = f.read().split()
        if len(children) != 1:
            raise DosRunError("no DOSBox process under timeout")
        return int(children[0])

    def pause(self):
        """Stops DOSBox where it is (SIGSTOP), as a paused or starved
        emulator stands still; resume() lets it go on."""
        os.kill(self._emulator(), signal.SIGSTOP)

    def resume(self):
        os.kill(self._emulator(), signal.SIGCONT)

    def wait(self):
        """Waits for DOSBox to end; returns the files of C: like run()."""
        try:
            try:
                self.process.wait(timeout=self.timeout + 10)
            except subprocess.TimeoutExpired:
                dosrunq.end(self.process)
                raise DosRunError("DOSBox did not finish")
            out = {}
            for root, _, names in os.walk(self.drive):
                for name in names:
                    path = os.path.join(root, name)
                    rel = os.path.relpath(path, self.drive).upper()
                    with open(path, "rb") as f:
                        out[rel] = f.read()
            with open(self.console, "rb") as f:
                self.console_text = f.read().decode("latin-1")
            if self.keep:
                shutil.copytree(self.drive, self.keep, dirs_exist_ok=True)
            return out
        finally:
            shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process:
            dosrunq.end(self.process)
        shutil.rmtree(self.work, ignore_errors=True)
        return False


def start(files, batch, timeout=60, keep=None, cpu=None, **serial):
    """Starts DOSBox like run() but returns at once with a Session; its
    wait() gives the files. Meanwhile a feeder can connect() to a serial
    port's TCP port and watch for files the batch creates in
    session.drive. Use it in a with block so DOSBox never outlives it.
    cpu: the lines of the [cpu] section, for another machine than the
    fastest (for example ["core=normal", "cputype=386_slow",
    "cycles=fixed 3000"])."""
    if BACKEND == "dosboxx":
        raise DosRunError("background runs are only set up on DOSBox 0.74 and Staging")
    return Session(files, batch, timeout, keep, serial, cpu)


def free_port():
    """A TCP port that is free on every interface now, chosen by the OS:
    for a serial line of DOSBox (which listens on all interfaces)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("", 0))
        return s.getsockname()[1]


def nullmodem(port):
    """The DOSBox line of a serial port that takes one TCP client on port,
    passing every byte through unchanged."""
    return "nullmodem port:%d transparent:1" % port


def real_port(device):
    """The DOSBox line of a serial port on the host's port device (ttyS0,
    pts/3): directserial in 0.74, direct in Staging."""
    return "%s realport:%s" % (THIS_DOS["real_port"], device)


def connect(port, session=None, timeout=20):
    """Connects to DOSBox's serial port on 127.0.0.1:port, retrying until
    DOSBox listens (it opens the port while it starts). Returns the socket
    (TCP_NODELAY set); raises DosRunError when DOSBox ends first or after
    timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=1)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except OSError:
            if session is not None and not session.running():
                raise DosRunError("DOSBox ended before its serial port took a connection")
            if time.monotonic() > deadline:
                raise DosRunError("DOSBox's serial port %d never took a connection" % port)
            time.sleep(0.05)


def wait_for_file(session, name, timeout=20):
    """Waits until the batch has created name (upper case, as DOS writes
    it) in the session's drive; returns False when DOSBox ended first or
    after timeout seconds."""
    path = os.path.join(session.drive, name)
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if not session.running() or time.monotonic() > deadline:
            return os.path.exists(path)
        time.sleep(0.01)
    return True


def finish(process, timeout=10):
    """Waits for a host child process (with pipes) to end, killing it after
    timeout seconds; returns (exit status or None when it had to be
    killed, everything it printed)."""
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, _ = process.communicate()
        return None, out
    return process.returncode, out


def text(data):
    """DOS text as a Python string with LF line ends."""
    return data.decode("latin-1").replace("\r\n", "\n")


# The widest line a DOS program of the project prints: one column short of
# the screen, so that the cursor does not wrap to the next line.
SCREEN_COLUMNS = 79


def said(data):
    """What a DOS program printed (its redirected output), each message as
    one line: a message the program breaks between words to fit the
    screen goes on in lines indented two blanks, which are joined to the
    line before with one blank. Fails (AssertionError) when any line is
    wider than the screen."""
    out = text(data)
    wide = [line for line in out.split("\n") if len(line) > SCREEN_COLUMNS]
    if wide:
        raise AssertionError("wider than %d columns: %r" % (SCREEN_COLUMNS, wide))
    return re.sub(r"\n  (?=\S)", " ", out)


# ---- helpers for the emulator tests ------------------------------------------

DOS_DIR_VARIABLE = "ZAVI_DOS_DIR"


def have_dosbox():
    """The emulator of the chosen back end is there. Staging's always
    counts as there: scripts/setup.sh test builds it, and a run without it
    fails, saying so."""
    if BACKEND == "staging":
        return True
    if BACKEND == "freedos":
        return dosrunq.available()
    return dosrunx.available() if BACKEND == "dosboxx" else os.path.exists(DOSBOX)


def only_on(doses, reason):
    """Skips a test or class on every back end but doses (one, or a
    suite's DOSES), giving reason."""
    doses = (doses,) if isinstance(doses, str) else tuple(doses)
    return unittest.skipUnless(BACKEND in doses, "%s only: %s" % (", ".join(doses), reason))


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
