#!/usr/bin/env python3
"""Figures of zavilink on a serial line (--serial), at each rate:

  on a pseudo-terminal, with a responder on the other end that
  acknowledges as ZAVISER does (the first frame, then every fourth):
    the window (frames out before the line stops while nothing is
    acknowledged), the most frames a second (poses at 1000 a second), and
    the latency from a pose sent to zavilink until its frame is read on
    the other end, at opentrack's 250 poses a second; a pseudo-terminal
    does not pace the bytes, so this is zavilink's own share;
  through DOSBox's directserial to ZAVISER (a cable of two
    pseudo-terminals, posefeed.Cable), with poses at 1000 a second, so
    that frames go out as fast as the rate lets them: frames a second
    ZAVISER accepted, frames lost, status ticks with the window closed
    ("line full": the reports did not keep it open), zavilink's echo
    latency (ZAVISER /ECHO, there and back, with a reading served all the
    while).

usage: bench-serial.py BUILD_DIR [--no-dosbox]
"""
import os
import re
import sys
import threading
import time
import tty

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402
import posefeed  # noqa: E402
from test_zaviser import PROBE, REPORT, frame  # noqa: E402

RATES = (115200, 57600, 38400, 19200, 9600)
REPORT_EVERY = 4   # src/link/zaviframe.h
STEP = 0.25        # degrees between the poses timed: distinct in driver units


class Responder(threading.Thread):
    """The master of a pseudo-terminal whose slave zavilink opens: reads
    the frames, notes when each came (self.came: [(time, yaw units)]), and
    while self.answering acknowledges them as ZAVISER does."""

    def __init__(self):
        super().__init__(daemon=True)
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)
        self.came = []
        self.answering = False
        self.accepted = 0
        self._halt = threading.Event()

    def run(self):
        import select
        pending = bytearray()
        while not self._halt.is_set():
            if not select.select([self.master], [], [], 0.1)[0]:
                continue
            pending += os.read(self.master, 4096)
            now = time.monotonic()
            while b"\x00" in pending:
                cut = pending.index(b"\x00")
                got = posefeed.decode(pending[:cut])
                del pending[:cut + 1]
                if not got:
                    continue
                self.came.append((now, got[2]))
                if self.answering:
                    # The first frame after a silence is acknowledged at
                    # once, then every REPORT_EVERY-th, and a probe at once.
                    if self.accepted % REPORT_EVERY == 0 or got[1] & PROBE:
                        os.write(self.master, frame(got[0], flags=REPORT))
                    self.accepted += 1

    def stop(self):
        self._halt.set()
        self.join(5)
        os.close(self.master)
        os.close(self.slave)


def frames_after(came, since):
    return [c for c in came if c[0] >= since]


def on_the_pty(program, baud):
    """(window, most frames a second, latency p50, p99 in ms) on a
    pseudo-terminal."""
    responder = Responder()
    responder.start()
    timed = {}

    def stepped():   # each pose a new yaw, its time noted
        stepped.k += 1
        yaw = (stepped.k % 1400) * STEP - 175
        timed[posefeed.units(yaw)] = time.monotonic()
        return (yaw, 0.0, 0.0)
    stepped.k = 0
    try:
        with posefeed.Zavilink(program, None, "--quiet", "--serial", responder.device,
                               "--baud", str(baud)) as link:
            # Nothing acknowledged: frames until the window is full, then
            # none until the probe (half a second after the last).
            sender = posefeed.Sender(link.port, stepped, 1000)
            sender.start()
            count, changed = 0, time.monotonic()
            while not count or time.monotonic() - changed < 0.1:
                time.sleep(0.005)
                if len(responder.came) != count:
                    count, changed = len(responder.came), time.monotonic()
            window = len(responder.came)
            responder.answering = True
            # As fast as the rate lets them out, for 2 s.
            began = time.monotonic() + 0.5
            time.sleep(2.5)
            most = len(frames_after(responder.came, began)) / 2.0
            sender.stop()
            # opentrack's 250 a second, for 3 s: each pose's latency. A new
            # sender is followed once the last has been silent for a second.
            time.sleep(1.0)
            sender = posefeed.Sender(link.port, stepped, posefeed.RATE)
            began = time.monotonic() + 0.3
            sender.start()
            time.sleep(3.3)
            sender.stop()
            link.stop()
    finally:
        responder.stop()
    latencies = [when - timed[yaw] for when, yaw in frames_after(responder.came, began) if yaw in timed]
    return (window, most, 1000 * posefeed.percentile(latencies, 0.5),
            1000 * posefeed.percentile(latencies, 0.99))


