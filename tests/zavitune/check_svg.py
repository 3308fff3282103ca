#!/usr/bin/env python3
"""Checks the charts zavitune draws for the example traces.

usage: check_svg.py [--emulator PROGRAM] ZAVITUNE EXAMPLES_DIR WORK_DIR

For every example trace: the chart parses as XML, its root is an SVG
element, it holds no scripts and no references to anything outside it,
every series is there, and the committed copy in EXAMPLES_DIR is what the
tool draws now (profile A, default settings). With --emulator, the tool
runs through PROGRAM (a Windows build under Wine).
"""
import argparse
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
SERIES = (
    ["head-yaw", "head-pitch", "head-roll", "puck-pitch", "puck-roll", "puck-buttons"]
    + ["deadband-" + s for s in ["head-yaw", "head-pitch", "head-roll", "puck-pitch", "puck-roll"]]
    + ["axis%d" % a for a in range(4)]
    + ["slot%d" % s for s in range(9)]
)


def check(tool, examples, work, name):
    trace = os.path.join(examples, name + ".trc")
    drawn = os.path.join(work, name + ".svg")
    result = subprocess.run(tool + ["--profile", "A", "--svg", drawn, trace],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    problems = []
    if result.returncode != 0:
        return ["%s: exit status %d: %s" % (name, result.returncode, result.stderr.strip())]

    root = ET.parse(drawn).getroot()   # raises on malformed XML
    if root.tag != SVG + "svg":
        problems.append("%s: root element is %s" % (name, root.tag))
    ids = {e.get("id") for e in root.iter() if e.get("id")}
    for series in SERIES:
        if series not in ids:
            problems.append("%s: no element with id %s" % (name, series))
    for e in root.iter():
        if e.tag in (SVG + "script", SVG + "foreignObject", SVG + "image", SVG + "use"):
            problems.append("%s: has a %s element" % (name, e.tag))
        for key, value in e.attrib.items():
            if key.endswith("href") or "url(" in value:
                problems.append("%s: %s refers to %s" % (name, key, value))
    for title in root.iter(SVG + "title"):
        if not (title.text or "").strip():
            problems.append("%s: an empty title" % name)

    committed = os.path.join(examples, name + ".svg")
    with open(drawn, "rb") as a, open(committed, "rb") as b:
        if a.read() != b.read():
            problems.append("%s: examples/%s.svg is not what the tool draws now; "
                            "redraw it with: zavitune --profile A --svg examples/%s.svg examples/%s.trc"
                            % (name, name, name, name))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator")
    parser.add_argument("tool")
    parser.add_argument("examples")
    parser.add_argument("work")
    args = parser.parse_args()
    tool = ([args.emulator] if args.emulator else []) + [args.tool]
    examples, work = args.examples, args.work
    os.makedirs(work, exist_ok=True)
    problems = []
    for name in ("turn", "nod", "buttons"):
        problems += check(tool, examples, work, name)
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
