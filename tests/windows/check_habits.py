#!/usr/bin/env python3
"""Checks a host tool's Windows habits, on every system: /? and -h are
--help; started with a console window of its own (a double-click in
Explorer, faked by ZAVI_OWN_CONSOLE=1), the window stays until a key is
pressed, whatever the tool said last, and its exit status is kept.

usage: check_habits.py [--emulator PROGRAM --start-in STARTIN] NAME TOOL

With --emulator, the tool (a Windows build) runs through PROGRAM (Wine),
and the console is also the system's own, nothing faked: in a console of
its own ("STARTIN console" starts it in one, as Explorer does) it waits for a
key; started from a console (a Unix terminal Wine gives it, and cmd in
one) it says nothing of a key and ends by itself.
"""
import argparse
import os
import pty
import re
import select
import subprocess
import sys
import time

PROMPT = b"Press a key to close this window.\n"
PATIENCE = 20    # seconds a run may take before it counts as hanging
STILL_AFTER = 1  # seconds after which a run that waits for a key still runs


def waits_for_a_key(command, environment):
    """Runs command with standard input a pipe; returns whether it still
    ran after STILL_AFTER, its status once a key came, and its output."""
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=environment)
    time.sleep(STILL_AFTER)
    waited = proc.poll() is None
    try:
        out, _ = proc.communicate(b"x", timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
    return waited, proc.returncode, out.replace(b"\r\n", b"\n")


def in_a_terminal(command, environment):
    """Runs command in a pseudo-terminal, with no key typed; returns its
    status (None when it did not end by itself) and what it wrote, the
    terminal's escape sequences left out."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=environment)
    os.close(slave)
    out = b""
    give_up = time.monotonic() + PATIENCE
    while time.monotonic() < give_up:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        elif proc.poll() is not None:
            break
    status = proc.poll()
    if status is None:
        proc.kill()
        proc.wait()
    os.close(master)
    return status, re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", out).replace(b"\r", b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator")
    parser.add_argument("--start-in")
    parser.add_argument("name")
    parser.add_argument("tool")
    args = parser.parse_args()
    run = [args.emulator] if args.emulator else []
    tool = run + [args.tool]
    plain = {k: v for k, v in os.environ.items() if k != "ZAVI_OWN_CONSOLE"}
    problems = []

    helps = [subprocess.run(tool + [option], stdin=subprocess.DEVNULL, capture_output=True, env=plain).stdout
             for option in ("--help", "-h", "/?")]
    if not helps[0].startswith(b"usage: " + args.name.encode()) or helps.count(helps[0]) != 3:
        problems.append("-h or /? is not the help: %r" % [h[:40] for h in helps])

    faked = dict(plain, ZAVI_OWN_CONSOLE="1")
    cases = [("faked", tool, faked)]
    if args.start_in:
        cases.append(("its own", run + [args.start_in, "console", args.tool], plain))
    for what, command, environment in cases:
        for words, status in ((["--help"], 0), (["--nonsense"], 2)):
            waited, got, out = waits_for_a_key(command + words, environment)
            if not waited or got != status or not out.endswith(PROMPT):
                problems.append("%s with a console %s: waited %s, status %s, %r"
                                % (words, what, waited, got, out[-60:]))

    if args.emulator:
        # cmd takes the program by its Windows name: Wine's drive Z: is /.
        windows_name = "Z:" + os.path.abspath(args.tool).replace("/", "\\")
        for what, command in (("a terminal", tool), ("cmd in a terminal", run + ["cmd", "/c", windows_name])):
            status, out = in_a_terminal(command + ["--version"], plain)
            if status != 0 or PROMPT.strip() in out or not out.startswith(args.name.encode()):
                problems.append("started from %s: status %s, %r" % (what, status, out[-80:]))

    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
