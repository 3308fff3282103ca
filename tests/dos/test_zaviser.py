"""Emulator tests of ZAVISER, the serial-fed tracker driver: a feeder
thread here encodes frames itself (COBS between two 0x00 delimiters, a
version byte and a CRC-32 over the payload) and sends them through DOSBox's
nullmodem line to the driver on COM2; TRACKSIM /CALL and LINKCHK read what
a caller gets.

Run by CTest with ZAVI_DOS_DIR pointing at the build's dos/ folder."""
import binascii
import os
import re
import struct
import sys
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It needs DOSBox's null-modem port: DOSBox-X's serial ports stay off, and
# FreeDOS has its own suite (test_chain.py).
DOSES = ("dosbox", "staging")

TIMEOUT = 60
TOOLS = ("ZAVISER.COM", "TRACKSIM.COM", "LINKCHK.COM", "KEYFEED.COM")
LIVE, PUCK, ZEROS, PROBE, REPORT, SERVED, LOADED = 0x01, 0x02, 0x04, 0x08, 0x80, 0x40, 0x20
POSE_FLAGS = LIVE | PUCK | ZEROS | PROBE
VERSION = 2
ENCODED, WIRE = 20, 22     # a frame's encoding, and with its two delimiters
PADDING = b"\x00\x00"       # the delimiters zavilink sends before each frame: 24 bytes in all
V1_ENCODED = 17            # the first version's frames: no version byte, a CRC-16


def crc32(data):
    """The frame check, CRC-32 as zip computes it (zlib's, independent of
    the codec's)."""
    return zlib.crc32(data) & 0xFFFFFFFF


def cobs(data):
    out, block = bytearray(), bytearray()
    for byte in data:
        if byte == 0:
            out += bytes([len(block) + 1]) + block
            block = bytearray()
        else:
            block.append(byte)
    return bytes(out + bytes([len(block) + 1]) + block)


def frame(seq, yaw=0, pitch=0, roll=0, puck=(0, 0, 0), flags=LIVE, version=VERSION):
    body = struct.pack("<HBhhhhhBB", seq & 0xFFFF, flags, yaw, pitch, roll, puck[0], puck[1], puck[2],
                       version)
    payload = body + struct.pack("<I", crc32(body))
    return b"\x00" + cobs(payload) + b"\x00"


def checked(chunk):
    """The 19-byte payload a run between two delimiters encodes, when it
    is a frame's length, decodes and passes the CRC; else None."""
    out = uncobs(chunk) if len(chunk) == ENCODED else None
    if out is None or len(out) != 19 or crc32(out[:15]) != struct.unpack("<I", out[15:])[0]:
        return None
    return out


def payload_of(chunk):
    """The fields of the frame a run between two delimiters holds, or None
    when it is no valid frame of this version."""
    out = checked(chunk)
    return struct.unpack("<HBhhhhhB", out[:14]) if out is not None and out[14] == VERSION else None


def uncobs(chunk):
    """The bytes a COBS encoding stands for, or None when it is no valid
    encoding: every code byte must point within the chunk, and the last
    group must end exactly at its end."""
    out, i = bytearray(), 0
    while i < len(chunk):
        code = chunk[i]
        if code == 0 or i + code > len(chunk):
            return None
        out += chunk[i + 1:i + code]
        i += code
        if i < len(chunk) and code != 0xFF:
            out.append(0)
    return bytes(out)


def unframe(wire):
    """The payloads of the valid frames in wire bytes (the driver's reports)."""
    return [p for p in (payload_of(chunk) for chunk in wire.split(b"\x00")) if p is not None]


def after_loading(reports):
    """The reports after the one the driver sends when it is loaded (which
    reaches a line only when something was connected to it then): that
    one, if there, is the first, acknowledging nothing."""
    if reports and reports[0][1] & LOADED:
        assert reports[0] == (0, REPORT | LOADED, 0, 0, 0, 0, 0, 0), reports[0]
        reports = reports[1:]
    assert not any(r[1] & LOADED for r in reports), reports
    return reports


def crc16(data):
    """The first version's frame check, CRC-16 CCITT from FFFFh
    (binascii's, independent of the codec's)."""
    return binascii.crc_hqx(data, 0xFFFF)


def first_version_frame(seq, yaw=0, crc_change=0):
    """A first-version frame as its senders wrote it: the 14 bytes of a
    pose and their CRC-16, little-endian, COBS-encoded to 17 bytes, and a
    delimiter; with crc_change, the CRC changed by those bits."""
    body = struct.pack("<HBhhhhhB", seq & 0xFFFF, LIVE, yaw, 0, 0, 0, 0, 0)
    return cobs(body + struct.pack("<H", crc16(body) ^ crc_change)) + b"\x00"


def is_first_version_frame(chunk):
    """Whether a run of bytes is a first-version frame: 17 bytes, a valid
    COBS encoding of 16, and the first 14 of those pass the CRC-16 the
    last two hold."""
    out = uncobs(chunk) if len(chunk) == V1_ENCODED else None
    return out is not None and len(out) == 16 and crc16(out[:14]) == struct.unpack("<H", out[14:])[0]


