#!/usr/bin/env python3
"""Figures of the serial link: poses in opentrack's UDP format through
zavilink and DOSBox's nullmodem line (the guides' line,
"nullmodem port:N transparent:1") to ZAVISER, timed where a DOS program
gets them. YAWWATCH reads the driver's head yaw as fast as it can and
creates a file the moment it changes; a watcher of the mounted folder
notes when. The motion is a yaw in steps, each step's first pose timed
from the moment it was sent to zavilink.

usage: bench-link.py BUILD_DIR

  one-way latency at 250 poses a second, at cycles=max and on an emulated
    slow 386; frames lost; zavilink's own echo latency beside it
  DOSBox stopped for 10, 60 and 300 s and going on: the new pose's delay
    and the old poses handed out first
  --rate 1000 with a sender of 1000 poses a second for 20 s
  ZAVISER's resident size, and what a frame received costs its IRQ
    handler on an emulated slow 386, in time and interrupts
  the noisy-line table: the longest gap between new poses in DOS and the
    share that arrive, for bit error rates towards DOS, back and both
    handler on an emulated slow 386
  the one-way latency and the 60 s stop on DOSBox Staging beside 0.74's
    (the same runs in a child process on the staging back end)
"""
import json
import os
import re
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosrun  # noqa: E402
import posefeed  # noqa: E402

SLOW_386 = ["core=normal", "cputype=386_slow", "cycles=fixed 3000"]
RESIDENT_GOAL = 1536
FINAL_STEP = 600


def programs(build, *names):
    return {name: os.path.join(build, "dos", name) for name in names}


def ms(seconds):
    return "-" if seconds is None else "%.1f ms" % (1000 * seconds)


def for_seconds(seconds, patience):
    """What runs beside a posefeed.watch run: the motion for seconds, then
    the end mark until YAWWATCH has seen it (patience seconds at most),
    then zavilink is stopped, so that its totals count every frame before
    ZAVISER counts what it accepted."""
    def script(session, steps, watcher, link):
        time.sleep(seconds)
        steps.hold(posefeed.END_STEP)
        posefeed.wait_for_step(watcher, posefeed.END_STEP, patience)
        link.stop()
    return script


def one_way(build, cpu=None, seconds=10):
    """250 poses a second, a step every 20 ms, for `seconds`; ZAVISER with
    /ECHO so that zavilink's totals give its echo latency too."""
    batch = ["LINKCHK STATE MEM.TXT", "ZAVISER /ECHO > LOAD.TXT", "LINKCHK STATE MEM.TXT",
             "ECHO go> GO.TXT", "YAWWATCH 6A 2000 > NUL",
             # zavilink is stopped meanwhile: the count below sees every frame.
             "LINKCHK WAIT 36 6A70 0401 FFFF > NUL", "ZAVISER /S > S.TXT", "ZAVISER /U > NUL"]
    files = programs(build, "ZAVISER.COM", "YAWWATCH.COM", "LINKCHK.COM")

    out, steps, watcher, _, said = posefeed.watch(
        posefeed.zavilink_program(build), files, batch, posefeed.RATE, [], for_seconds(seconds, 10), cpu=cpu,
        link_after_go=True, period=0.02)
    figures = posefeed.totals(said) or {}
    late = list(posefeed.step_latencies(steps, watcher, last=posefeed.END_STEP - 1).values())
    accepted = re.search(r"Frames: (\d+) accepted, (\d+) rejected", dosrun.text(out.get("S.TXT", b"")))
    resident = re.search(r"(\d+) bytes resident", dosrun.text(out.get("LOAD.TXT", b"")))
    free = [int(line.split("free=")[1].split()[0], 16) for line in dosrun.lines(out.get("MEM.TXT", b""))]
    return {"steps": len(late), "of": len([k for k in steps.first if k < posefeed.END_STEP]),
            "p50": posefeed.percentile(late, 0.5), "p99": posefeed.percentile(late, 0.99),
            "frames": figures.get("frames"), "poses": figures.get("poses"),
            "accepted": int(accepted.group(1)) if accepted else None,
            "rejected": int(accepted.group(2)) if accepted else None,
            "echo50": figures.get("p50"), "echo99": figures.get("p99"), "served": figures.get("served"),
            "resident": int(resident.group(1)) if resident else None,
            "kept": (free[0] - free[1]) * 16 if len(free) == 2 else None}


