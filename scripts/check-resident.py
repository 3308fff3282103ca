#!/usr/bin/env python3
"""Checks that the resident half of a DOS program reaches nothing of its
start-up half, which DOS gets back before the game is loaded over it.

Reads the relocations of every resident section in the given objects and
the section each referenced symbol lives in. A reference from resident code
to the start-up half is a fault unless the target is one of the start-up
functions resident code calls before the launch (--allow takes a regular
expression searched in the symbol or section name).

usage: check-resident.py [--allow PATTERN]... OBJECT...
"""
import re
import subprocess
import sys

# The start-up stub's own call into the start-up half, made once before
# main while that half is in place: allowed in every program.
STUB_CALLS = ["SettleImage"]

RESIDENT = re.compile(r"^\.(text|data|bss|rodata)\.resident(\..*)?$|^\.startup$")


def objdump(flag, path):
    return subprocess.run(["objdump", flag, path], check=True, capture_output=True,
                          text=True).stdout


def main(argv):
    allowed, objects = set(STUB_CALLS), []
    it = iter(argv)
    for arg in it:
        if arg == "--allow":
            allowed.add(next(it))
        else:
            objects.append(arg)

    # Where each defined symbol lives.
    home = {}
    for obj in objects:
        for line in objdump("-t", obj).splitlines():
            m = re.match(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(\S+)$", line)
            if m and m.group(2) != "*UND*":
                home.setdefault(m.group(3), m.group(2))

    faults = []
    for obj in objects:
        section = None
        for line in objdump("-r", obj).splitlines():
            m = re.match(r"^RELOCATION RECORDS FOR \[(.*)\]:", line)
            if m:
                section = m.group(1)
                continue
            m = re.match(r"^([0-9a-f]+) (\S+)\s+(\S+)$", line)
            if not m or section is None or not RESIDENT.match(section):
                continue
            target = re.sub(r"[+-]0x[0-9a-f]+$", "", m.group(3))
            where = home.get(target, target)
            if where.startswith("*ABS*") or RESIDENT.match(where) or any(re.search(a, target) for a in allowed):
                continue
            if where == target and not target.startswith("."):
                continue  # defined by the linker script
            faults.append("%s: %s+0x%s refers to %s (in %s)" %
                          (obj.rsplit("/", 1)[-1], section, m.group(1), target, where))
    for fault in faults:
        print(fault)
    if faults:
        print("resident code reaches into the start-up half: %d reference(s)" % len(faults))
        return 1
    print("resident half is self-contained (%d objects)" % len(objects))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
