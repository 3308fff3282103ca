"""The Windows archive, unpacked into an empty folder, runs as its text
file shows: each zavitune line of ZAVIWIN.TXT runs under Wine, and the
lines shown after a command are the start of what it prints. The program
is stripped and needs no DLL beyond those every Windows PC has.

usage: test_dist_windows.py WINE_RUN WIN_BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENTS = {"zavitune.exe", "ZAVIWIN.TXT", "NOD.TRC"}
# The system's own DLLs, on every Windows PC.
SYSTEM_DLLS = {"KERNEL32.dll", "msvcrt.dll"}
PROMPT = "C:\\ZAVI>"


def build_zip(work, build):
    # The release script reads the build folder; write the zip elsewhere.
    os.makedirs(os.path.join(work, "tools", "zavitune"))
    os.symlink(os.path.join(build, "tools", "zavitune", "zavitune.exe"),
               os.path.join(work, "tools", "zavitune", "zavitune.exe"))
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "dist.py"), "--windows", work],
                   check=True, stdout=subprocess.DEVNULL)
    with zipfile.ZipFile(os.path.join(work, "ZAVIWIN.ZIP")) as z:
        return {name: z.read(name) for name in z.namelist()}


def imports(program):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], check=True,
                          capture_output=True, text=True).stdout
    return {line.split("DLL Name:")[1].strip() for line in dump.splitlines() if "DLL Name:" in line}


def sessions(text):
    """The commands ZAVIWIN.TXT shows, each with the lines shown after it
    up to "...", a blank line or the next prompt."""
    shown = []
    collecting = False
    for line in text.split("\r\n"):
        line = line.strip()
        if line.startswith(PROMPT):
            shown.append((line[len(PROMPT):], []))
            collecting = True
        elif not line or line == "...":
            collecting = False
        elif collecting:
            shown[-1][1].append(line)
    return shown


def main():
    wine_run, build = sys.argv[1:3]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        files = build_zip(work, build)
        if set(files) != CONTENTS:
            problems.append("the archive holds %s" % sorted(files))
        text = files.get("ZAVIWIN.TXT", b"")
        if b"\n" in text.replace(b"\r\n", b""):
            problems.append("ZAVIWIN.TXT does not have CR LF line ends")
        lines = text.split(b"\r\n")
        if max(len(line) for line in lines) > 78 or not all(32 <= b < 127 for line in lines for b in line):
            problems.append("ZAVIWIN.TXT is not plain ASCII of at most 78 columns")
        program = files.get("zavitune.exe", b"")
        if b".debug_info" in program:
            problems.append("zavitune.exe is not stripped")

        unpacked = os.path.join(work, "ZAVI")
        os.mkdir(unpacked)
        for name, data in files.items():
            with open(os.path.join(unpacked, name), "wb") as f:
                f.write(data)
        needed = imports(os.path.join(unpacked, "zavitune.exe"))
        if not needed <= SYSTEM_DLLS:
            problems.append("zavitune.exe imports %s" % sorted(needed - SYSTEM_DLLS))

        commands = [(c, out) for c, out in sessions(text.decode("ascii", "replace"))
                    if c.startswith("zavitune ")]
        if not commands:
            problems.append("ZAVIWIN.TXT shows no zavitune command")
        for command, expected in commands:
            result = subprocess.run([wine_run, "zavitune.exe"] + command.split()[1:], cwd=unpacked,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if result.returncode != 0:
                problems.append("%s: status %d, %s" % (command, result.returncode, result.stderr.strip()))
            elif result.stdout.splitlines()[:len(expected)] != expected:
                problems.append("%s prints %r, not %r" % (command, result.stdout.splitlines()[:len(expected)],
                                                          expected))
            if "--svg nod.svg" in command:
                # The chart's title names the trace as it was given.
                with open(os.path.join(unpacked, "nod.svg"), "rb") as a, \
                        open(os.path.join(ROOT, "examples", "nod.svg"), "rb") as b:
                    if a.read().replace(b"NOD.TRC", b"nod.trc") != b.read():
                        problems.append("%s draws another chart than examples/nod.svg" % command)
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