def count_frames(stream):
    """What a receiver that follows the frame rules makes of a stream of
    pose frames, the oracle for the driver's counts: a dict of accepted,
    rejected (a frame's length, but damaged, or not a pose frame), other
    (frames of another version), noise (bytes in runs of no frame's
    length), and last, the last valid payload."""
    counts = {"accepted": 0, "rejected": 0, "other": 0, "noise": 0, "last": None}
    for chunk in stream.split(b"\x00")[:-1]:
        if not chunk:
            continue
        if is_first_version_frame(chunk):
            counts["other"] += 1
        elif len(chunk) != ENCODED:
            counts["noise"] += len(chunk)
        elif checked(chunk) is not None and checked(chunk)[14] != VERSION:
            counts["other"] += 1
        elif payload_of(chunk) is None or payload_of(chunk)[1] & ~POSE_FLAGS:
            counts["rejected"] += 1
        else:
            counts["accepted"] += 1
            counts["last"] = payload_of(chunk)
    return counts


def frame_counts(status):
    """accepted, rejected, of another version and noise bytes, as ZAVISER
    /S says them."""
    return tuple(int(v) for v in re.search(r"Frames: (\d+) accepted, (\d+) rejected, (\d+) of another "
                                           r"version; noise bytes: (\d+)\.", status).groups())


def frames_line(counts):
    """The line of ZAVISER /S that gives these counts."""
    return "Frames: %d accepted, %d rejected, %d of another version; noise bytes: %d." % (
        counts["accepted"], counts["rejected"], counts["other"], counts["noise"])


def hexword(v):
    return "%04X" % (v & 0xFFFF)


class Feeder(threading.Thread):
    """Connects to the DOSBox serial port and sends whatever pose is set,
    one frame every period seconds, and the bytes given to send(), until
    stopped; collects what comes back."""

    def __init__(self, session, port, period=0.01):
        super().__init__(daemon=True)
        self.session, self.port, self.period = session, port, period
        self.pose = None          # (yaw, pitch, roll, puck, flags) or None: silent
        self.padding = b""        # before each frame: zavilink sends PADDING
        self.seq = 0
        self.raw = []             # byte strings to send once, before the next pose
        self.lock = threading.Lock()
        self.received = bytearray()
        self.done = threading.Event()
        self.error = None

    def send(self, data):
        with self.lock:
            self.raw.append(data)

    def run(self):
        try:
            sock = dosrun.connect(self.port, self.session)
        except dosrun.DosRunError as e:
            self.error = e
            return
        sock.setblocking(False)
        with sock:
            while not self.done.is_set() and self.session.running():
                with self.lock:
                    raw, self.raw = self.raw, []
                pose = self.pose
                wire = b"".join(raw)
                if pose is not None:
                    wire += self.padding + frame(self.seq, *pose)
                    self.seq += 1
                try:
                    sock.sendall(wire)
                except OSError:
                    break
                if not self.collect(sock):
                    break
                time.sleep(self.period)
            # What DOSBox sent before it closed the line.
            sock.settimeout(2)
            self.collect(sock)

    def collect(self, sock):
        """Takes what has come; False once the line is closed or broken."""
        try:
            while True:
                data = sock.recv(4096)
                if not data:
                    return False
                self.received += data
        except BlockingIOError:
            return True
        except OSError:
            return False


def feed(batch, script, extra=None, com=2):
    """Runs batch with COMn on a nullmodem line; script(session, feeder)
    drives the feeder meanwhile. Returns (files, feeder)."""
    port = dosrun.free_port()
    files = dosrun.programs(*TOOLS)
    files.update(extra or {})
    line = {"serial%d" % com: dosrun.nullmodem(port)}
    with dosrun.start(files, batch, timeout=TIMEOUT, **line) as session:
        feeder = Feeder(session, port)
        feeder.start()
        try:
            script(session, feeder)
        finally:
            out = session.wait()
            feeder.done.set()
            feeder.join(5)
    return out, feeder


def output(files, name):
    return dosrun.said(files.get(name, b"<missing>"))


