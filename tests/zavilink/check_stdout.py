#!/usr/bin/env python3
"""Checks that zavilink reports output it could not write to standard
output: the usage or the first line on /dev/full, the status line or the
live view into a pipe its reader closed. Each run must end by itself with
status 2, say so on standard error, and give its totals there when the
link ran. Started with descriptors 0-2 closed, it must have them on the
null device, so that the status text goes nowhere else. Into a pipe that
is full and nobody reads (a console frozen by a selection), the poses
must still go out as frames, and the totals come once it is read again,
the pipe left non-blocking by the parent as well; asked to stop while the
pipe stays full, it must end by itself, the totals on standard error.

usage: check_stdout.py [--emulator PROGRAM] ZAVILINK

With --emulator, zavilink runs through PROGRAM (a Windows build under
Wine): it is asked to stop with SIGINT, which Wine hands it as Ctrl-C
(SIGTERM would end Wine at once), its lines end in CR LF, and the run with
closed descriptors is left out, since on Linux Wine's own start-up takes
their numbers before the program runs.
"""
import argparse
import fcntl
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
from test_zaviser import REPORT, frame, unframe  # noqa: E402  the driver tests' frames

LOST = "zavilink: cannot write standard output\n"
TOTALS = "zavilink: 0 poses in, 0 ignored, 0 bad, 0 stale, 0 frames out, 0 connection(s)\nto DOSBox\n"
PATIENCE = 20  # seconds a run may take before it counts as hanging