def zavilink_share(build, seconds=3):
    """zavilink's own part of the one-way latency: a pose into it until its
    frame is read on a local TCP socket that stands in for DOSBox's port
    (and acknowledges every frame, as the driver's reports would).
    Returns the p50 and p99 in seconds."""
    import socket
    from test_zaviser import REPORT, frame
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    came = {}
    steps = posefeed.Steps(period=0.02)
    with listener, posefeed.Zavilink(posefeed.zavilink_program(build), port, "--quiet") as link:
        line, _ = listener.accept()
        with line:
            line.settimeout(0.2)
            sender = posefeed.Sender(link.port, steps.pose)
            steps.start()
            sender.start()
            pending, until = bytearray(), time.monotonic() + seconds
            while time.monotonic() < until:
                try:
                    data = line.recv(4096)
                except socket.timeout:
                    continue
                now = time.monotonic()
                pending += data
                while b"\x00" in pending:
                    cut = pending.index(b"\x00")
                    got = posefeed.decode(pending[:cut])
                    del pending[:cut + 1]
                    if got:
                        came.setdefault(got[2] & 0xFFFF, now)
                        line.sendall(frame(got[0], flags=REPORT))
            sender.stop()
        link.stop()
    late = [came[posefeed.units(k * posefeed.STEP_DEGREES) & 0xFFFF] - sent for k, sent in steps.first.items()
            if k > 0 and posefeed.units(k * posefeed.STEP_DEGREES) & 0xFFFF in came]
    return posefeed.percentile(late, 0.5), posefeed.percentile(late, 0.99)


def stopped(build, stop_seconds=10, moving_seconds=10):
    """DOSBox stopped for stop_seconds while 250 poses a second keep coming,
    the head moving for the first moving_seconds of them (a step every
    50 ms, which stays within a half turn) and still after."""
    batch = ["ZAVISER > NUL", "ECHO go> GO.TXT", "YAWWATCH 6A 3000 > NUL", "ZAVISER /U > NUL"]
    files = programs(build, "ZAVISER.COM", "YAWWATCH.COM")
    moments = {}

    def script(session, steps, watcher, link):
        time.sleep(2)
        session.pause()
        moments["stopped"] = time.monotonic()
        time.sleep(min(stop_seconds, moving_seconds))
        steps.hold(steps.current())
        time.sleep(max(0, stop_seconds - moving_seconds))
        steps.hold(FINAL_STEP)
        time.sleep(0.1)
        session.resume()
        moments["resumed"] = time.monotonic()
        moments["final"] = posefeed.wait_for_step(watcher, FINAL_STEP, 30)

    _, steps, watcher, _, _ = posefeed.watch(posefeed.zavilink_program(build), files, batch,
                                             posefeed.RATE, [], script, timeout=stop_seconds + 120)
    replayed = [k for k in steps.first if k not in (FINAL_STEP, posefeed.END_STEP) and
                moments["resumed"] <= (watcher.when(posefeed.step_file(k)) or -1) < (moments["final"] or 1e18)]
    return {"seconds": stop_seconds,
            "delay": moments["final"] - moments["resumed"] if moments["final"] else None,
            "replayed": len(replayed), "stepsStopped": int(min(stop_seconds, moving_seconds) / steps.period)}


