#!/usr/bin/env python3
"""Checks that zavilink's live view (--show) redraws in place in a
terminal: in a pseudo-terminal of 80x24, and of 50x24, zavilink runs
connected to a stand-in for DOSBox's port that acknowledges nothing, with
no poses coming, so that after 3 s the hint about the UDP port joins the
view. What it writes goes through a small terminal of the test's own
(the cursor moves the view uses, lines that wrap at the last column):
each redraw must start on the row the first one started on, and at 80
columns no line it writes may wrap.

usage: check_view.py ZAVILINK
"""
import fcntl
import os
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_stdout import free_udp_port  # noqa: E402

PATIENCE = 20      # seconds a run may take before it counts as hanging
RUN_SECONDS = 4.5  # the hint comes after 3 s


class Terminal:
    """The rows a terminal's cursor goes through, counted from the first,
    scrolled ones included: printable text that reaches the last column
    wraps at the next character, a line end goes down a row, "ESC [ n A"
    goes up n rows (never above the screen's top row)."""

    def __init__(self, columns, rows):
        self.columns, self.rows = columns, rows
        self.row = self.column = self.lowest = 0
        self.wraps = 0          # lines that wrapped
        self.redraws = []       # the row each move up ended on

    def feed(self, text):
        for m in re.finditer(r"\x1b\[([0-9;?]*)([A-Za-z])|([\r\n])|([^\x1b\r\n])", text):
            if m.group(2):
                if m.group(2) == "A":
                    top = max(0, self.lowest - self.rows + 1)
                    self.row = max(top, self.row - int(m.group(1) or 1))
                    self.redraws.append(self.row)
            elif m.group(3) == "\r":
                self.column = 0
            elif m.group(3) == "\n":
                self.down()
            elif m.group(4) and m.group(4) >= " ":
                if self.column == self.columns:
                    self.wraps += 1
                    self.column = 0
                    self.down()
                self.column += 1

    def down(self):
        self.row += 1
        self.lowest = max(self.lowest, self.row)


def run_view(tool, columns, rows=24):
    """zavilink --show in a pseudo-terminal of that size for RUN_SECONDS,
    then asked to stop; returns its status and what it wrote."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(PATIENCE)
        proc = subprocess.Popen(tool + ["--show", "--profile", "A", "--listen", "127.0.0.1:%d" % free_udp_port(),
                                        "--dosbox", "127.0.0.1:%d" % listener.getsockname()[1]],
                                stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
        os.close(slave)
        try:
            driver, _ = listener.accept()   # held open; nothing acknowledged
        except socket.timeout:
            driver = None
        out = b""
        stop_at = time.monotonic() + RUN_SECONDS
        give_up = stop_at + PATIENCE
        asked = False
        while time.monotonic() < give_up:
            if not asked and time.monotonic() >= stop_at:
                proc.send_signal(signal.SIGTERM)
                asked = True
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:   # the terminal's other side has closed
                    break
                if not chunk:
                    break
                out += chunk
            elif asked and proc.poll() is not None:
                break
        if driver:
            driver.close()
    os.close(master)
    try:
        status = proc.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = proc.wait()
    return status, out.decode("latin-1")


def main():
    tool = sys.argv[1:]
    if not tool:
        print(__doc__)
        return 2
    problems = []
    for columns in (80, 50):
        status, out = run_view(tool, columns)
        terminal = Terminal(columns, 24)
        terminal.feed(out)
        starts = sorted(set(terminal.redraws))
        print("%d columns: %d redraws, starting on rows %s; %d line(s) wrapped"
              % (columns, len(terminal.redraws), starts, terminal.wraps))
        if status != 0 or "no poses on UDP" not in out or len(terminal.redraws) < 20:
            problems.append("%d columns: status %s, %d redraws, %r" % (columns, status, len(terminal.redraws),
                                                                       out[-300:]))
        if len(starts) != 1:
            problems.append("%d columns: the view moved, its redraws started on rows %s" % (columns, starts))
        if columns == 80 and terminal.wraps:
            problems.append("80 columns: %d line(s) wrapped" % terminal.wraps)
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
