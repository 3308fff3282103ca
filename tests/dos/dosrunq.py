"""The FreeDOS back end of dosrun: the same scripted run on a genuine DOS
kernel, FreeDOS (kernel 2040, FreeCOM 0.82pl3), booted in qemu.

Each run works on a scratch copy of the boot floppy (freedos/FDBOOT.IMG,
GPL-2, see freedos/README.md) with the batch in its AUTOEXEC.BAT, and on a
data disk C: made with mtools that holds the run's files. The batch ends
by powering the machine off from DOS (qemu's isa-debug-exit port), after
which C:'s files are read back. The scratch copies live in the build
folder (beside ZAVI_DOS_DIR), never in the tree.

Where a scenario needs a person at the keyboard, keys go in through qemu's
monitor (`sendkey`), which types them on the emulated keyboard controller;
the run waits for a text on COM1 first (COM1 is written to a file), so a
batch that sends a program's output to COM1 can be followed as it runs.
Serial lines map to qemu's UARTs on TCP sockets (see Machine).
"""
import os
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FLOPPY = os.path.join(HERE, "freedos", "FDBOOT.IMG")
QEMU = shutil.which("qemu-system-i386") or "/usr/bin/qemu-system-i386"
MCOPY = shutil.which("mcopy") or "/usr/bin/mcopy"

# The data disk: 16 MB, one FAT16 partition at sector 63.
DISK_BYTES = 16 * 1024 * 1024
PARTITION_SECTOR = 63
PARTITION = "@@%d" % (PARTITION_SECTOR * 512)
# The data disk is the slave of the first IDE channel, with no master. The
# kernel resets the disk (INT 13h AH=00h) while it sets up its drives, and
# qemu carries out a soft reset of the channel later, from its main loop,
# leaving the channel's slave selected. When that comes after the BIOS has
# selected the disk again (a loaded host delays qemu's main loop by more
# than the BIOS's 2 ms), a disk that is the master is no longer selected:
# the BIOS reads the absent slave's status, 0, and waits 32 s for the disk
# to become ready (the screen stands at " - InitDisk"). As the slave the
# disk is the one selected whichever comes first.
DISK_DRIVE = "if=ide,bus=0,unit=1"
# mov al, 2Ah; out 0F4h, al: qemu ends with status 2Ah * 2 + 1, which qemu
# itself never ends with (it ends with 1 when it cannot start).
POWER_OFF = b"\xb0\x2a\xe6\xf4\xc3"
POWERED_OFF = 0x2A * 2 + 1


def under_timeout(seconds, command):
    """command under timeout(1): ended after seconds, and KILLed 5 s after
    that, or after a TERM of its own (see end), should it linger."""
    return ["timeout", "-k", "5", str(seconds)] + list(command)


def end(process):
    """Ends a process started with under_timeout and the program under it.
    A TERM, which timeout passes on: a KILL would end timeout alone and
    leave the program running, with nothing left to end it."""
    if process.poll() is None:
        process.terminate()
        process.wait()


def available():
    return os.path.exists(QEMU) and os.path.exists(MCOPY) and os.path.isfile(FLOPPY)


def status_lines(command, name):
    """FreeCOM knows %ERRORLEVEL%: one line instead of DOSBox's ladder,
    which FreeCOM would read at about 12 ms a line."""
    return [command, "ECHO rc=%%ERRORLEVEL%%>>%s" % name]


def scratch_root():
    """Where the runs' scratch copies go: the build folder's qemu/."""
    dos = os.environ.get("ZAVI_DOS_DIR") or os.path.join(HERE, "..", "..", "build", "dos")
    root = os.path.join(os.path.dirname(os.path.abspath(dos)), "qemu")
    os.makedirs(root, exist_ok=True)
    return root


