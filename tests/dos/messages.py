"""The texts the programs can print, read out of their sources, so that a
guide's quoted messages can be checked against them.

A program's message may be one format string ("ZAVISER: no serial port
at COM%u (%xh).\\n") or be put together from several pieces (a format, a
description, the rest): a quoted message is one the programs can print
when it is part of what one piece can give, its placeholders standing for
anything.
"""
import glob
import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# What users run: the bridge and its runtime, the serial driver, the
# recorder and the stand-ins, and zavilink on the PC with the system
# layer under it (which says what a window of its own waits for).
SOURCES = ["src/core/*.cpp", "src/dos/*.cpp", "src/dos/*.S", "src/drivers/*.cpp", "tools/dos/*.cpp",
           "tools/zavilink/*.cpp", "src/os/*.cpp"]
PLACEHOLDER = re.compile(r"%[-0]?\d*(?:\.\d+)?l?[sdiuxcgf]")


# A constant as the sources define it (in an enum or as a constexpr):
# NAME = 0x60.
CONSTANT = re.compile(r"\b([A-Z][A-Z0-9_]*)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\b")
HEADERS = "src/*/*.h"


def _constants(text):
    """{NAME: value} of the constants text and the headers define."""
    found = {}
    for path in sorted(glob.glob(os.path.join(ROOT, HEADERS))):
        with open(path, encoding="latin-1") as f:
            found.update((name, int(value, 0)) for name, value in CONSTANT.findall(f.read()))
    found.update((name, int(value, 0)) for name, value in CONSTANT.findall(text))
    return found


def _value(expression, constants):
    """The value of a constant expression of a message (EMM_VECTOR - 1)."""
    arithmetic = re.sub(r"\b[A-Z][A-Z0-9_]*\b", lambda m: str(constants[m.group(0)]), expression)
    if not re.fullmatch(r"[0-9xXa-fA-F+\-*/() ]+", arithmetic):
        raise ValueError("not a constant expression: %r" % expression)
    return eval(arithmetic.replace("/", "//"))


def literals(text):
    """The string literals of a C++ or assembly source, adjacent ones
    joined (a C++ format written over several lines is one text), and
    each text JoinTexts(...) builds (text.h) as the build writes it out:
    its literals and its numbers, decimal<EXPRESSION>.text, joined."""
    text = re.sub(r"//[^\n]*", "", text)
    texts, run, joining, constants = [], None, False, None
    pattern = re.compile(r'"((?:[^"\\\n]|\\.)*)"|decimal<([^<>]*)>\.text|(JoinTexts\()|(\S)')
    for m in pattern.finditer(text):
        if m.group(1) is not None or m.group(2) is not None:
            if m.group(1) is not None:
                value = bytes(m.group(1), "ascii").decode("unicode_escape")
            else:
                constants = constants or _constants(text)
                value = str(_value(m.group(2), constants))
            run = value if run is None else run + value
            continue
        if joining and m.group(4) == ",":
            continue
        joining = m.group(3) is not None or (joining and m.group(4) != ")")
        if run is not None:
            texts.append(run)
        run = None
    if run is not None:
        texts.append(run)
    return texts


def formats():
    """Every text the sources hold, a line each (a text of several lines
    gives each of them)."""
    found = set()
    for pattern in SOURCES:
        for path in glob.glob(os.path.join(ROOT, pattern)):
            if path.endswith("_test.cpp"):
                continue
            with open(path, encoding="latin-1") as f:
                for text in literals(f.read()):
                    for line in re.split(r"\r?\n", text.replace("$", "")):
                        # A line's own indent is layout, not message.
                        if line.strip():
                            found.add(line.lstrip())
    return found


def _parts(text):
    """A format's literal parts, the placeholders between them."""
    return [part.replace("%%", "%") for part in PLACEHOLDER.split(text)]


def _expansions(text, whole):
    """A regex of what the format can print (whole: all of it; else any
    start of it), each placeholder some text on one line."""
    parts = [re.escape(p) for p in _parts(text)]
    if whole:
        return "".join(p + "([^\\n]+?)" for p in parts[:-1]) + parts[-1]
    # A start: every part up to some point, the last one perhaps cut.
    options = []
    for k in range(len(parts)):
        raw = _parts(text)[k]
        cut = "(?:%s)" % "|".join(re.escape(raw[:n]) for n in range(1, len(raw) + 1)) if raw else ""
        options.append("".join(p + "([^\\n]+?)" for p in parts[:k]) + cut)
    return "(?:%s)" % "|".join(o for o in options if o)


def can_print(quote, texts, share=0.5):
    """Whether the programs can print quote: it is one format's text, or
    formats printed one after the other (a description put together by
    several calls, or a text joined with words from elsewhere, which may
    stand between them), the last perhaps cut short, with some text in
    place of each placeholder. The quote must end in a format's own
    literal text, only formats with some literal text of their own count,
    and at least share of the quote must be literal text, so that neither
    placeholders nor words from elsewhere make a message."""
    # Only formats some literal part of which (three characters or more,
    # or the start of the first) stands in the quote can take part.
    usable = [t for t in texts if len("".join(_parts(t)).strip()) >= 3 and
              any((len(p) >= 3 and p in quote) or (k == 0 and p[:3] and p[:3] in quote)
                  for k, p in enumerate(_parts(t)))]
    whole = [(re.compile(_expansions(t, True)), _parts(t)[-1] != "") for t in usable]
    starts = [re.compile(_expansions(t, False)) for t in usable]
    n = len(quote)
    # best[p][e]: the most literal characters covering quote[:p], e: the
    # last of them ends a format's literal text; -1 where p is not reached.
    best = [[-1, -1] for _ in range(n + 1)]
    best[0][0] = 0
    for p in range(n + 1):
        here = max(best[p])
        if here < 0:
            continue
        if p < n:  # a character from elsewhere
            best[p + 1][0] = max(best[p + 1][0], here)
        for regex, literal_end in whole:
            m = regex.match(quote, p)
            if m and m.end() > p:
                literal = (m.end() - p) - sum(len(g) for g in m.groups())
                slot = best[m.end()]
                slot[1 if literal_end else 0] = max(slot[1 if literal_end else 0], here + literal)
        for regex in starts:
            m = regex.fullmatch(quote, p)
            if m:
                literal = (n - p) - sum(len(g or "") for g in m.groups())
                best[n][1] = max(best[n][1], here + literal)
    return best[n][1] > 0 and best[n][1] >= share * n
