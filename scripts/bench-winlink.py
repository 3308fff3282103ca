#!/usr/bin/env python3
"""zavilink built for Windows, run by Wine, beside the Linux build: the
time from a pose going into zavilink (opentrack's UDP datagram) until its
frame is out on the TCP line to DOSBox, here a listener of this script
that acknowledges every frame as ZAVISER does. One pose at a time, each
2 ms after the last frame came, so that the rate (--rate 1000) never
holds one back: p50 and p99 over 1000 poses, after 50 to warm up. Then
the sizes of the Windows programs, as built and as the release ships them
(stripped).

Wine's figures are not Windows' own: under Wine the program runs on
Linux's sockets and timers, through Wine's server.

usage: bench-winlink.py BUILD_DIR WIN_BUILD_DIR
"""
import os
import socket
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import dist  # noqa: E402
import posefeed  # noqa: E402
from test_zaviser import LIVE, REPORT, frame, unframe  # noqa: E402

POSES, WARM_UP = 1000, 50
PAUSE = 0.002
PATIENCE = 10  # seconds a frame may take before the run counts as broken


def poses_to_frames(command):
    """Seconds from each pose sent to its frame received, and zavilink's
    exit status."""
    with socket.socket() as listener, socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(PATIENCE)
        with posefeed.Zavilink(command, listener.getsockname()[1], "--quiet", "--rate", "1000") as link:
            line, _ = listener.accept()
            with line:
                line.settimeout(PATIENCE)
                pending, seconds = b"", []
                for i in range(WARM_UP + POSES):
                    yaw = ((i % 1200) - 600) * 0.25   # each pose another yaw than the one before
                    sent = time.perf_counter()
                    sender.sendto(posefeed.datagram(yaw, 0.0, 0.0), ("127.0.0.1", link.port))
                    arrived = None
                    while arrived is None:
                        data = line.recv(4096)
                        if not data:
                            raise RuntimeError("zavilink closed the line")
                        now = time.perf_counter()
                        pending += data
                        *whole, pending = pending.split(b"\x00")
                        for seq, flags, got, *_ in unframe(b"\x00".join(whole) + b"\x00"):
                            line.sendall(frame(seq, flags=REPORT))
                            if flags & LIVE and got == posefeed.units(yaw):
                                arrived = now
                    if i >= WARM_UP:
                        seconds.append(arrived - sent)
                    time.sleep(PAUSE)
            status, _ = link.stop()
    return seconds, status


def ms(seconds):
    return "%.2f ms" % (1000 * seconds)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    win_build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build + "-win")
    wine_run = os.path.join(win_build, "wine-run")
    exe = {name: os.path.join(win_build, "tools", name, name + ".exe") for name in ("zavilink", "zavitune")}
    print("zavilink, pose into it (UDP) -> its frame out on the TCP line to DOSBox, %d poses "
          "one at a time:" % POSES)
    subprocess.run([wine_run, "--start"], check=True)
    try:
        for name, command in (("Linux build", [posefeed.zavilink_program(build)]),
                              ("zavilink.exe under Wine", [wine_run, exe["zavilink"]])):
            seconds, status = poses_to_frames(command)
            print("  %-24s p50 %s  p99 %s  (exit status %s)"
                  % (name + ":", ms(posefeed.percentile(seconds, 0.5)),
                     ms(posefeed.percentile(seconds, 0.99)), status))
    finally:
        subprocess.run([wine_run, "--stop"])
    print("  Wine's figures are not Windows' own: under Wine the program runs on Linux's sockets\n"
          "  and timers, through Wine's server; Windows' timer steps (15.6 ms unless asked for\n"
          "  1 ms, as zavilink does) and its network stack are not in them.")
    print("the Windows programs (the Windows archive ships them stripped):")
    for name, path in exe.items():
        print("  %s: %s bytes stripped, %s as built"
              % (name + ".exe", format(len(dist.stripped(path)), ","), format(os.path.getsize(path), ",")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
