"""The DOSBox-X back end of dosrun: the same scripted run, executed by
dosboxx/run.mjs on the WebAssembly DOSBox-X of the npm package `emulators`
(installed into dosboxx/node_modules by `npm ci`, see scripts/setup.sh).

That build's shell does not end the emulator on `exit`: the batch writes a
sentinel file last and the runner waits for it. The build can die inside
its own code with a WebAssembly trap while a program exits (seen when DOS
closed a redirected file the program had written to; our programs close
their standard handles themselves now); that exact failure is retried
once, counted, and the count printed when the test process ends. Any
other failure is an error at once, a batch that does not finish too
(where DOSBox 0.74's run just ends at its timeout).
"""
import atexit
import base64
import json
import os
import shutil
import subprocess
import sys

import dosrunq

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "dosboxx", "run.mjs")
PACKAGE = os.path.join(HERE, "dosboxx", "node_modules", "emulators", "package.json")
NODE = shutil.which("node") or "/usr/bin/node"

SENTINEL = "DOSRUN.END"
TRAP = "RuntimeError: null function or function signature mismatch"

# What the autoexec of dosrun's configuration gets here: the bundle's files
# become C:, and the batch runs. dosrun's configuration keeps the serial
# ports disabled, as they must stay: INT 14h can bring this build down.
AUTOEXEC = """\
mount c .
c:
RUN.BAT
"""

counts = {"runs": 0, "retried": 0}
# The trap strikes a run now and then, more often on a busy machine, and
# twice in a row has been seen there: a run is tried up to three times.
TRIES = 3


def print_counts():
    if counts["runs"]:
        sys.stderr.write("DOSBox-X: %d runs, %d retried after the emulator's own failure (%s)\n"
                         % (counts["runs"], counts["retried"], TRAP))


atexit.register(print_counts)


def available():
    return os.path.exists(NODE) and os.path.isfile(PACKAGE)


def run(files, batch, timeout, error, config):
    """dosrun.run() on DOSBox-X: files {name: bytes or path}, batch lines;
    returns {UPPERCASE_NAME: bytes} of C: after the run. error: the
    exception class to raise; config: dosrun's DOSBox configuration, up to
    its empty [autoexec] section."""
    drive = {}
    for name, content in files.items():
        if not isinstance(content, bytes):
            with open(content, "rb") as f:
                content = f.read()
        drive[name.replace(os.sep, "/")] = base64.b64encode(content).decode("ascii")
    # Written last, to the root of C: whatever the batch did to the
    # current drive and folder.
    lines = list(batch) + ["ECHO %s>C:\\%s" % (SENTINEL, SENTINEL)]
    drive["RUN.BAT"] = base64.b64encode(
        ("@ECHO OFF\r\n" + "\r\n".join(lines) + "\r\n").encode("ascii")).decode("ascii")
    job = json.dumps({"config": config + AUTOEXEC, "files": drive, "sentinel": SENTINEL,
                      "timeout": timeout}).encode("ascii")
    counts["runs"] += 1
    for attempt in range(1, TRIES + 1):
        try:
            result = subprocess.run(dosrunq.under_timeout(timeout + 30, [NODE, RUNNER]), input=job,
                                    capture_output=True, check=False, timeout=timeout + 40)
        except subprocess.TimeoutExpired:
            raise error("DOSBox-X did not finish")
        message = result.stderr.decode("utf-8", "replace")
        if result.returncode == 0:
            break
        if result.returncode == 3 and TRAP in message and attempt < TRIES:
            counts["retried"] += 1
            continue
        raise error("DOSBox-X run failed (status %d): %s" % (result.returncode, message.strip()))
    return {name.upper().replace("/", os.sep): base64.b64decode(data)
            for name, data in json.loads(result.stdout).items()}