def through_dosbox(program, build, baud, poses, seconds=4):
    """(frames a second accepted, frames lost, share of status ticks with
    the line full, echo latency p50, p99) through directserial to
    ZAVISER."""
    batch = ["ZAVISER /BAUD:%d /ECHO > LOAD.TXT" % baud, "ECHO go> GO.TXT",
             # Head readings served all the while (a pose at 180 degrees on
             # every axis never comes), so that frames are echoed.
             "LINKCHK WAIT %d 6A70 0301 7FFF 7FFF 7FFF > NUL" % int((seconds + 2) * 18.2),
             "ZAVISER /S > S.TXT", "ZAVISER /U > NUL"]
    files = {name: os.path.join(build, "dos", name) for name in ("ZAVISER.COM", "LINKCHK.COM")}
    cable = posefeed.Cable()
    began = time.monotonic()
    try:
        with dosrun.start(files, batch, timeout=60, serial2=dosrun.real_port(cable.port)) as session:
            cable.start()
            if not dosrun.wait_for_file(session, "GO.TXT", 30):
                raise dosrun.DosRunError("ZAVISER did not start")
            with posefeed.Zavilink(program, None, "--serial", cable.device, "--baud", str(baud)) as link:
                sender = posefeed.Sender(link.port, lambda: (posefeed.turn_and_nod(time.monotonic() % 2.1)), poses)
                sender.start()
                began = time.monotonic()
                time.sleep(seconds)
                sender.stop()
                status, said = link.stop()
                elapsed = time.monotonic() - began
            out = session.wait()
    finally:
        cable.stop()
    text = dosrun.text(out["S.TXT"])
    accepted, rejected = (int(v) for v in re.search(r"Frames: (\d+) accepted, (\d+) rejected", text).groups())
    figures = posefeed.totals(said) or {}
    ticks = [t for t in said.split("\r") if " out " in t]
    full = sum(1 for t in ticks if "line full" in t) / max(1, len(ticks))
    return (figures.get("frames", 0) / elapsed, figures.get("frames", 0) - accepted, full,
            figures.get("p50"), figures.get("p99"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    program = posefeed.zavilink_program(build)
    dosbox = "--no-dosbox" not in sys.argv and dosrun.have_dosbox()
    # What each rate carries of a frame as zavilink sends it (24 bytes,
    # with its padding; a start and a stop bit to each byte), and the most
    # zavilink sends: 80% of it.
    from test_zaviser import PADDING, WIRE
    sent = WIRE + len(PADDING)
    print("line capacity, a %d-byte frame being %d bit times:" % (sent, 10 * sent))
    print("  %-7s %10s %9s %9s" % ("baud", "frames/s", "80%", "a frame"))
    for baud in RATES:
        print("  %-7d %10.1f %9d %6.2f ms" % (baud, baud / (10 * sent), baud * 8 // 10 // (10 * sent),
                                             1000.0 * 10 * sent / baud))
    print("%-7s %6s %7s %9s %22s" % ("baud", "window", "most/s", "poses/s", "pose to frame p50/p99")
          + ("  %-9s %5s %9s %20s" % ("ZAVISER/s", "lost", "line full", "echo p50/p99") if dosbox else ""))
    for baud in RATES:
        window, most, p50, p99 = on_the_pty(program, baud)
        row = "%-7d %6d %7.0f %9d %12.2f/%.2f ms" % (baud, window, most, posefeed.RATE, p50, p99)
        if dosbox:
            rate, lost, full, e50, e99 = through_dosbox(program, build, baud, 1000)
            row += "  %9.0f %5d %8.0f%% %13s" % (rate, lost, 100 * full,
                                                  "%.1f/%.1f ms" % (e50, e99) if e50 is not None else "-")
        print(row, flush=True)


if __name__ == "__main__":
    main()
