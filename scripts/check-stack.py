#!/usr/bin/env python3
"""Measures the deepest use of a DOS program's resident stack and checks it
against the stack's size with a margin.

Follows every path through the linked program's machine code from the
entry `_start` (the stub sets the resident stack up there), function by
function through direct calls and jumps, and counts what each instruction
puts on the stack: pushes, frame set-up, return addresses, and the six
bytes of an interrupt's frame. A stack switch (ESP loaded with an
immediate other than the resident stack's top) leaves the resident stack:
what runs there is not counted, until ESP is loaded back from where it was
kept. An indirect call or jump on the resident stack, an ESP change the
walk cannot follow, or recursion is a failure: the figure would not be an
upper bound.

With --startup PATTERN (a regular expression searched in symbol names)
the functions run on the start-up stack are measured the same way against
that stack: each is entered with the switch's two arguments and a return
address on it.

With --interrupt NAME:BOTTOM an interrupt handler that moves to a stack of
its own is measured instead of the resident stack: nothing is counted on
the interrupted stack; the handler's first load of ESP with an immediate
is the switch to its stack, whose top that immediate is and whose lowest
byte is BOTTOM (hex).

usage: check-stack.py [--margin N] [--startup PATTERN]... PROGRAM.elf
       check-stack.py [--margin N] --interrupt NAME:BOTTOM PROGRAM.elf
"""
import re
import subprocess
import sys

PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "cs", "ds", "es", "ss", "fs",
            "gs", "data32", "addr32", "data16", "addr16"}
INTERRUPT_FRAME = 6
CONSTRUCTOR_CALLER = "SettleImage"   # calls the constructor table's entries


class Fault(Exception):
    pass


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def symbols(elf):
    """{name: address} of every symbol, and the sorted code symbols."""
    values, code = {}, []
    for line in run("nm", "-n", elf).splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        address, kind, name = int(parts[0], 16), parts[1], parts[2]
        values[name] = address
        if kind in "tTdDbBrR":
            code.append((address, name))
    return values, code


def instructions(elf):
    """{address: (mnemonic, operands, next address)} of the whole program."""
    found, order = {}, []
    for line in run("objdump", "-d", "-M", "i8086", "--no-show-raw-insn", elf).splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t(.*)$", line)
        if not m:
            continue
        words = m.group(2).split()
        while words and words[0] in PREFIXES:
            words = words[1:]
        if not words:
            continue
        address = int(m.group(1), 16)
        order.append(address)
        found[address] = [words[0], " ".join(words[1:]).split(" <")[0].split("#")[0].strip()]
    for before, here, after in zip([None] + order, order, order[1:] + [None]):
        found[here].append(after)
        found[here].append(found[before][:2] if before is not None else None)
    return found


def ends_program(before):
    """Whether an INT 21h after the instruction before is the exit call."""
    return before is not None and before[0] == "mov" and re.match(
        r"^\$0x4c(..)?,%a[hx]$", before[1]) is not None


def push_size(mnemonic, operand):
    if mnemonic in ("pushal", "popal"):
        return 32
    if mnemonic in ("pushaw", "popaw", "pusha", "popa"):
        return 16
    if mnemonic in ("pushfl", "popfl"):
        return 4
    if mnemonic in ("pushf", "pushfw", "popf", "popfw"):
        return 2
    if mnemonic.endswith("l"):
        return 4
    if mnemonic.endswith("w"):
        return 2
    return 4 if operand.startswith("%e") else 2


REGISTER_PARTS = {"%edi": ("%edi", "%di"), "%esi": ("%esi", "%si"), "%ebx": ("%ebx", "%bx", "%bl", "%bh")}


def written_register(mnemonic, operand):
    """Which of EDI, ESI and EBX (as a 32-bit name) the instruction writes,
    or None: the last operand of one that writes it, a pop into it, either
    side of an exchange."""
    if mnemonic.startswith(("cmp", "test", "push", "call", "j", "loop", "ret", "int")):
        return None
    parts = operand.split(",")
    targets = parts if mnemonic.startswith("xchg") else parts[-1:]
    for name, names in REGISTER_PARTS.items():
        if any(t.strip() in names for t in targets):
            return name
    return None


def constructors(elf, values):
    """The addresses in the constructor table, which the stub calls one by one."""
    start, end = values.get("__init_array_start", 0), values.get("__init_array_end", 0)
    if start == end:
        return []
    dump = run("objdump", "-s", "--start-address=%d" % start, "--stop-address=%d" % end, elf)
    data = bytes.fromhex("".join(
        "".join(m.group(1).split()) for m in re.finditer(r"^ [0-9a-f]+ ((?:[0-9a-f]{1,8} ?){1,4})", dump, re.M)))
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