def wait(ticks, ax, bx, *expected):
    """A LINKCHK WAIT line: INT 33h until the readings come as expected."""
    return "LINKCHK WAIT %d %s %s %s" % (ticks, ax, bx, " ".join(hexword(v) for v in expected))


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Readings(unittest.TestCase):
    def test_readings_zero_stale_and_removal(self):
        p1 = (16384, -8192, 100, (-300, 400, 5), LIVE | PUCK)
        p2 = (-30000, 20000, -32768)
        batch = ["LINKCHK STATE VEC.TXT", "TRACKSIM /CALL 0000 > MOUSE.TXT", "ZAVISER > LOAD.TXT"]
        batch += dosrun.status_lines("ZAVISER /COM:1 /ID:61 > LOAD2.TXT")
        batch += ["LINKCHK STATE VEC.TXT", "TRACKSIM /CALL 0000 >> MOUSE.TXT",
                  "TRACKSIM /CALL 6A7F > CALLS.TXT", "TRACKSIM /CALL 6A91 >> CALLS.TXT",
                  "TRACKSIM /CALL 6A70 0301 >> CALLS.TXT", "TRACKSIM /CALL 6A70 0401 >> CALLS.TXT",
                  "TRACKSIM /CALL 6A71 0301 0003 >> CALLS.TXT",
                  "TRACKSIM /CALL 6A80 0301 0001 >> CALLS.TXT",
                  "TRACKSIM /CALL 6A07 0301 >> CALLS.TXT",
                  "ZAVISER /S > S0.TXT", "ECHO go> GO.TXT"]
        batch += dosrun.status_lines(wait(200, "6A70", "0301", *p1[:3]), "W.TXT")
        batch += ["TRACKSIM /CALL 6A70 0401 > PUCK.TXT", "ZAVISER /S > S1.TXT",
                  "TRACKSIM /CALL 6A08 0301 > ZERO.TXT", "TRACKSIM /CALL 6A70 0301 >> ZERO.TXT",
                  "ECHO z> NEXT.TXT"]
        moved = [(p2[i] - p1[i]) & 0xFFFF for i in range(3)]
        batch += dosrun.status_lines(wait(200, "6A70", "0301", *moved), "W.TXT")
        batch += ["ECHO s> STOP.TXT"]
        # About a second with no frame: longer than half a second.
        batch += dosrun.status_lines(wait(18, "6A70", "0301", 1, 2, 3), "W.TXT")
        batch += ["ZAVISER /S > S2.TXT", "TRACKSIM /CALL 6A70 0301 > HELD.TXT",
                  "ZAVISER /U > U.TXT", "LINKCHK STATE VEC.TXT", "TRACKSIM /CALL 6A7F > GONE.TXT"]
        batch += dosrun.status_lines("ZAVISER /S > S3.TXT", "ST3.TXT")

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            feeder.pose = p1
            self.assertTrue(dosrun.wait_for_file(session, "NEXT.TXT", TIMEOUT))
            feeder.pose = p2 + ((0, 0, 0), LIVE)
            self.assertTrue(dosrun.wait_for_file(session, "STOP.TXT", TIMEOUT))
            feeder.pose = None

        files, feeder = feed(batch, script)
        self.assertIsNone(feeder.error)
        self.assertRegex(output(files, "LOAD.TXT"),
                         r"^ZAVISER installed on COM2 \(2f8h, IRQ 3, 16550A, FIFO on, 115200 baud\), ID 6ah, "
                         r"code 91h leaves AX, "
                         r"echo off, \d+ bytes resident\.\n$")
        self.assertEqual(output(files, "LOAD2.TXT"),
                         "ZAVISER is already resident on COM2 (2f8h, IRQ 3, 16550A, FIFO on, 115200 baud), "
                         "ID 6ah, code 91h "
                         "leaves AX, echo off: nothing changed.\n")
        self.assertEqual(dosrun.statuses(files), [1])
        self.assertEqual(dosrun.lines(files["CALLS.TXT"]), [
            "7F6A 0000 0000 0000",      # presence
            "6A91 0000 0000 0000",      # 91h: AX unchanged
            "0000 0000 0000 0000",      # head before the first frame
            "0000 0000 0000 0000",      # puck before the first frame
            "0071 0301 0003 0000",      # set video: accepted, nothing else
            "0080 0301 0001 0000",      # video page
            "0007 0301 0000 0000",      # reset zero
        ])
        # The mouse driver's calls go through untouched.
        mouse = dosrun.lines(files["MOUSE.TXT"])
        self.assertEqual(mouse[1], mouse[0])
        self.assertEqual(mouse[0][:4], "FFFF")
        self.assertIn("Newest frame: none yet.", output(files, "S0.TXT"))
        self.assertIn("Head data: none yet, every reading is 0.", output(files, "S0.TXT"))
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0, 0, 1])
        self.assertEqual(dosrun.lines(files["PUCK.TXT"]), ["0005 0000 FED4 0190"])
        s1 = output(files, "S1.TXT")
        self.assertIn("Head data: live.", s1)
        self.assertIn("Readings: yaw 16384, pitch -8192, roll 100; puck pitch -300, roll 400, "
                      "buttons 5.", s1)
        # (DOSBox drops bytes while the shell between two programs runs
        # with interrupts off: the counts are checked where only one
        # program runs, in Faults.)
        self.assertRegex(s1, r"Frames: [1-9]\d* accepted, \d+ rejected, \d+ of another version; noise "
                             r"bytes: \d+\.")
        self.assertEqual(dosrun.lines(files["ZERO.TXT"]), ["0008 0301 0000 0000", "0000 0000 0000 0000"])
        s2 = output(files, "S2.TXT")
        self.assertIn("Head data: stale, no frame for half a second; the last pose holds.", s2)
        age = re.search(r"Newest frame: number (\d+), (\d+) ticks ago \((\d+) ms\)\.", s2)
        self.assertIsNotNone(age, s2)
        self.assertLess(int(age.group(1)), feeder.seq)
        self.assertGreaterEqual(int(age.group(2)), 10)
        self.assertEqual(int(age.group(3)), int(age.group(2)) * 2197 // 40)
        # Back on the line, without /ECHO: reports alone, none naming a
        # served frame, each acknowledging a frame sent, in order: the
        # first frame, then every fourth.
        accepted = int(re.search(r"Frames: (\d+) accepted", s2).group(1))
        reports = unframe(bytes(feeder.received))
        self.assertEqual(len(feeder.received), WIRE * len(reports))
        reports = after_loading(reports)
        self.assertEqual({r[1:] for r in reports}, {(REPORT, 0, 0, 0, 0, 0, 0)})
        acked = [r[0] for r in reports]
        self.assertEqual(acked, sorted(acked))
        self.assertLess(acked[-1], feeder.seq)
        self.assertEqual(len(reports), 1 + (accepted - 1) // 4)
        held = "0000 " + " ".join(hexword(v) for v in moved)
        self.assertEqual(dosrun.lines(files["HELD.TXT"]), [held])
        self.assertIn("Readings: yaw %d, pitch %d, roll %d;" % tuple(
            v - 65536 if v > 32767 else v for v in moved), s2)
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")
        self.assertNotEqual(dosrun.lines(files["GONE.TXT"])[0][:4], "7F6A")
        self.assertEqual(output(files, "S3.TXT"), "ZAVISER is not resident.\n")
        # Vectors, PIC mask, COM2's UART and the memory as before loading.
        before, loaded, after = dosrun.lines(files["VEC.TXT"])
        self.assertEqual(after, before)
        self.assertNotEqual(loaded.split()[:2], before.split()[:2])

    def test_first_port(self):
        pose = (-1, 32767, -32768, (7, -7, 2), LIVE | PUCK)
        batch = ["LINKCHK STATE VEC.TXT", "ZAVISER /COM:1 /ID:70 > LOAD.TXT", "ECHO go> GO.TXT"]
        batch += dosrun.status_lines(wait(200, "7070", "0301", *pose[:3]), "W.TXT")
        batch += ["TRACKSIM /CALL 7070 0401 > PUCK.TXT", "LINKCHK STATE VEC.TXT",
                  "ZAVISER /U > U.TXT", "LINKCHK STATE VEC.TXT"]

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            feeder.pose = pose

        files, _ = feed(batch, script, com=1)
        self.assertRegex(output(files, "LOAD.TXT"), r"^ZAVISER installed on COM1 \(3f8h, IRQ 4, 16550A, ")
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0])
        self.assertEqual(dosrun.lines(files["PUCK.TXT"]), ["0002 0000 0007 FFF9"])
        before, loaded, after = dosrun.lines(files["VEC.TXT"])
        self.assertEqual(after, before)
        # IRQ 4 is the one taken and unmasked; IRQ 3 and COM2 are left alone.
        self.assertEqual(loaded.split()[1], before.split()[1])
        self.assertNotEqual(loaded.split()[2], before.split()[2])
        self.assertEqual(int(loaded.split()[3][4:], 16), int(before.split()[3][4:], 16) & ~0x10)


    def test_zero_before_the_first_pose_waits_for_it(self):
        # The facing prompt answered before any frame came: the first live
        # pose becomes the zero, not the zeros of no data.
        p1 = (1000, 2000, 3000, (7, 8, 1), LIVE | PUCK)
        p2 = (1500, 2500, 2000, (9, 9, 0), LIVE | PUCK)
        batch = ["ZAVISER > LOAD.TXT", "TRACKSIM /CALL 6A08 0301 > Z.TXT", "ZAVISER /S > S0.TXT",
                 "ECHO go> GO.TXT", wait(200, "6A70", "0401", 0, 7, 8), "ZAVISER /S > S1.TXT",
                 "ECHO n> NEXT.TXT"]
        batch += dosrun.status_lines(wait(200, "6A70", "0301", 500, 500, -1000), "W.TXT")
        batch += ["ZAVISER /U > U.TXT"]

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            feeder.pose = p1
            self.assertTrue(dosrun.wait_for_file(session, "NEXT.TXT", TIMEOUT))
            feeder.pose = p2

        files, _ = feed(batch, script)
        self.assertEqual(dosrun.lines(files["Z.TXT"]), ["0008 0301 0000 0000"])
        self.assertIn("Zero: zero pending, the first live pose becomes the zero.", output(files, "S0.TXT"))
        s1 = output(files, "S1.TXT")
        self.assertNotIn("zero pending", s1)
        self.assertIn("Readings: yaw 0, pitch 0, roll 0;", s1)
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0])
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_the_widest_lines_fit_the_screen(self):
        # The description at its widest (a port by address, an IRQ of two
        # digits, the FIFO off, the highest rate and identifier, code 91h
        # changing AX), the warning of a rate too fast without a FIFO, and
        # the lines that carry it: output() fails on a line wider than 79
        # columns.
        batch = ["ZAVISER /PORT:2F8 /IRQ:10 /NOFIFO /CHANGE91 /ID:70 > L.TXT", "ZAVISER > R.TXT",
                 "ZAVISER /S > S.TXT", "ZAVISER /WAIT:1 > W.TXT", "ZAVISER /U > U.TXT"]
        files, _ = feed(batch, lambda session, feeder: None)
        described = "port 2f8h (IRQ 10, 16550A, FIFO off, 115200 baud), ID 70h, code 91h changes AX, echo off"
        self.assertRegex(output(files, "L.TXT"),
                         re.escape("ZAVISER: warning: without a FIFO every byte must be read within 87 us at "
                                   "115200 baud; on a slow PC use /BAUD:19200 or less.\n"
                                   "ZAVISER installed on %s, " % described) + r"\d{4} bytes resident\.\n$")
        self.assertEqual(output(files, "R.TXT"), "ZAVISER is already resident on %s: nothing changed.\n"
                         % described)
        self.assertTrue(output(files, "S.TXT").startswith("ZAVISER on %s.\n" % described))
        self.assertEqual(output(files, "W.TXT"),
                         "ZAVISER: waiting for poses on port 2f8h... no frames in 1 s: is zavilink running, "
                         "and are the cable, the address and the IRQ right?\n")
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_wait_for_live_poses(self):
        # Before the bridge, a batch file can wait for the poses: nothing
        # resident, nothing in time, a Ctrl-C or Ctrl-Break typed (DOSBox
        # raises no INT 23h: the key waits in the buffer), then live once
        # frames come; a bad time is refused.
        batch = dosrun.status_lines("ZAVISER /WAIT:1 > W0.TXT")
        batch += ["ZAVISER > LOAD.TXT"]
        for key in ("CTRLC", "=0000"):
            batch += dosrun.status_lines("KEYFEED %s /RUN ZAVISER.COM /WAIT:20 > B%s.TXT" % (key, key[-1]))
        batch += dosrun.status_lines("ZAVISER /WAIT:1 > W1.TXT")
        batch += ["ECHO go> GO.TXT"]
        batch += dosrun.status_lines("ZAVISER /WAIT > W2.TXT")
        batch += dosrun.status_lines("ZAVISER /WAIT:0 > W3.TXT")
        batch += ["ZAVISER /U > U.TXT"]

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            feeder.pose = (10, 20, 30, (0, 0, 0), LIVE)

        files, _ = feed(batch, script)
        self.assertEqual(dosrun.statuses(files), [5, 12, 12, 4, 0, 2])
        self.assertEqual(output(files, "W0.TXT"), "ZAVISER is not resident.\n")
        for name in ("BC.TXT", "B0.TXT"):
            self.assertEqual(output(files, name), "ZAVISER: waiting for poses on COM2... stopped by Ctrl-Break.\n")
        self.assertEqual(output(files, "W1.TXT"),
                         "ZAVISER: waiting for poses on COM2... no frames in 1 s: is zavilink running, and "
                         "does DOSBox's configuration have serial2=nullmodem port:7333 transparent:1 (or "
                         "on a PC, the cable in COM2)?\n")
        self.assertEqual(output(files, "W2.TXT"), "ZAVISER: waiting for poses on COM2... poses live.\n")
        self.assertEqual(output(files, "W3.TXT"), "ZAVISER: bad time 0 (1 to 3600 seconds)\n")
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_a_report_when_loaded(self):
        # A sender whose frames went nowhere before (a PC's cable, a driver
        # reloaded) learns at once that the driver is there: one report,
        # acknowledging nothing, and nothing more while no frame comes.
        batch = ["LINKCHK WAIT 18 6A70 0401 FFFF > NUL", "ZAVISER > LOAD.TXT",
                 "LINKCHK WAIT 9 6A70 0401 FFFF > NUL", "ZAVISER /U > U.TXT"]
        files, feeder = feed(batch, lambda session, f: None)
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")
        self.assertEqual(unframe(bytes(feeder.received)), [(0, REPORT | LOADED, 0, 0, 0, 0, 0, 0)])
        self.assertEqual(len(feeder.received), WIRE)

    def test_echo_once_per_served_frame(self):
        batch = ["ZAVISER /ECHO > LOAD.TXT", "TRACKSIM /CALL 6A70 0301 > A.TXT", "ECHO go> GO.TXT",
                 wait(200, "6A70", "0301", 5, 6, 7), "TRACKSIM /CALL 6A70 0301 >> A.TXT",
                 "TRACKSIM /CALL 6A70 0401 >> A.TXT", "ECHO n> NEXT.TXT",
                 wait(200, "6A70", "0301", 8, 9, 10), "TRACKSIM /CALL 6A70 0401 >> A.TXT",
                 # DOSBox holds what the guest sends for a few milliseconds
                 # (txdelay) before it goes out: give it time to.
                 "LINKCHK WAIT 4 6A70 0401 FFFF", "ECHO e> END.TXT", "ZAVISER /U > U.TXT"]

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            feeder.send(frame(77, 5, 6, 7))
            self.assertTrue(dosrun.wait_for_file(session, "NEXT.TXT", TIMEOUT))
            feeder.send(frame(78, 8, 9, 10, puck=(1, 2, 3), flags=LIVE | PUCK))
            self.assertTrue(dosrun.wait_for_file(session, "END.TXT", TIMEOUT))

        files, feeder = feed(batch, script)
        self.assertEqual(dosrun.lines(files["A.TXT"]), [
            "0000 0000 0000 0000", "0000 0005 0006 0007", "0000 0000 0000 0000",
            "0003 0000 0001 0002"])
        # The first frame is acknowledged as it comes; then each frame's
        # number once as served, whether it was read once or many times;
        # nothing for the reading before the first frame, nothing else. The
        # last one went out on the transmitter's own interrupts, with
        # nothing more coming in.
        reports = unframe(bytes(feeder.received))
        self.assertEqual(len(feeder.received), len(reports) * WIRE)
        self.assertEqual(after_loading(reports),
                         [(77, REPORT, 0, 0, 0, 0, 0, 0), (77, REPORT | SERVED, 77, 0, 0, 0, 0, 0),
                          (78, REPORT | SERVED, 78, 0, 0, 0, 0, 0)])