def mtools(*args):
    env = dict(os.environ, MTOOLS_NO_VFAT="1", MTOOLS_SKIP_CHECK="1")
    subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_disk(path, files):
    """A data disk with the files (names with folders make the folders)."""
    with open(path, "wb") as f:
        f.truncate(DISK_BYTES)
        sectors = DISK_BYTES // 512
        entry = struct.pack("<B3sB3sII", 0x80, b"\x01\x01\x00", 0x06, b"\xfe\xff\xff",
                            PARTITION_SECTOR, sectors - PARTITION_SECTOR)
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    image = path + PARTITION
    mtools("mformat", "-i", image, "-t", "32", "-h", "16", "-s", "63", "-H", "63", "-c", "4",
           "-v", "DATA", "::")
    folder = os.path.join(os.path.dirname(path), "in")
    os.mkdir(folder)
    made = set()
    for name, content in files.items():
        parts = name.replace("\\", "/").split("/")
        for depth in range(1, len(parts)):
            sub = "/".join(parts[:depth]).upper()
            if sub not in made:
                mtools("mmd", "-i", image, "::" + sub)
                made.add(sub)
        local = os.path.join(folder, "f%d" % len(os.listdir(folder)))
        if isinstance(content, bytes):
            with open(local, "wb") as f:
                f.write(content)
        else:
            shutil.copyfile(content, local)
        mtools(MCOPY, "-o", "-i", image, local, "::" + "/".join(parts).upper())


def read_disk(path):
    """{UPPERCASE_NAME: bytes} of every file on the data disk."""
    folder = os.path.join(os.path.dirname(path), "out")
    os.mkdir(folder)
    mtools(MCOPY, "-s", "-n", "-o", "-i", path + PARTITION, "::*", folder)
    out = {}
    for root, _, names in os.walk(folder):
        for name in names:
            local = os.path.join(root, name)
            with open(local, "rb") as f:
                out[os.path.relpath(local, folder).upper()] = f.read()
    return out