class Walk:
    def __init__(self, elf, stack=True):
        self.values, self.code = symbols(elf)
        self.code_at = {address: name for address, name in self.code}
        self.text = instructions(elf)
        self.top = self.values["__stack_top"] if stack else None
        self.constructors = constructors(elf, self.values)
        self.usage = {}
        self.active = set()
        self.interrupt, self.interrupt_top = None, None

    def bounds(self, start):
        later = [address for address, _ in self.code if address > start]
        return start, min(later) if later else 1 << 20

    def function(self, address):
        """The deepest use of the function at address, return address excluded."""
        name = self.code_at.get(address)
        if name is None:
            raise Fault("call into the middle of code at %x" % address)
        if address in self.usage:
            return self.usage[address]
        if address in self.active:
            raise Fault("recursion through %s" % name)
        self.active.add(address)
        deepest = self.paths(address, name)
        self.active.discard(address)
        self.usage[address] = deepest
        return deepest

    def paths(self, entry, name):
        low, high = self.bounds(entry)
        deepest = 0
        # State: address, bytes pushed since entry, the depth kept in EBP,
        # the depths kept in memory, on the resident stack or not (an
        # interrupt handler starts on the stack it interrupted).
        todo = [(entry, 0, None, (), name != self.interrupt)]
        seen = set()
        while todo:
            state = todo.pop()
            if state in seen:
                continue
            seen.add(state)
            at, depth, ebp, kept, home = state
            if at not in self.text:
                raise Fault("%s: no instruction at %x" % (name, at))
            mnemonic, operand, after, before = self.text[at]
            where = "%s+%x: %s %s" % (name, at - entry, mnemonic, operand)
            if depth > 0x10000:
                raise Fault("%s: the stack grows without bound" % where)
            if mnemonic == "(bad)":
                raise Fault("%s: not code" % where)
            if home:
                deepest = max(deepest, depth)
            nxt = [(after, depth, ebp, kept, home)]
            m_imm = re.match(r"^\$0x([0-9a-f]+),%e?sp$", operand)
            if mnemonic.startswith("push") or mnemonic.startswith("pop"):
                size = push_size(mnemonic, operand)
                if operand in ("%esp", "%sp"):
                    raise Fault("%s: ESP pushed or popped" % where)
                depth += size if mnemonic.startswith("push") else -size
                nxt = [(after, depth, ebp, kept, home)]
                if home:
                    deepest = max(deepest, depth)
            elif mnemonic in ("sub", "add") and m_imm:
                change = int(m_imm.group(1), 16)
                depth += change if mnemonic == "sub" else -change
                nxt = [(after, depth, ebp, kept, home)]
                if home:
                    deepest = max(deepest, depth)
            elif mnemonic == "mov" and operand == "%esp,%ebp":
                nxt = [(after, depth, depth if home else None, kept, home)]
            elif mnemonic in ("leavel", "leave", "leavew") or (
                    mnemonic == "mov" and operand == "%ebp,%esp"):
                if ebp is None:
                    raise Fault("%s: EBP holds no depth of the resident stack" % where)
                depth = ebp - (0 if mnemonic == "mov" else 4 if mnemonic == "leavel" else 2)
                nxt = [(after, depth, ebp, kept, True)]
            elif mnemonic == "lea" and re.match(r"^-0x[0-9a-f]+\(%ebp\),%esp$", operand):
                if ebp is None:
                    raise Fault("%s: EBP holds no depth of the resident stack" % where)
                depth = ebp + int(operand[3:operand.index("(")], 16)
                nxt = [(after, depth, ebp, kept, True)]
            elif mnemonic == "mov" and re.match(r"^%e?sp,", operand) and "%" not in operand[5:].replace("%cs:", ""):
                slot = operand.split(",", 1)[1]
                nxt = [(after, depth, ebp, tuple(sorted(dict(kept, **{slot: depth}).items())), home)]
            elif mnemonic == "mov" and re.match(r"^%esp,%e(di|si|bx)$", operand):
                # A copy of ESP in a register the callees keep, which ESP
                # is loaded back from to drop the arguments of calls.
                slot = operand.split(",", 1)[1]
                nxt = [(after, depth, ebp, tuple(sorted(dict(kept, **{slot: depth}).items())), home)]
            elif mnemonic.startswith("mov") and re.search(r",%e?sp$", operand):
                source = operand.rsplit(",", 1)[0]
                if m_imm:
                    if int(m_imm.group(1), 16) == self.top and name == "_start":
                        nxt = [(after, 0, ebp, kept, True)]
                    elif name == self.interrupt and self.interrupt_top in (None, int(m_imm.group(1), 16)):
                        self.interrupt_top = int(m_imm.group(1), 16)
                        nxt = [(after, 0, ebp, kept, True)]
                    else:
                        nxt = [(after, depth, ebp, kept, False)]
                elif source == "%sp" and mnemonic == "movzwl":
                    pass
                elif source in dict(kept):
                    nxt = [(after, dict(kept)[source], ebp, kept, True)]
                else:
                    raise Fault("%s: ESP loaded from something the walk cannot follow" % where)
            elif re.search(r"%e?sp$", operand) and mnemonic not in ("cmp", "test"):
                raise Fault("%s: ESP changed in a way the walk cannot follow" % where)
            elif mnemonic.startswith("call"):
                if operand.startswith("*") and home and name == CONSTRUCTOR_CALLER:
                    for address in self.constructors:
                        deepest = max(deepest, depth + 4 + self.function(address))
                elif operand.startswith("*"):
                    if home:
                        raise Fault("%s: indirect call on the resident stack" % where)
                else:
                    ret = 2 if mnemonic == "callw" else 4
                    callee = self.function(int(operand, 16))
                    if home:
                        deepest = max(deepest, depth + ret + callee)
            elif mnemonic == "int":
                if home:
                    deepest = max(deepest, depth + INTERRUPT_FRAME)
                if operand == "$0x21" and ends_program(before):
                    nxt = []
            elif mnemonic.startswith("ret") or mnemonic.startswith("iret") or mnemonic.startswith("lret"):
                nxt = []
            elif mnemonic.startswith("j") or mnemonic.startswith("loop"):
                if operand.startswith("*"):
                    raise Fault("%s: indirect jump" % where)
                target = int(operand, 16)
                inside = low <= target < high
                if not inside:
                    callee = self.function(target)
                    if home:
                        deepest = max(deepest, depth + callee)
                taken = [(target, depth, ebp, kept, home)] if inside else []
                nxt = taken + ([] if mnemonic in ("jmp", "jmpw", "jmpl") else nxt)
            written = written_register(mnemonic, operand)
            if written and any(slot == written for slot, _ in kept) and not (
                    mnemonic == "mov" and operand.startswith("%esp,")):
                nxt = [(s[0], s[1], s[2], tuple((k, v) for k, v in s[3] if k != written), s[4]) for s in nxt]
            for state in nxt:
                if state[0] is not None and low <= state[0] < high:
                    todo.append(state)
                elif state[0] is not None:
                    raise Fault("%s: runs on past the end of the function" % where)
        return deepest