def free_port():
    """A TCP port nobody listens on, so that zavilink keeps waiting."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_into(tool, args, stdout, read, stop):
    """Runs zavilink with standard output on stdout ('full' or 'pipe': a pipe
    closed after read bytes), sent the signal stop then, if any; returns
    its status (None when it did not end) and standard error."""
    full = open("/dev/full", "w") if stdout == "full" else None
    proc = subprocess.Popen(tool + args, stdin=subprocess.DEVNULL,
                            stdout=full or subprocess.PIPE, stderr=subprocess.PIPE)
    if full:
        full.close()
    else:
        got = b""
        while len(got) < read:
            chunk = os.read(proc.stdout.fileno(), read - len(got))
            if not chunk:
                break
            got += chunk
        proc.stdout.close()
    if stop:
        proc.send_signal(stop)
    try:
        status = proc.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        status = None
    return status, proc.stderr.read().decode()


def closed_descriptors(tool, args):
    """Starts zavilink with descriptors 0-2 closed; returns what they are
    while it runs, and its status after SIGTERM."""
    proc = subprocess.Popen(["sh", "-c", 'exec "$0" "$@" <&- >&- 2>&-'] + tool + args)
    fds = "/proc/%d/fd" % proc.pid
    give_up = time.monotonic() + PATIENCE
    targets = []
    while time.monotonic() < give_up:
        try:
            targets = [os.readlink(os.path.join(fds, name)) for name in os.listdir(fds)]
        except OSError:
            pass
        if any(t.startswith("socket:") for t in targets):  # the link is open
            break
        time.sleep(0.05)
    seen = []
    for fd in range(3):
        try:
            seen.append(os.readlink(os.path.join(fds, str(fd))))
        except OSError:
            seen.append("closed")
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = proc.wait()
    return seen, status


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def full_pipe(nonblocking=False):
    """A pipe whose buffer is full: (read end, write end). The write end
    is left non-blocking when asked, as a parent may hand it on."""
    read, write = os.pipe()
    flags = fcntl.fcntl(write, fcntl.F_GETFL)
    fcntl.fcntl(write, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    for size in (4096, 1):   # the last bytes one at a time: a write that does not fit whole fails
        try:
            while True:
                os.write(write, b"x" * size)
        except BlockingIOError:
            pass
    if not nonblocking:
        fcntl.fcntl(write, fcntl.F_SETFL, flags)
    return read, write


def wait_until_bound(udp, proc):
    """Waits until the UDP port is taken (zavilink listens on it) or the
    process has ended."""
    give_up = time.monotonic() + PATIENCE
    while time.monotonic() < give_up and proc.poll() is None:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            try:
                probe.bind(("127.0.0.1", udp))
            except OSError:
                return
        time.sleep(0.05)


def stopped_into_a_stalled_pipe(tool, stop):
    """zavilink with standard output on a full pipe nobody reads (a console
    held by a selection), asked to stop once it runs: returns its status
    (None when it did not end by itself), its standard error and the
    seconds from the request to its end."""
    udp = free_udp_port()
    read, write = full_pipe()
    proc = subprocess.Popen(tool + ["--listen", "127.0.0.1:%d" % udp, "--dosbox", "127.0.0.1:%d" % free_port()],
                            stdin=subprocess.DEVNULL, stdout=write, stderr=subprocess.PIPE)
    os.close(write)
    wait_until_bound(udp, proc)
    time.sleep(1)   # status lines wait behind the full pipe
    asked = time.monotonic()
    proc.send_signal(stop)
    try:
        proc.wait(timeout=PATIENCE)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        status = None
    took = time.monotonic() - asked
    os.close(read)
    return status, proc.stderr.read().decode(), took


def frames_into_a_stalled_pipe(tool, stop, nonblocking=False, seconds=3):
    """zavilink with standard output on a full pipe nobody reads (left
    non-blocking, when asked), and a stand-in driver on DOSBox's port that
    acknowledges the frames as ZAVISER does: returns the poses sent, the
    frames that came, then, with the pipe read again, zavilink's status
    and what it wrote there."""
    udp = free_udp_port()
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(PATIENCE)
        read, write = full_pipe(nonblocking)
        proc = subprocess.Popen(tool + ["--listen", "127.0.0.1:%d" % udp, "--dosbox",
                                        "127.0.0.1:%d" % listener.getsockname()[1]],
                                stdin=subprocess.DEVNULL, stdout=write, stderr=subprocess.DEVNULL)
        os.close(write)
        sent, came = 0, 0
        try:
            driver, _ = listener.accept()
        except socket.timeout:
            driver = None
        if driver:
            with driver, socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
                driver.setblocking(False)
                received = bytearray()
                until = time.monotonic() + seconds
                while time.monotonic() < until:
                    sender.sendto(struct.pack("<6d", 0, 0, 0, sent % 90, 0, 0), ("127.0.0.1", udp))
                    sent += 1
                    try:
                        received += driver.recv(4096)
                    except BlockingIOError:
                        pass
                    frames = unframe(bytes(received))
                    if len(frames) > came:
                        came = len(frames)
                        driver.sendall(frame(frames[-1][0], flags=REPORT))
                    time.sleep(0.01)
        proc.send_signal(stop)
        out = b""
        while True:   # read again: what waited goes out, the totals last
            chunk = os.read(read, 65536)
            if not chunk:
                break
            out += chunk
        os.close(read)
        try:
            status = proc.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
    return sent, came, status, out.decode("latin-1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator")
    parser.add_argument("zavilink")
    args = parser.parse_args()
    tool = ([args.emulator] if args.emulator else []) + [args.zavilink]
    stop = signal.SIGINT if args.emulator else signal.SIGTERM
    link = ["--listen", "127.0.0.1:0", "--dosbox", "127.0.0.1:%d" % free_port()]
    # What is written, where to, how many bytes the reader takes before it
    # closes the pipe, whether zavilink is asked to stop then, and what it
    # must say on standard error.
    cases = [
        ("the usage", ["--help"], "full", 0, None, LOST),
        ("the first line", link, "full", 0, None, LOST + TOTALS),
        ("the status line", link, "pipe", 100, None, LOST + TOTALS),
        ("the live view", link + ["--show", "--profile", "A"], "pipe", 300, None, LOST + TOTALS),
        ("the totals", link + ["--quiet"], "pipe", 1, stop, LOST + TOTALS),
    ]
    problems = []
    for what, case, stdout, read, signal_then, said in cases:
        status, err = run_into(tool, case, stdout, read, signal_then)
        if args.emulator:
            err = err.replace("\r\n", "\n")
        if status != 2 or err != said:
            problems.append("%s into %s: status %s, %r" % (what, stdout, status, err))
    for nonblocking in (False, True):
        sent, came, status, out = frames_into_a_stalled_pipe(tool, stop, nonblocking)
        # Every pose counted: taken, or dropped as stale for a newer one
        # that waited behind it.
        counts = re.search(r"zavilink: (\d+) poses in, 0 ignored, 0 bad, (\d+) stale,", out)
        if not sent or came < sent // 2 or status != 0 or not counts or sum(map(int, counts.groups())) != sent:
            problems.append("into a full %spipe nobody reads: %d poses sent, %d frames came; then status %s, "
                            "%r" % ("non-blocking " if nonblocking else "", sent, came, status, out[-200:]))
    # Asked to stop while the pipe stays full: it gives the writer its
    # time (2 s), then ends by itself, saying so.
    status, err, took = stopped_into_a_stalled_pipe(tool, stop)
    err = err.replace("\r\n", "\n")
    print("asked to stop into a full pipe nobody reads: ended after %.1f s" % took)
    if status != 2 or err != LOST + TOTALS:
        problems.append("asked to stop into a full pipe nobody reads: status %s after %.1f s, %r"
                        % (status, took, err))
    if not args.emulator:
        seen, status = closed_descriptors(tool, link)
        if seen != ["/dev/null"] * 3 or status != 0:
            problems.append("started with 0-2 closed: they were %s, status %s" % (seen, status))
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