class Machine:
    """One qemu run of FreeDOS in the background. serial: {"serial1":
    ...} as dosrun gives them; "socket:PORT" puts the UART on a TCP port
    that takes one client (zavilink --dosbox 127.0.0.1:PORT connects to
    it); serial1 is COM1's file otherwise. uarts: more UARTs on TCP ports,
    [(port, iobase, irq)]. The monitor is always there, on a socket, for
    keys and for reading memory (a run that does not end shows its screen,
    see wait); so is qemu's debugger stub, for stopping the machine at an
    instruction (break_at).
    drive_b: None (no second floppy drive), "empty" (a drive without a
    disk: not ready) or "protected" (a formatted disk, write protected)."""

    def __init__(self, files, batch, timeout=60, serial=None, uarts=(), memory=16, drive_b=None):
        self.timeout = timeout
        self.work = tempfile.mkdtemp(prefix="run-", dir=scratch_root())
        self.com1 = os.path.join(self.work, "COM1.TXT")
        self.disk = os.path.join(self.work, "hd.img")
        self.monitor_path = os.path.join(self.work, "monitor")
        self.debugger_path = os.path.join(self.work, "debugger")
        self.process = None
        self.files = None
        self._monitor = None
        self._debugger = None
        self._break = None
        try:
            floppy = os.path.join(self.work, "fd.img")
            shutil.copyfile(FLOPPY, floppy)
            os.chmod(floppy, 0o644)
            boot = os.path.join(self.work, "boot")
            os.mkdir(boot)
            with open(os.path.join(boot, "OFF.COM"), "wb") as f:
                f.write(POWER_OFF)
            lines = ["@ECHO OFF", "C:", "CD \\"] + list(batch) + ["A:\\OFF.COM"]
            with open(os.path.join(boot, "AUTOEXEC.BAT"), "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
            mtools(MCOPY, "-o", "-i", floppy, os.path.join(boot, "AUTOEXEC.BAT"),
                   os.path.join(boot, "OFF.COM"), "::")
            make_disk(self.disk, files)
            second = []
            if drive_b == "empty":
                second = ["-drive", "if=floppy,index=1"]
            elif drive_b == "protected":
                blank = os.path.join(self.work, "b.img")
                with open(blank, "wb") as f:
                    f.truncate(1474560)
                mtools("mformat", "-i", blank, "-f", "1440", "::")
                second = ["-drive", "file=%s,format=raw,if=floppy,index=1,readonly=on" % blank]
            elif drive_b is not None:
                raise ValueError("drive_b is None, empty or protected, not %r" % drive_b)
            # The run's own deadline is wait()'s; timeout is the last resort.
            command = [QEMU, "-machine", "pc,accel=tcg",
                       "-m", str(memory), "-display", "none", "-no-reboot", "-nic", "none",
                       "-parallel", "none",
                       "-drive", "file=%s,format=raw,if=floppy" % floppy, "-boot", "a",
                       "-drive", "file=%s,format=raw,%s" % (self.disk, DISK_DRIVE),
                       "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"] + second
            command += ["-monitor", "unix:%s,server=on,wait=off" % self.monitor_path,
                        "-gdb", "unix:%s,server=on,wait=off" % self.debugger_path]
            serial = dict(serial or {})
            for index in range(1, 5):
                line = serial.pop("serial%d" % index, None)
                if line is None:
                    line = "file:%s" % self.com1 if index == 1 else None
                elif line.startswith("socket:"):
                    line = "tcp:127.0.0.1:%s,server=on,wait=off" % line[7:]
                if line is None:
                    break
                command += ["-serial", line]
            if serial:
                raise ValueError("unknown serial ports %r" % sorted(serial))
            for n, (port, iobase, irq) in enumerate(uarts):
                command += ["-chardev", "socket,id=u%d,host=127.0.0.1,port=%d,server=on,"
                            "wait=off" % (n, port),
                            "-device", "isa-serial,index=%d,iobase=0x%x,irq=%d,chardev=u%d"
                            % (3 - n, iobase, irq, n)]
            self.log = open(os.path.join(self.work, "qemu.txt"), "wb")
            self.process = subprocess.Popen(under_timeout(timeout + 30, command), cwd=self.work,
                                            stdin=subprocess.DEVNULL, stdout=self.log,
                                            stderr=subprocess.STDOUT)
        except BaseException:
            self.close()
            raise

    def running(self):
        return self.process.poll() is None

    def _connect(self, path):
        """A connection to one of qemu's sockets, once qemu has made it."""
        deadline = time.monotonic() + 10
        while True:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                connection.connect(path)
                connection.settimeout(10)
                return connection
            except OSError:
                connection.close()
                if time.monotonic() > deadline or not self.running():
                    raise
                time.sleep(0.02)

    # ---- the monitor: keys and memory ------------------------------------
    def command(self, line):
        """One monitor command; returns what the monitor answered."""
        if self._monitor is None:
            self._monitor = self._connect(self.monitor_path)
            self._read_prompt()
        self._monitor.sendall(line.encode("ascii") + b"\n")
        return self._read_prompt()

    def _read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self._monitor.recv(65536)
            if not chunk:
                break
            data += chunk
        return data.decode("latin-1")

    def sendkey(self, key):
        """Types one key as a person would (qemu's names: "x", "ret",
        "ctrl-c", "ctrl-pause" for Ctrl-Break)."""
        self.command("sendkey %s" % key)

    def memory(self, address, count):
        """count bytes of the machine's memory from the linear address."""
        text = self.command("xp /%dbx 0x%x" % (count, address))
        values = []
        for line in text.splitlines():
            if ":" in line and line.strip().startswith("0"):
                values += [int(v, 16) for v in line.split(":", 1)[1].split()]
        return bytes(values[:count])

    def screen(self):
        """The 80x25 text screen as 25 lines."""
        cells = self.memory(0xB8000, 4000)
        chars = bytes(cells[0::2]).decode("cp437", "replace")
        return [chars[i:i + 80].rstrip() for i in range(0, 2000, 80)]

    # ---- the debugger stub: stopping where a scenario needs it -----------
    def _packet(self, data):
        """Sends one packet of the debugger's protocol; returns the reply,
        passing over the stop replies qemu sends of its own accord (one,
        "T02...", when the machine stops as the debugger connects)."""
        self._debugger.sendall(b"$%s#%02x" % (data, sum(data) & 0xFF))
        while True:
            reply = self._reply()
            if not reply.startswith(b"T"):
                return reply

    def _reply(self, timeout=10):
        """The debugger's next packet (acknowledged), without its frame."""
        self._debugger.settimeout(timeout)
        while b"#" not in self._pending or len(self._pending.split(b"#", 1)[1]) < 2:
            chunk = self._debugger.recv(4096)
            if not chunk:
                raise OSError("qemu's debugger stub went away")
            self._pending += chunk
        frame, rest = self._pending.split(b"#", 1)
        self._pending = rest[2:]
        self._debugger.sendall(b"+")
        return frame[frame.index(b"$") + 1:]

    def break_at(self, address):
        """From now on the machine stops before it runs the instruction at
        the linear address (segment * 16 + offset); wait_for_stop() waits
        for that, go_on() lets it run on, clear_break() takes it away."""
        if self._debugger is None:
            # Connecting stops the machine.
            self._debugger = self._connect(self.debugger_path)
            self._pending = b""
        self._break = b"%x,1" % address
        self._set_break()
        self._debugger.sendall(b"$c#63")
        self._wait_running()

    def _wait_running(self, timeout=10):
        """Waits until the machine runs again after a continue: qemu drops
        any key typed while the machine is stopped, and on a busy machine
        the continue can take a while to arrive. A stop the debugger
        already reports (the breakpoint came at once) ends the wait too."""
        deadline = time.monotonic() + timeout
        while "running" not in self.command("info status"):
            if b"$" in self._pending or select.select([self._debugger], [], [], 0)[0]:
                return
            if time.monotonic() > deadline:
                raise OSError("the machine did not run on after the debugger's continue")
            time.sleep(0.01)

    def wait_for_stop(self, timeout=20):
        """True once the machine stopped at the breakpoint; False when it
        did not come there in timeout seconds."""
        deadline = time.monotonic() + timeout
        try:
            # A breakpoint stops with SIGTRAP ("T05"); the stop as the
            # debugger connected was SIGINT ("T02").
            while not self._reply(max(deadline - time.monotonic(), 0.01)).startswith(b"T05"):
                pass
            return True
        except OSError:
            return False

    def registers(self):
        """The stopped machine's registers: {"eax": ..., "cs": ...}."""
        text = self._packet(b"g").decode("ascii")
        names = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip", "eflags", "cs",
                 "ss", "ds", "es")
        return {name: int.from_bytes(bytes.fromhex(text[8 * n:8 * n + 8]), "little")
                for n, name in enumerate(names)}

    def write_memory(self, address, data):
        """Writes bytes into the stopped machine's memory at the linear
        address."""
        reply = self._packet(b"M%x,%x:%s" % (address, len(data), data.hex().encode("ascii")))
        if reply != b"OK":
            raise OSError("qemu's debugger stub writes no memory: %r" % reply)

    def go_on(self):
        """Lets the stopped machine run on, past the breakpoint it stopped
        at (taken away for one instruction) while there is one."""
        if self._break:
            self._packet(b"z1," + self._break)
            self._debugger.sendall(b"$s#73")
            self._reply()
            self._set_break()
        self._debugger.sendall(b"$c#63")

    def _set_break(self):
        reply = self._packet(b"Z1," + self._break)
        if reply != b"OK":
            raise OSError("qemu's debugger stub takes no breakpoint: %r" % reply)

    def clear_break(self):
        self._packet(b"z1," + self._break)
        self._break = None

    # ---- COM1 ------------------------------------------------------------
    def com1_text(self):
        try:
            with open(self.com1, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def wait_for_com1(self, text, after=0, timeout=20):
        """Waits until COM1 holds text at or after index after; returns the
        index just past it, or None when the machine ended first or after
        timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.com1_text().find(text, after)
            if found >= 0:
                return found + len(text)
            if not self.running() or time.monotonic() > deadline:
                return None
            time.sleep(0.02)

    # ---- the end ---------------------------------------------------------
    def wait(self, error=RuntimeError):
        """Waits for the batch to power the machine off; returns C:'s files
        (and sets self.files)."""
        try:
            status = self.process.wait(timeout=self.timeout)
            screen = ""
        except subprocess.TimeoutExpired:
            try:
                screen = "; the screen:\n" + "\n".join(line for line in self.screen() if line)
            except OSError:
                screen = ""
            end(self.process)
            status = None
        if status is None:
            raise error("FreeDOS did not power off in %d s%s" % (self.timeout, screen))
        if status != POWERED_OFF:
            self.log.flush()
            with open(self.log.name, "rb") as f:
                said = f.read().decode("latin-1").strip()
            raise error("qemu ended with status %d before the batch powered it off: %s"
                        % (status, said))
        self.files = read_disk(self.disk)
        return self.files

    def close(self):
        for connection in (self._monitor, self._debugger):
            if connection is not None:
                connection.close()
        self._monitor = self._debugger = None
        if self.process:
            end(self.process)
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def run(files, batch, timeout, error):
    """dosrun.run() on FreeDOS: {UPPERCASE_NAME: bytes} of C: after the run."""
    with Machine(files, batch, timeout=timeout) as machine:
        return machine.wait(error)
