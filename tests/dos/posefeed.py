"""Head poses in opentrack's UDP format for the emulator tests, the demo
and the benchmark: a scripted motion, a sender thread, zavilink as a child
process, and a tap on the serial line that notes the frames going to the
driver and the sequence numbers the driver sends back as served.
"""
import math
import os
import re
import selectors
import signal
import socket
import struct
import subprocess
import threading
import time
import tty

RATE = 250          # poses per second, as opentrack sends them
REPORT = 0x80       # flag of the driver's reports back
SERVED = 0x40       # with it: the yaw field is the frame served


def datagram(yaw, pitch, roll, x=0.0, y=0.0, z=0.0):
    """One pose as opentrack sends it: six little-endian doubles."""
    return struct.pack("<6d", x, y, z, yaw, pitch, roll)


def units(degrees):
    """Degrees to driver units, as zavilink converts them."""
    value = math.floor(abs(degrees) * 65536 / 360 + 0.5)
    value = -value if degrees < 0 else value
    return max(-32768, min(32767, value))


def turn_and_nod(t):
    """(yaw, pitch, roll) in degrees t seconds into the scripted motion, from
    and back to (0, 0, 0): a turn to the right to 40 degrees and back in
    1.2 s, then a nod down to -20 degrees and back up in 0.8 s, then still."""
    def bump(t, length, height):   # 0 -> height -> 0, smoothly, over length
        if t <= 0 or t >= length:
            return 0.0
        return height * (1 - math.cos(2 * math.pi * t / length)) / 2
    return (bump(t, 1.2, 40.0), bump(t - 1.3, 0.8, -20.0), 0.0)


MOTION_SECONDS = 2.1


class Sender(threading.Thread):
    """Sends pose() (degrees) to 127.0.0.1:port at rate until stop(); as a
    context, from its start to the context's end."""

    def __init__(self, port, pose, rate=RATE):
        super().__init__(daemon=True)
        self.port, self.pose, self.rate = port, pose, rate
        self.sent = 0
        self._halt = threading.Event()

    def run(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            due = time.monotonic()
            while not self._halt.is_set():
                sock.sendto(datagram(*self.pose()), ("127.0.0.1", self.port))
                self.sent += 1
                due += 1.0 / self.rate
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)

    def stop(self):
        self._halt.set()
        self.join(5)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()