def faulty_stream(final):
    """Frames with every kind of damage a line can do, then one good frame
    with the final pose."""
    stream = bytearray()
    for seq in range(40):
        wire = bytearray(frame(seq, seq * 100, -seq, seq))
        kind = seq % 10
        if kind == 1:
            del wire[5]                        # a byte lost
        elif kind == 3:
            wire[7] ^= 0x10 if wire[7] != 0x10 else 0x01   # a bit flipped (never into 0)
        elif kind == 4:
            stream += b"\x55\xaa\x13"          # stray bytes between frames
        elif kind == 5:
            stream += b"\x00" * 5                # empty frames
        elif kind == 6:
            stream += b"\x42" * 40 + b"\x00"     # far too long
        elif kind == 7 and seq == 17:
            del wire[-1]                       # a delimiter lost: the next frame's own ends it
        elif kind == 7:
            del wire[-1]
            wire += frame(seq)[1:]             # both lost: two frames run together
        elif kind == 8 and seq < 30:
            # Not a pose frame (a report, a flag no version knows), or of
            # another version.
            wire = bytearray(frame(seq, flags=REPORT if seq == 8 else LIVE | 0x10 if seq == 18 else LIVE,
                                   version=VERSION + 1 if seq == 28 else VERSION))
        elif kind == 9 and seq == 9:
            stream += b"\x11" * V1_ENCODED + b"\x00"   # a first-version frame's length and encoding
        elif kind == 9:
            # A first-version frame, and one whose CRC-16 is wrong.
            stream += first_version_frame(seq, seq * 10, 0x0100 if seq == 19 else 0)
        stream += wire
    stream += frame(40, *final)
    return bytes(stream)