STEP_ENTRY = 12   # the switch's two arguments and the return address


def report(name, size, deepest, margin):
    print("%s: %d bytes, deepest use %d bytes, %.2fx" % (name, size, deepest, size / deepest))
    if size < margin * deepest:
        print("%s: less than a %gx margin over the deepest use" % (name, margin))
        return False
    return True


def main(argv):
    margin, elf, startup, interrupt = 2, None, [], None
    it = iter(argv)
    for arg in it:
        if arg == "--margin":
            margin = float(next(it))
        elif arg == "--startup":
            startup.append(next(it))
        elif arg == "--interrupt":
            interrupt = next(it).split(":")
        else:
            elf = arg
    if interrupt:
        walk = Walk(elf, stack=False)
        walk.interrupt = interrupt[0]
        try:
            deepest = walk.function(walk.values[interrupt[0]])
        except Fault as fault:
            print("stack: %s" % fault)
            return 1
        if walk.interrupt_top is None:
            print("stack: %s moves to no stack of its own" % interrupt[0])
            return 1
        size = walk.interrupt_top - int(interrupt[1], 16)
        return 0 if report("%s's stack" % interrupt[0], size, deepest, margin) else 1
    walk = Walk(elf)
    steps = [address for address, name in walk.code
             if any(re.search(pattern, name) for pattern in startup)]
    if len(steps) < len(startup):
        print("start-up stack: not every --startup pattern names a function")
        return 1
    try:
        deepest = walk.function(walk.values["_start"])
        startup_deepest = max([STEP_ENTRY + walk.function(a) for a in steps] or [0])
    except Fault as fault:
        print("stack: %s" % fault)
        return 1
    ok = report("resident stack", walk.top - walk.values["__stack_bottom"], deepest, margin)
    if steps:
        size = walk.values["__startup_stack_top"] - walk.values["__startup_stack_bottom"]
        ok = report("start-up stack", size, startup_deepest, margin) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