class Zavilink:
    """zavilink as a child process, taking poses on a UDP port of its own
    choosing (self.port) and connecting to 127.0.0.1:dosbox_port (with
    None, the options say where the frames go). program is its path, or
    the command that runs it (zavilink_command)."""

    def __init__(self, program, dosbox_port, *options):
        command = [program] if isinstance(program, str) else list(program)
        line = ["--dosbox", "127.0.0.1:%d" % dosbox_port] if dosbox_port is not None else []
        self.process = subprocess.Popen(
            command + ["--listen", "127.0.0.1:0"] + line + list(options),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self.result = None
        self.first_line = self.process.stdout.readline()
        found = re.search(r"from UDP 127\.0\.0\.1:(\d+) to ", self.first_line)
        if not found:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("zavilink did not start: %r" % self.first_line)
        self.port = int(found.group(1))

    def stop(self):
        """Ends it with SIGINT, as Ctrl-C would (Wine hands it to a Windows
        build as Ctrl-C; SIGTERM would end Wine at once); returns (exit status,
        everything it printed after its first line), also kept in
        self.result."""
        import dosrun
        if self.result is None:
            self.process.send_signal(signal.SIGINT)
            self.result = dosrun.finish(self.process)
        return self.result

    def kill(self):
        self.process.kill()
        self.process.communicate()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.kill()
        return False


def unwrap(said):
    """zavilink's messages as one line each: it writes them in lines that
    fit an 80-column console, and a line that does not start with
    "zavilink: " goes on the one before."""
    return re.sub(r"\n(?!zavilink: |\Z)", " ", said)


def totals(output):
    """The figures of zavilink's closing message as a dict; "line" is where
    the frames went, DOSBox or the serial port's name."""
    joined = unwrap(output)
    found = re.search(r"^zavilink: (\d+) poses in, (\d+) ignored, (\d+) bad, (\d+) stale, (\d+) frames out, "
                      r"(\d+) connection\(s\) to (.+?)(?:, (\d+) served, latency p50 ([0-9.]+) ms "
                      r"p99 ([0-9.]+) ms)?$", joined, re.M)
    if not found:
        return None
    keys = ("poses", "ignored", "bad", "stale", "frames", "connections", "line", "served", "p50", "p99")
    kinds = {"p50": float, "p99": float, "line": str}
    return {k: kinds.get(k, int)(v) for k, v in zip(keys, found.groups()) if v is not None}


def decode(chunk):
    """(seq, flags, yaw, pitch, roll) of the bytes received before a
    delimiter, or None when they are no valid frame."""
    from test_zaviser import unframe   # the driver tests' decoder of the same frames
    frames = unframe(bytes(chunk) + b"\x00")
    return frames[0][:5] if len(frames) == 1 else None


class LineNotes:
    """What a relay on the serial line notes of what it passes on: the
    frames to the driver in self.frames {seq: (yaw, pitch, roll)}, the
    driver's reports (self.reports) and the sequence numbers it reports as
    served (ZAVISER /ECHO) in self.echoes, in order, each once, with in
    self.served the frame each echo stands for, as it was when the echo
    came. on_echo(count) is called with the number of echoes so far after
    each one. A problem of the relay is kept in self.error."""

    def __init__(self, on_echo=None):
        self.on_echo = on_echo
        self.frames, self.echoes, self.served = {}, [], []
        self.reports = 0
        self.error = None

    def pass_on(self, pending, data, send, to_driver):
        """Adds data to pending, what came from one side, and sends the
        whole frames in it on one by one, each as soon as it is complete,
        as zavilink writes them. False when sending failed: the other side
        has gone."""
        pending += data
        while b"\x00" in pending:
            cut = pending.index(b"\x00")
            wire = bytes(pending[:cut + 1])
            del pending[:cut + 1]
            try:
                send(wire)
            except OSError:
                return False
            frame = decode(wire[:-1])
            if frame:
                self._note(frame, to_driver)
        return True

    def _note(self, frame, to_driver):
        seq, flags, yaw, pitch, roll = frame
        if to_driver:
            self.frames[seq] = (yaw, pitch, roll)
            return
        if not flags & REPORT:
            return
        self.reports += 1
        # A report names the frame of the last reading served until
        # another is served.
        served = yaw & 0xFFFF
        if flags & SERVED and (not self.echoes or served != self.echoes[-1]):
            self.served.append(self.frames.get(served))
            self.echoes.append(served)
            if self.on_echo:
                self.on_echo(len(self.echoes))


class Tap(LineNotes, threading.Thread):
    """A TCP relay on the serial line between zavilink and DOSBox: it takes
    zavilink's connection on self.port, connects on to DOSBox's port, and
    passes bytes both ways unchanged, noting them (LineNotes)."""

    def __init__(self, dosbox_port, session=None, on_echo=None):
        threading.Thread.__init__(self, daemon=True)
        LineNotes.__init__(self, on_echo)
        self.dosbox_port, self.session = dosbox_port, session
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self._halt = threading.Event()

    def run(self):
        import dosrun
        try:
            # DOSBox's side first: until it is there, zavilink's attempts
            # are refused, as DOSBox itself would refuse them, instead of
            # piling up frames that would then reach the line in one burst.
            dosbox = dosrun.connect(self.dosbox_port, self.session)
            self.listener.listen(1)
            while not self._halt.is_set():
                try:
                    client, _ = self.listener.accept()
                except socket.timeout:
                    continue
                with client, dosbox:
                    self._relay(client, dosbox)
                if self._halt.is_set() or (self.session and not self.session.running()):
                    break
                dosbox = dosrun.connect(self.dosbox_port, self.session)
        except Exception as e:   # reported by the test through self.error
            if not (self.session and not self.session.running()):
                self.error = e
        finally:
            self.listener.close()

    def _relay(self, client, dosbox):
        pending = {client: bytearray(), dosbox: bytearray()}
        with selectors.DefaultSelector() as sel:
            sel.register(client, selectors.EVENT_READ)
            sel.register(dosbox, selectors.EVENT_READ)
            while not self._halt.is_set():
                for key, _ in sel.select(0.2):
                    other = dosbox if key.fileobj is client else client
                    try:
                        data = key.fileobj.recv(4096)
                    except ConnectionError:
                        data = b""
                    if not data:
                        return   # either side closed: the relay ends, like the line
                    if not self.pass_on(pending[key.fileobj], data, other.sendall, key.fileobj is client):
                        return

    def stop(self):
        self._halt.set()
        self.join(5)


class Cable(LineNotes, threading.Thread):
    """A null-modem cable of two pseudo-terminals, for zavilink --serial on
    one end and DOSBox's real port on the other: zavilink opens
    self.device, DOSBox the slave self.port names under /dev/ (for
    dosrun.real_port(self.port)). Between the two masters a relay
    passes the bytes both ways unchanged, noting them (LineNotes). A
    pseudo-terminal does not pace what goes through it; DOSBox reads its
    end at the emulated UART's rate. The relay holds both slaves open, so
    that each end can close and open its own without the other's master
    reading an error (it never reads them: what comes for an end waits for
    it)."""

    def __init__(self, on_echo=None):
        threading.Thread.__init__(self, daemon=True)
        LineNotes.__init__(self, on_echo)
        self._ends = []
        for _ in range(2):
            master, slave = os.openpty()
            tty.setraw(slave)   # no echo, no line editing before an end sets its own
            self._ends.append((master, slave))
        self.device = os.ttyname(self._ends[0][1])
        self.port = os.ttyname(self._ends[1][1])[len("/dev/"):]
        self._halt = threading.Event()

    def run(self):
        (link, _), (dosbox, _) = self._ends
        pending = {link: bytearray(), dosbox: bytearray()}
        try:
            with selectors.DefaultSelector() as sel:
                sel.register(link, selectors.EVENT_READ)
                sel.register(dosbox, selectors.EVENT_READ)
                while not self._halt.is_set():
                    for key, _ in sel.select(0.2):
                        other = dosbox if key.fd == link else link
                        data = os.read(key.fd, 4096)
                        self.pass_on(pending[key.fd], data, lambda wire: _write_all(other, wire),
                                     key.fd == link)
        except Exception as e:   # reported by the test through self.error
            self.error = e

    def stop(self):
        self._halt.set()
        if self.ident is not None:
            self.join(5)
        for master, slave in self._ends:
            os.close(master)
            os.close(slave)
        self._ends = []


def _write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def zavilink_program(build):
    return os.path.join(build, "tools", "zavilink", "zavilink")


def zavilink_command(build):
    """zavilink as the emulator tests run it: ZAVI_LINK, or the build's;
    through ZAVI_LINK_EMULATOR when that is set (the Windows build, run by
    Wine); with the options in ZAVI_LINK_ARGS (separated by spaces)
    before the test's own."""
    program = os.environ.get("ZAVI_LINK") or zavilink_program(build)
    emulator = os.environ.get("ZAVI_LINK_EMULATOR")
    return ([emulator] if emulator else []) + [program] + os.environ.get("ZAVI_LINK_ARGS", "").split()


# ---- when poses reach a DOS program ------------------------------------------
# YAWWATCH (tools/dos) reads the driver's head yaw as fast as it can and
# creates the file Yxxxx (the yaw in hex) each time it changes: a watcher
# of the mounted folder sees the moment a pose reached a DOS program.

STEP_DEGREES = 0.25     # distinct in driver units for every step up to a half turn
END_MARK = 0x7FFF       # 180 degrees: YAWWATCH ends on it
END_STEP = 720          # the step of the end mark


def step_file(step):
    """The file YAWWATCH creates when the yaw of a step arrives."""
    return "Y%04X" % (units(step * STEP_DEGREES) & 0xFFFF)


class Steps:
    """A head motion of steps: the yaw of step k (k * STEP_DEGREES) for
    `period` seconds each, from step 1 on, counted from start(); hold(k)
    keeps it at step k from then on. pose() gives the pose to send and
    notes when each step was first asked for (self.first[k])."""

    def __init__(self, period=0.05):
        self.period, self.began, self.held = period, None, None
        self.first = {}
        self.lock = threading.Lock()

    def start(self):
        self.began = time.monotonic()

    def current(self):
        if self.held is not None:
            return self.held
        if self.began is None:
            return 0
        return 1 + int((time.monotonic() - self.began) / self.period)

    def hold(self, step):
        self.held = step

    def pose(self):
        step = self.current()
        with self.lock:
            self.first.setdefault(step, time.monotonic())
        return (step * STEP_DEGREES, 0.0, 0.0)


class FileWatcher(threading.Thread):
    """Notes when each file first appears in folder: self.seen {NAME:
    time}, polled every half millisecond until stop()."""

    def __init__(self, folder):
        super().__init__(daemon=True)
        self.folder = folder
        self.seen = {}
        self._halt = threading.Event()

    def run(self):
        while not self._halt.is_set():
            now = time.monotonic()
            try:
                names = os.listdir(self.folder)
            except OSError:
                names = []
            for name in names:
                if name.upper() not in self.seen:
                    self.seen[name.upper()] = now
            time.sleep(0.0005)

    def when(self, name):
        return self.seen.get(name.upper())

    def stop(self):
        self._halt.set()
        self.join(5)


def step_latencies(steps, watcher, first=1, last=None):
    """{step: seconds from the step's first pose sent to its file} for the
    steps first..last that arrived."""
    result = {}
    for step, sent in sorted(steps.first.items()):
        if step < first or (last is not None and step > last):
            continue
        seen = watcher.when(step_file(step))
        if seen is not None:
            result[step] = seen - sent
    return result


def percentile(values, fraction):
    values = sorted(values)
    if not values:
        return None
    rank = max(1, math.ceil(fraction * len(values)))
    return values[min(rank, len(values)) - 1]


def watch(link_program, files, batch, sender_rate, zavilink_args, script, line_options="",
          cpu=None, link_after_go=False, period=0.05, timeout=120):
    """Runs batch (which writes GO.TXT once the driver is loaded, and then
    runs YAWWATCH) in DOSBox with COM2 on a nullmodem line (line_options
    added to it), zavilink on that line fed a stepped motion (a step each
    period seconds) at sender_rate, started with the DOSBox run or, with
    link_after_go, once GO.TXT is there; script(session, steps, watcher,
    link) runs meanwhile. The motion then holds the end mark, so YAWWATCH
    ends. Returns (files, steps, watcher, zavilink's status, what it
    said)."""
    import dosrun
    port = dosrun.free_port()
    line = dosrun.nullmodem(port) + line_options
    with dosrun.start(files, batch, timeout=timeout, cpu=cpu, serial2=line) as session:
        watcher = FileWatcher(session.drive)
        watcher.start()
        steps = Steps(period)
        link = sender = None
        try:
            if not link_after_go:
                link = Zavilink(link_program, port, "--quiet", *zavilink_args)
            if not dosrun.wait_for_file(session, "GO.TXT", timeout):
                raise dosrun.DosRunError("the driver did not start")
            if link_after_go:
                link = Zavilink(link_program, port, "--quiet", *zavilink_args)
            sender = Sender(link.port, steps.pose, sender_rate)
            steps.start()
            sender.start()
            script(session, steps, watcher, link)
        finally:
            steps.hold(END_STEP)
            session.resume()
            try:
                out = session.wait()
            finally:
                if sender:
                    sender.stop()
                watcher.stop()
                status, said = link.stop() if link else (None, "")
    return out, steps, watcher, status, said


def wait_for_step(watcher, step, seconds):
    """Waits until the file of step appeared; its time, or None."""
    deadline = time.monotonic() + seconds
    while watcher.when(step_file(step)) is None and time.monotonic() < deadline:
        time.sleep(0.005)
    return watcher.when(step_file(step))


# ---- a noisy serial line -----------------------------------------------------

class NoisyCable(Cable):
    """A Cable that flips bits on their way, each bit of the bytes towards
    DOSBox with the probability self.to_dos, each of those back towards
    zavilink with self.to_link (both may change while it runs). Only the
    data bits are flipped: a pseudo-terminal carries no start and stop
    bits. self.flipped counts the bits flipped each way."""

    def __init__(self, seed=1):
        super().__init__()
        import random
        self.random = random.Random(seed)
        self.to_dos = self.to_link = 0.0
        self.flipped = {True: 0, False: 0}

    def pass_on(self, pending, data, send, to_driver):
        rate = self.to_dos if to_driver else self.to_link
        if rate:
            data = bytearray(data)
            for i in range(len(data)):
                for bit in range(8):
                    if self.random.random() < rate:
                        data[i] ^= 1 << bit
                        self.flipped[to_driver] += 1
        return super().pass_on(pending, bytes(data), send, to_driver)


NOISY_BAUD = 38400
NOISY_PERIOD = 0.04     # seconds a step of the motion lasts
NOISY_SETTLE = 1.0      # seconds of each phase before its gaps count


def noisy_line(link_program, files, phases, seed=1):
    """zavilink --serial at NOISY_BAUD on a NoisyCable to DOSBox's real
    port (dosrun.real_port), ZAVISER at the same rate and YAWWATCH reading the head,
    the motion a step each NOISY_PERIOD; the line clean while the
    programs start, then each phase (to_dos, to_link, seconds) in turn,
    then clean again for the end mark. files are ZAVISER.COM and
    YAWWATCH.COM. Returns [{to_dos, to_link, gap, share, steps}] for the
    phases after NOISY_SETTLE seconds each (gap: the longest time without
    a new pose in DOS, in seconds; share: of the steps asked for, those
    that reached DOS), and the names of the files YAWWATCH made for a yaw
    that was never sent."""
    import dosrun
    seconds = sum(p[2] for p in phases)
    if seconds + 3 > END_STEP * NOISY_PERIOD:
        raise ValueError("the motion would reach the end mark")
    batch = ["ZAVISER /BAUD:%d > LOAD.TXT" % NOISY_BAUD, "ECHO go> GO.TXT",
             "YAWWATCH 6A %d > NUL" % int((seconds + 30) * 18.2), "ZAVISER /U > NUL"]
    cable = NoisyCable(seed)
    moments = []
    try:
        with dosrun.start(files, batch, timeout=seconds + 90,
                          serial2=dosrun.real_port(cable.port)) as session:
            cable.start()
            watcher = FileWatcher(session.drive)
            watcher.start()
            steps = Steps(NOISY_PERIOD)
            sender = link = None
            try:
                if not dosrun.wait_for_file(session, "GO.TXT", 30):
                    raise dosrun.DosRunError("ZAVISER did not start")
                link = Zavilink(link_program, None, "--quiet", "--serial", cable.device,
                                "--baud", str(NOISY_BAUD))
                sender = Sender(link.port, steps.pose)
                steps.start()
                sender.start()
                time.sleep(1.0)
                for to_dos, to_link, length in phases:
                    cable.to_dos, cable.to_link = to_dos, to_link
                    began = time.monotonic()
                    time.sleep(length)
                    moments.append((to_dos, to_link, began, time.monotonic()))
                cable.to_dos = cable.to_link = 0.0
            finally:
                steps.hold(END_STEP)
                wait_for_step(watcher, END_STEP, 20)
                if sender:
                    sender.stop()
                if link:
                    link.stop()
                session.wait()
                watcher.stop()
    finally:
        cable.stop()
    sent = {step_file(k) for k in steps.first}
    wrong = sorted(name for name in watcher.seen if re.fullmatch(r"Y[0-9A-F]{4}", name) and name not in sent)
    results = []
    for to_dos, to_link, began, ended in moments:
        counted = began + NOISY_SETTLE
        arrived = sorted(t for name, t in watcher.seen.items() if name in sent and counted <= t < ended)
        edges = [counted] + arrived + [ended]
        asked = [k for k, t in steps.first.items() if counted <= t < ended - NOISY_PERIOD]
        came = [k for k in asked if watcher.when(step_file(k)) is not None]
        results.append({"to_dos": to_dos, "to_link": to_link, "steps": len(asked),
                        "gap": max(b - a for a, b in zip(edges, edges[1:])),
                        "share": len(came) / len(asked) if asked else 0.0})
    return results, wrong