def lax_unframe(chunk):
    """The payload a decoder gets that takes a COBS code byte pointing past
    the end of the chunk as the end of it, or None: such a frame is bad."""
    out, i = bytearray(), 0
    while i < len(chunk):
        out += chunk[i + 1:i + chunk[i]]
        i += chunk[i]
        if i < len(chunk):
            out.append(0)
    return bytes(out)


def code_bytes(wire):
    """Where the COBS code bytes of a frame's wire bytes are."""
    codes, i = [], 1
    while i < 1 + ENCODED:
        codes.append(i)
        i += wire[i]
    return codes


def damaged_corpus(seed, count):
    """count frames, each damaged one way or not at all, chosen by a seeded
    random generator: a bit flipped, a byte lost, doubled or added, a code
    byte pointing past the end (the rest intact, CRC included), the frame
    cut short. Returns the stream and how many of its frames a decoder that
    let a code byte point past the end would take for good ones."""
    import random
    rng = random.Random(seed)
    stream, past_end = bytearray(), 0
    for seq in range(count):
        wire = bytearray(frame(1000 + seq, rng.randint(-32768, 32767), rng.randint(-32768, 32767), seq))
        kind = rng.randrange(7)
        at = rng.randrange(1, 1 + ENCODED)
        if kind == 1:
            wire[at] ^= 1 << rng.randrange(8)
        elif kind == 2:
            del wire[at]
        elif kind == 3:
            wire.insert(at, wire[at])
        elif kind == 4:
            wire.insert(at, rng.randrange(1, 256))
        elif kind == 5:
            # The last code byte: it points past the end by 1 to 30.
            last = code_bytes(wire)[-1]
            wire[last] = min(255, wire[last] + rng.randint(1, 30))
            out = lax_unframe(bytes(wire[1:1 + ENCODED]))
            if len(out) == 19 and crc32(out[:15]) == struct.unpack("<I", out[15:])[0]:
                past_end += 1
        elif kind == 6:
            del wire[at:-1]
        stream += wire
    return bytes(stream), past_end


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Faults(unittest.TestCase):
    def test_the_frame_checker_is_strict(self):
        good = frame(5, 1, 2, 3)
        self.assertEqual(len(unframe(good)), 1)
        # The last code byte one further: the payload a lax decoder gets is
        # the true one, CRC and all, but the frame is bad.
        bad = bytearray(good)
        bad[code_bytes(good)[-1]] += 1
        self.assertEqual(lax_unframe(bytes(bad[1:1 + ENCODED])), uncobs(good[1:1 + ENCODED]))
        self.assertEqual(unframe(bytes(bad)), [])
        self.assertEqual(count_frames(bytes(bad)), {"accepted": 0, "rejected": 1, "other": 0, "noise": 0,
                                                    "last": None})

    def test_damaged_frames_cost_only_themselves(self):
        # The checker here and the driver count a corpus of damaged frames
        # alike, to the frame.
        final = (1234, -567, 89)
        corpus, past_end = damaged_corpus(18, 300)
        self.assertGreater(past_end, 20)
        stream = corpus + faulty_stream(final)
        counts = count_frames(stream)
        self.assertEqual(counts["last"][2:5], final)
        # A frame of a later version and two of the first; the runs of the
        # first version's length and encoding but no valid CRC-16 are noise.
        self.assertGreaterEqual(counts["other"], 3)
        self.assertGreater(min(counts["rejected"], counts["other"], counts["noise"]), 0)
        batch = ["ZAVISER > LOAD.TXT", "ECHO go> GO.TXT"]
        batch += dosrun.status_lines(wait(300, "6A70", "0301", *final), "W.TXT")
        batch += ["ZAVISER /S > S.TXT", "ZAVISER /U > U.TXT"]

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            # Let LINKCHK start: from then on one program runs, with
            # interrupts on, until the final pose has come.
            time.sleep(1.0)
            feeder.send(stream)

        files, feeder = feed(batch, script)
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0])
        status = output(files, "S.TXT")
        self.assertIn(frames_line(counts), status)
        self.assertIn("Newest frame: number 40,", status)
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_backlog_before_loading_keeps_the_line_served(self):
        # Frames that waited at the port before the driver came arrive at
        # line speed, more of them than one interrupt serves; the stream
        # that follows must still get through.
        backlog, final = 30, (-1234, 567, -89)
        batch = ["ZAVISER > LOAD.TXT", "ECHO go> GO.TXT"]
        batch += dosrun.status_lines(wait(300, "6A70", "0301", *final), "W.TXT")
        batch += ["ZAVISER /S > S.TXT", "ZAVISER /U > U.TXT"]

        def script(session, feeder):
            feeder.period, feeder.seq = 0.004, backlog
            feeder.send(b"".join(frame(seq, 100, 200, 300) for seq in range(backlog)))
            feeder.pose = (100, 200, 300)
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            time.sleep(1.0)
            feeder.pose = final

        files, feeder = feed(batch, script)
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0], output(files, "S.TXT"))
        accepted = int(re.search(r"Frames: (\d+) accepted", output(files, "S.TXT")).group(1))
        self.assertGreater(accepted, backlog)
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")

    def test_removal_refused_under_another_driver(self):
        batch = ["LINKCHK STATE VEC.TXT", "ZAVISER > LOAD.TXT", "TRACKSIM /ID:61 > TSR.TXT"]
        batch += dosrun.status_lines("ZAVISER /U > U1.TXT")
        batch += ["TRACKSIM /CALL 6A7F > STILL.TXT", "TRACKSIM /U > TU.TXT"]
        batch += dosrun.status_lines("ZAVISER /U > U2.TXT")
        batch += ["LINKCHK STATE VEC.TXT"]
        # Another program on the IRQ vector: refused too, and it stays.
        batch += ["ZAVISER > LOAD2.TXT", "PROBE P.TXT /SET:0B=F000:1060"]
        batch += dosrun.status_lines("ZAVISER /U > U3.TXT")
        batch += ["TRACKSIM /CALL 6A7F > STILL2.TXT"]
        files, _ = feed(batch, lambda session, feeder: None, dosrun.programs("PROBE.COM"))
        self.assertEqual(output(files, "U1.TXT"), "ZAVISER cannot be removed: INT 33h was hooked "
                         "after it; remove that program first.\n")
        self.assertEqual(dosrun.statuses(files), [6, 0, 6])
        self.assertEqual(output(files, "U3.TXT"), "ZAVISER cannot be removed: the IRQ 3 vector "
                         "(0bh) was taken after it; remove that program first.\n")
        self.assertEqual(dosrun.lines(files["STILL2.TXT"]), ["7F6A 0000 0000 0000"])
        # Still there and still answering, through the driver above it.
        self.assertEqual(dosrun.lines(files["STILL.TXT"]), ["7F6A 0000 0000 0000"])
        self.assertEqual(output(files, "U2.TXT"), "ZAVISER removed.\n")
        before, after = dosrun.lines(files["VEC.TXT"])
        self.assertEqual(after, before)

    def test_found_in_dos_memory_when_others_hold_both_its_vectors(self):
        # TRACKSIM over INT 33h, another program on the IRQ's vector: the
        # copy is found in DOS's memory chain, so a second load is refused
        # and the removal names the hook instead of finding nothing.
        batch = ["ZAVISER > LOAD.TXT", "TRACKSIM /ID:61 > TSR.TXT", "PROBE P.TXT /SET:0B=F000:1060"]
        batch += dosrun.status_lines("ZAVISER > AGAIN.TXT")
        batch += dosrun.status_lines("ZAVISER /U > U.TXT")
        files, _ = feed(batch, lambda session, feeder: None, dosrun.programs("PROBE.COM"))
        self.assertEqual(dosrun.statuses(files), [1, 6])
        self.assertEqual(output(files, "AGAIN.TXT"),
                         "ZAVISER is already resident on COM2 (2f8h, IRQ 3, 16550A, FIFO on, 115200 baud), "
                         "ID 6ah, code 91h leaves AX, echo off: nothing changed.\n")
        self.assertEqual(output(files, "U.TXT"), "ZAVISER cannot be removed: INT 33h was hooked "
                         "after it; remove that program first.\n")

    def test_refusals(self):
        batch = []
        cases = [
            ("ZAVISER /COM:5", 2, "ZAVISER: bad COM port 5 (1 to 4)\n"),
            ("ZAVISER /ID:71", 2, "ZAVISER: bad identifier 71 (60 to 70)\n"),
            # Past 32 bits, or longer than a port number or an identifier
            # is: refused, not wrapped into COM2 or ID 6Bh.
            ("ZAVISER /COM:4294967298", 2, "ZAVISER: bad COM port 4294967298 (1 to 4)\n"),
            ("ZAVISER /ID:10000006B", 2, "ZAVISER: bad identifier 10000006B (60 to 70)\n"),
            ("ZAVISER /COM:002", 2, "ZAVISER: bad COM port 002 (1 to 4)\n"),
            ("ZAVISER /ID:06A", 2, "ZAVISER: bad identifier 06A (60 to 70)\n"),
            ("ZAVISER /X", 2, "ZAVISER: unknown switch /X (ZAVISER /? shows them all)\n"),
            ("ZAVISER /COM:1", 3, "ZAVISER: no serial port at COM1 (3f8h).\n"),
            ("ZAVISER /U", 5, "ZAVISER is not resident.\n"),
            ("ZAVISER /S", 5, "ZAVISER is not resident.\n"),
        ]
        for i, (command, _, _) in enumerate(cases):
            batch += dosrun.status_lines("%s > R%d.TXT" % (command, i))
        batch += ["TRACKSIM /CALL 6A7F > GONE.TXT"]
        files, _ = feed(batch, lambda session, feeder: None)
        self.assertEqual(dosrun.statuses(files), [status for _, status, _ in cases])
        self.assertEqual([output(files, "R%d.TXT" % i) for i in range(len(cases))],
                         [said for _, _, said in cases])
        self.assertNotEqual(dosrun.lines(files["GONE.TXT"])[0][:4], "7F6A")


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class WithTheBridge(unittest.TestCase):
    def test_bridge_finds_it_and_the_game_gets_the_turn(self):
        # The bridge scans 60h-66h for its own vector and INT 33h for the
        # driver: ZAVISER under 60h, with /CHANGE91 and echo, is found, and
        # its vectors stay out of the bridge's range.
        pose = (2000, -1000, 0)
        batch = ["ZAVISER /ID:60 /CHANGE91 /ECHO > LOAD.TXT", "ECHO go> GO.TXT"]
        batch += dosrun.status_lines(wait(200, "6070", "0301", *pose), "W.TXT")
        batch += ["KEYFEED SPACE", dosrun.captured("ZAVIFENN.COM -launch GAMESIM.COM /N:12 /T:1"),
                  "TRACKSIM /CALL 6091 > CHANGE.TXT", "ZAVISER /U > U.TXT"]
        extra = dosrun.programs("ZAVIFENN.COM", "GAMESIM.COM", "KEYFEED.COM", "ERRTO.COM")
        extra["ZAVIFENN.INI"] = b""

        def script(session, feeder):
            self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
            feeder.pose = pose + ((0, 0, 0), LIVE)
            # Once the game runs, the head turns on.
            self.assertTrue(dosrun.wait_for_file(session, "GAME.TXT", TIMEOUT))
            turned = (pose[0] + 3000, pose[1], pose[2])
            feeder.pose = turned + ((0, 0, 0), LIVE)

        files, feeder = feed(batch, script, extra)
        self.assertEqual(dosrun.statuses(files, "W.TXT"), [0])
        self.assertIn("ATTENTION: FACE Forward", output(files, "OUT.TXT"))
        report = dosrun.fields(files["GAME.TXT"])
        self.assertEqual(int(report["intnum"]), 0x60)   # the first of 60h-66h was free
        self.assertEqual(dosrun.lines(files["GAME.REG"])[-1], "ok")
        # The zero request at the prompt made the first pose the zero; the
        # turn reached the game as a yaw change at some request.
        rows = [line.split(",") for line in dosrun.lines(files["GAME.CSV"])[1:]]
        self.assertEqual(len(rows), 12)
        self.assertTrue(any(int(row[1]) != 0 for row in rows), rows)
        self.assertNotEqual(dosrun.lines(files["CHANGE.TXT"])[0][:4], "6091")
        self.assertEqual(output(files, "U.TXT"), "ZAVISER removed.\n")
        # Echo: every frame number reported as served was sent, and comes
        # in order (a report repeats the last one until another is served).
        reports = after_loading(unframe(bytes(feeder.received)))
        served = [r[2] & 0xFFFF for r in reports if r[1] & SERVED]
        self.assertTrue(served)
        self.assertEqual(served, sorted(served))
        self.assertEqual({r[1] for r in reports}, {REPORT, REPORT | SERVED})
        self.assertTrue(all(0 <= n < feeder.seq for n in served))


if __name__ == "__main__":
    unittest.main()