def overload(build, seconds=20):
    """1000 poses a second, --rate 1000, for `seconds`."""
    batch = ["ZAVISER > NUL", "ECHO go> GO.TXT", "YAWWATCH 6A 3000 > NUL", "ZAVISER /U > NUL"]
    files = programs(build, "ZAVISER.COM", "YAWWATCH.COM")
    result = {}

    def script(session, steps, watcher, link):
        time.sleep(seconds)
        newest = max([k for k in steps.first if watcher.when(posefeed.step_file(k))] or [0])
        result["behind"] = (steps.current() - newest) * steps.period

    _, steps, watcher, _, said = posefeed.watch(posefeed.zavilink_program(build), files, batch, 1000,
                                                ["--rate", "1000"], script)
    late = list(posefeed.step_latencies(steps, watcher, first=int(seconds / 2 / steps.period),
                                        last=posefeed.END_STEP - 1).values())
    figures = posefeed.totals(said) or {}
    result.update({"seconds": seconds, "p50": posefeed.percentile(late, 0.5),
                   "p99": posefeed.percentile(late, 0.99), "max": max(late) if late else None,
                   "samples": len(late), "poses": figures.get("poses"), "frames": figures.get("frames")})
    return result


def at_rate(build, baud, cycles, fifo, seconds=4):
    """Poses at 1000 a second through zavilink, capped at 80% of what the
    rate carries (a 22-byte frame is 220 bits), to ZAVISER at that rate
    on an emulated slow 386 (cycles fixed at `cycles`), with its FIFO or
    without; DOSBox hands the guest the bytes at the guest's rate
    (rxdelay:1, which also keeps DOSBox from holding bytes back on a slow
    guest). Frames lost, and the one-way latency of a step every 50 ms."""
    rate = min(500, baud * 8 // 10 // 220)  # the sender offers more: zavilink sends at this rate
    batch = ["ZAVISER /BAUD:%d%s > LOAD.TXT" % (baud, "" if fifo else " /NOFIFO"), "ECHO go> GO.TXT",
             "YAWWATCH 6A 2000 > NUL", "LINKCHK WAIT 36 6A70 0401 FFFF > NUL", "ZAVISER /S > S.TXT",
             "ZAVISER /U > NUL"]
    files = programs(build, "ZAVISER.COM", "YAWWATCH.COM", "LINKCHK.COM")

    cpu = ["core=normal", "cputype=386_slow", "cycles=fixed %d" % cycles]
    out, steps, watcher, _, said = posefeed.watch(
        posefeed.zavilink_program(build), files, batch, 1000, ["--rate", str(rate)], for_seconds(seconds, 20),
        line_options=" rxdelay:1", cpu=cpu, link_after_go=True)
    figures = posefeed.totals(said) or {}
    late = list(posefeed.step_latencies(steps, watcher, last=posefeed.END_STEP - 1).values())
    accepted = re.search(r"Frames: (\d+) accepted", dosrun.text(out.get("S.TXT", b"")))
    overruns = re.search(r"(\d+) overrun", dosrun.text(out.get("S.TXT", b"")))
    frames = figures.get("frames")
    return {"rate": rate, "frames": frames, "lost": frames - int(accepted.group(1)) if frames and accepted
            else None, "overruns": int(overruns.group(1)) if overruns else None,
            "p50": posefeed.percentile(late, 0.5), "p99": posefeed.percentile(late, 0.99)}


def irq_cost(build, fifo, seconds=2, period=0.004, padding=b""):
    """The processor time ZAVISER's IRQ handler takes for each frame it
    receives on an emulated slow 386: LINKCHK SPIN's rounds in `seconds`
    with no frame coming, against the same while frames come every
    `period` seconds (each after `padding`), over the frames sent
    meanwhile; and its interrupts per frame accepted over the run (those
    that send the reports back included). Returns (us per frame, frames a
    second, interrupts per frame)."""
    from test_zaviser import Feeder
    ticks = int(seconds * 18.2)
    batch = ["ZAVISER%s > NUL" % ("" if fifo else " /NOFIFO"), "LINKCHK SPIN %d > IDLE.TXT" % ticks,
             "ECHO go> GO.TXT", "LINKCHK WAIT 9 6A70 0401 FFFF > NUL", "ECHO b> B0.TXT",
             "LINKCHK SPIN %d > BUSY.TXT" % ticks, "ECHO e> B1.TXT", "ZAVISER /S > S.TXT", "ZAVISER /U > NUL"]
    port = dosrun.free_port()
    files = programs(build, "ZAVISER.COM", "LINKCHK.COM")
    with dosrun.start(files, batch, timeout=120, cpu=SLOW_386, serial2=dosrun.nullmodem(port)) as session:
        feeder = Feeder(session, port, period)
        feeder.padding = padding
        feeder.start()
        sent = []
        try:
            for name in ("GO.TXT", "B0.TXT", "B1.TXT"):
                if not dosrun.wait_for_file(session, name, 60):
                    break
                if name == "GO.TXT":
                    feeder.pose = (100, 200, 300)
                sent.append((feeder.seq, time.monotonic()))
        finally:
            out = session.wait()
            feeder.done.set()
            feeder.join(5)
    spins = [re.search(r"spin (\d+)", dosrun.text(out.get(name, b""))) for name in ("IDLE.TXT", "BUSY.TXT")]
    status = dosrun.text(out.get("S.TXT", b""))
    accepted = re.search(r"Frames: (\d+) accepted", status)
    interrupts = re.search(r"Line: (\d+) interrupts", status)
    if len(sent) < 3 or not all(spins) or not accepted or not interrupts:
        return None, None, None
    idle, busy = (int(m.group(1)) for m in spins)
    frames, elapsed = sent[2][0] - sent[1][0], sent[2][1] - sent[1][1]
    return (1e6 * (1 - busy / idle) * elapsed / frames, frames / elapsed,
            int(interrupts.group(1)) / max(1, int(accepted.group(1))))


def noisy(build, seconds=6):
    """The noisy-line delivery table: zavilink --serial through a cable that
    flips bits (posefeed.noisy_line) to ZAVISER at 38400 baud, each rate
    towards DOS, back towards zavilink and both ways."""
    print("  a noisy serial line (zavilink --serial at %d baud, a cable of two pseudo-terminals that "
          "flips each bit at the rate given, DOSBox's directserial, ZAVISER, a step of the head every "
          "%.0f ms): the longest time without a new pose in DOS, and the share of the steps that "
          "reached it, over %.0f s a case:" % (posefeed.NOISY_BAUD, 1000 * posefeed.NOISY_PERIOD,
                                              seconds - posefeed.NOISY_SETTLE))
    print("    %-8s %-18s %-18s %-18s" % ("bit rate", "towards DOS", "back", "both ways"))
    files = programs(build, "ZAVISER.COM", "YAWWATCH.COM")
    rates = (1e-4, 1e-3, 3e-3, 1e-2)
    table, wrong = {}, []
    for direction in ("to", "back", "both"):
        phases = [(r if direction != "back" else 0.0, r if direction != "to" else 0.0, seconds) for r in rates]
        results, bad = posefeed.noisy_line(posefeed.zavilink_program(build), files, phases)
        wrong += bad
        for r, result in zip(rates, results):
            table[(r, direction)] = "%6.0f ms %4.0f%%" % (1000 * result["gap"], 100 * result["share"])
    for r in rates:
        print("    %-8g %-18s %-18s %-18s" % (r, table.get((r, "to"), "-"), table.get((r, "back"), "-"),
                                            table.get((r, "both"), "-")))
    print("    poses in DOS that were never sent: %d (goal 0); goals: at 1e-3 both ways no gap over "
          "250 ms, at 1e-2 a new pose every second or better" % len(wrong), flush=True)


def rates(build):
    print("  each rate on an emulated slow 386 (386_slow, cycles fixed), 1000 poses a second offered "
          "and zavilink's --rate at 80% of what the line carries, a line with rxdelay:1; frames out, "
          "frames lost (ZAVISER's overruns), and the one-way latency of a step every 50 ms:")
    print("    %-7s %6s %-8s %6s %7s %9s %10s %10s" % ("baud", "cycles", "FIFO", "rate", "frames", "lost",
                                                       "p50", "p99"))
    for cycles in (3000, 1500):
        for baud in (115200, 57600, 38400, 19200, 9600):
            for fifo in (True, False):
                m = at_rate(build, baud, cycles, fifo)
                print("    %-7d %6d %-8s %6d %7s %4s (%2s) %10s %10s" % (
                    baud, cycles, "on" if fifo else "off", m["rate"], m["frames"], m["lost"], m["overruns"],
                    ms(m["p50"]), ms(m["p99"])))


ONE_WAY = (("cycles=max", None), ("slow 386 (386_slow, cycles=fixed 3000)", SLOW_386))
STAGING_STOP = 60


def lost(m):
    """Frames zavilink sent that ZAVISER did not accept."""
    return m["frames"] - m["accepted"] if m["frames"] is not None and m["accepted"] is not None else None


def staging_figures(build):
    """The one-way runs and the 60 s stop on DOSBox Staging: {"one_way":
    {name: figures}, "stop": figures}, or None when there were none (said
    on standard error)."""
    env = dict(os.environ, ZAVI_DOS_BACKEND="staging", ZAVI_DOS_DIR=os.path.join(build, "dos"),
               PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([sys.executable, __file__, build, "--staging-figures"], env=env,
                         capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        return None
    return json.loads(run.stdout)


def print_staging(build, ours, stop):
    """Staging's figures, each beside 0.74's (ours: one_way's by name,
    stop: stopped's for STAGING_STOP seconds)."""
    theirs = staging_figures(build)
    print("  DOSBox Staging, the same runs (DOSBox 0.74's figure in brackets):")
    if theirs is None:
        print("    no figures (scripts/setup.sh bench builds DOSBox Staging)")
        return
    # Staging's fastest machine is a fixed count (dosrun.STAGING_FASTEST).
    names = {"cycles=max": "cycles=max (Staging: cpu_cycles=%s)" % dosrun.STAGING_FASTEST}
    for name, _ in ONE_WAY:
        m, old = theirs["one_way"][name], ours[name]
        print("    one-way at 250 poses/s, %s: p50 %s (%s), p99 %s (%s); %s of %s frames lost (%s)"
              % (names.get(name, name), ms(m["p50"]), ms(old["p50"]), ms(m["p99"]), ms(old["p99"]),
                 lost(m), m["frames"], lost(old)))
    s = theirs["stop"]
    print("    stopped %d s: the new pose in DOS %s after it went on (%s), %d of the stop's %d steps "
          "handed out before it (%d)" % (s["seconds"], ms(s["delay"]), ms(stop["delay"]), s["replayed"],
                                         s["stepsStopped"], stop["replayed"]))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    if "--staging-figures" in sys.argv[2:]:
        print(json.dumps({"one_way": {name: one_way(build, cpu) for name, cpu in ONE_WAY},
                          "stop": stopped(build, STAGING_STOP)}))
        return 0
    print("serial link (opentrack format -> zavilink -> DOSBox nullmodem, the guides' line -> "
          "ZAVISER -> a DOS program):")
    ours, stops = {}, {}
    for name, cpu in ONE_WAY:
        m = ours[name] = one_way(build, cpu)
        print("  one-way at 250 poses/s, %s: pose into zavilink -> handed to a DOS program: p50 %s, "
              "p99 %s over %d of %d steps" % (name, ms(m["p50"]), ms(m["p99"]), m["steps"], m["of"]))
        print("    %s poses in, %s frames out, %s accepted by ZAVISER, %s rejected: %s lost (goal 0)"
              % (m["poses"], m["frames"], m["accepted"], m["rejected"], lost(m)))
        print("    zavilink's own figure (its totals line: pose in -> the driver's echo back, which "
              "waits for DOSBox's txdelay on its way): p50 %s p99 %s over %s frames"
              % ("-" if m["echo50"] is None else "%.2f ms" % m["echo50"],
                 "-" if m["echo99"] is None else "%.2f ms" % m["echo99"], m["served"]))
        if cpu is None:
            resident = m
            own50, own99 = zavilink_share(build)
            from test_zaviser import PADDING, WIRE
            line = (WIRE + len(PADDING)) * 0.9 * 10 / 115200
            read = 0.0005
            rest = m["p50"] - own50 - line - read if m["p50"] is not None and own50 is not None else None
            print("    its parts (p50): zavilink %s (measured apart: pose in -> its frame read on a local "
                  "TCP socket, p99 %s); the line %s (%d bytes, as DOSBox hands them to the guest, one each "
                  "0.9 byte times at 115200 baud: computed); DOSBox's read of its socket %s (it polls it "
                  "every 1 ms: half of that on average, derived); ZAVISER and the measurement %s (the rest: "
                  "the interrupt at the frame's last byte and its handler, YAWWATCH's reading and the "
                  "file it creates in the mounted folder, the watcher's poll every 0.5 ms; ZAVISER's own "
                  "time is not measurable apart at cycles=max, its cost on a slow 386 is below)"
                  % (ms(own50), ms(own99), ms(line), WIRE + len(PADDING), ms(read), ms(rest)))
    print("  DOSBox stopped, poses coming on (the head moving for the first 10 s): the new pose in DOS "
          "after DOSBox went on (goal at most 150 ms), and the old poses handed out before it (goal at "
          "most 16, the window):")
    for seconds in (10, 60, 300):
        s = stops[seconds] = stopped(build, seconds)
        print("    %3d s: %s, %d of the stop's %d steps" % (s["seconds"], ms(s["delay"]), s["replayed"],
                                                           s["stepsStopped"]), flush=True)
    o = overload(build)
    print("  --rate 1000 and 1000 poses/s for %d s (%s poses, %s frames out): over the last %d s a "
          "new pose in DOS after p50 %s, p99 %s, at most %s (goal at most 50 ms); %s behind at the end"
          % (o["seconds"], o["poses"], o["frames"], o["seconds"] // 2, ms(o["p50"]), ms(o["p99"]),
             ms(o["max"]), ms(o["behind"])))
    print("  ZAVISER resident: %s bytes by its own count, %s bytes less free memory after loading "
          "(goal at most %d)" % (resident["resident"], resident["kept"], RESIDENT_GOAL))
    from test_zaviser import PADDING, WIRE
    for fifo, padding in ((True, PADDING), (True, b""), (False, PADDING)):
        cost, rate, interrupts = irq_cost(build, fifo, padding=padding)
        if cost is not None:
            print("  ZAVISER's IRQ handler on an emulated slow 386 (386_slow, cycles=fixed 3000), FIFO %s, "
                  "%d-byte frames%s: %.0f us of the processor per frame received (%.0f frames/s came, "
                  "%.1f%% of the processor), %.2f interrupts a frame (the reports' included)"
                  % ("on" if fifo else "off", WIRE + len(padding),
                     " as zavilink sends them" if padding else " (without the padding: the last 6 bytes "
                     "wait for the FIFO's timeout)", cost, rate, cost * rate / 1e4, interrupts))
    print_staging(build, ours, stops[STAGING_STOP])
    noisy(build)
    if "--rates" in sys.argv[2:] or "--all" in sys.argv[2:] or len(sys.argv) <= 2:
        rates(build)
    return 0


if __name__ == "__main__":
    sys.exit(main())
