#!/usr/bin/env python3
"""Checks that zavitune reports output it could not write to standard
output: with standard output on a sink that fails every write, each run
must end with status 2, say so on standard error and leave no output file.

usage: check_stdout.py [--sinks SINK,...] [--emulator PROGRAM] ZAVITUNE TRACE

The sinks: full, /dev/full (as a full disk); closed-pipe, a pipe whose
reader has gone (where that does not end the program by a signal, as on
Windows). With --emulator, the tool runs through PROGRAM (a Windows build
under Wine).
"""
import argparse
import contextlib
import os
import subprocess
import sys
import tempfile


@contextlib.contextmanager
def full():
    with open("/dev/full", "w") as f:
        yield f


@contextlib.contextmanager
def closed_pipe():
    reader, writer = os.pipe()
    os.close(reader)
    try:
        yield writer
    finally:
        os.close(writer)


SINKS = {"full": ("/dev/full", full), "closed-pipe": ("a closed pipe", closed_pipe)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sinks", default="full")
    parser.add_argument("--emulator")
    parser.add_argument("tool")
    parser.add_argument("trace")
    args = parser.parse_args()
    tool = ([args.emulator] if args.emulator else []) + [args.tool]
    sinks = args.sinks.split(",")
    for sink in sinks:
        if sink not in SINKS:
            parser.error("unknown sink " + sink)
    work = tempfile.mkdtemp(prefix="zavitune-stdout-")
    ini = os.path.join(work, "echo.ini")
    with open(ini, "w") as f:
        f.write("echo the INI file's own line\n")
    cases = [
        ("the CSV", ["--profile", "A", args.trace]),
        ("the usage", ["--help"]),
        ("an INI file's echo line", ["--profile", "A", "--ini", ini, "--csv",
                                     os.path.join(work, "out.csv"), args.trace]),
    ]
    problems = []
    for sink in sinks:
        where, make = SINKS[sink]
        for what, case in cases:
            with make() as stdout:
                result = subprocess.run(tool + case, stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=subprocess.PIPE, text=True)
            if result.returncode != 2 or "zavitune: cannot write standard output" not in result.stderr:
                problems.append("%s to %s: status %d, %r" % (what, where, result.returncode, result.stderr))
            if os.path.exists(os.path.join(work, "out.csv")):
                problems.append("%s to %s: the --csv file was written all the same" % (what, where))
    for name in os.listdir(work):
        os.unlink(os.path.join(work, name))
    os.rmdir(work)
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
