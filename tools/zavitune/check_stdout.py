#!/usr/bin/env python3
"""Checks that zavitune reports output it could not write to standard
output: with standard output on /dev/full, each run must end with status 2,
say so on standard error and leave no output file.

usage: check_stdout.py ZAVITUNE TRACE
"""
import os
import subprocess
import sys
import tempfile


def main():
    tool, trace = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="zavitune-stdout-")
    ini = os.path.join(work, "echo.ini")
    with open(ini, "w") as f:
        f.write("echo the INI file's own line\n")
    cases = [
        ("the CSV", ["--profile", "A", trace]),
        ("the usage", ["--help"]),
        ("an INI file's echo line", ["--profile", "A", "--ini", ini, "--csv",
                                     os.path.join(work, "out.csv"), trace]),
    ]
    problems = []
    for what, args in cases:
        with open("/dev/full", "w") as full:
            result = subprocess.run([tool] + args, stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, text=True)
        if result.returncode != 2 or "zavitune: cannot write standard output" not in result.stderr:
            problems.append("%s to /dev/full: status %d, %r" % (what, result.returncode, result.stderr))
        if os.path.exists(os.path.join(work, "out.csv")):
            problems.append("%s to /dev/full: the --csv file was written all the same" % what)
    for name in os.listdir(work):
        os.unlink(os.path.join(work, name))
    os.rmdir(work)
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
