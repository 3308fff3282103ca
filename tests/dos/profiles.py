"""The game profiles' table, src/core/profiles.def, as the tests and
scripts read it: one row a game, one program of the bridge a row, the
build's and the programs' own order.

    for row in profiles.rows(): row.name ("A"), row.program ("ZAVIFENN"),
    row.com ("ZAVIFENN.COM"), row.ini ("ZAVIFENN.INI", as DOS names it),
    row.application ("fenn.exe"), row.ininame ("zavifenn.ini"),
    row.buttons (the 8 default codes), row.alwayson, row.headlevel,
    row.quantiseyaw, row.button_names ([(name, code)] in lookup order)

    profiles.fill(text): the placeholders of the texts made from the table
    (the manual pages, the packaging texts) replaced, see texts()
"""
import collections
import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TABLE = os.path.join(ROOT, "src", "core", "profiles.def")
NO_FUNCTION = 127

Row = collections.namedtuple("Row", "name program com ini application ininame buttons alwayson headlevel "
                                    "quantiseyaw button_names")

_ROW = re.compile(r'^GAME_PROFILE\(([A-Z]),\s*([A-Z0-9]+),\s*"([^"]*)",\s*"([^"]*)",\s*\(([^)]*)\),\s*'
                  r'(\d+),\s*(\d+),\s*([01]),\s*(.*?)\)\s*$', re.S)


def _number(text):
    return NO_FUNCTION if text.strip() == "NO_FUNCTION" else int(text, 0)


def parse(text):
    """The rows of a table's text: each begins a line with GAME_PROFILE(
    and runs to the next row or the end."""
    text = re.sub(r"//[^\n]*", "", text)
    starts = [m.start() for m in re.finditer(r"^GAME_PROFILE\(", text, re.M)]
    result = []
    for start, end in zip(starts, starts[1:] + [len(text)]):
        m = _ROW.match(text[start:end].strip())
        if not m:
            raise ValueError("profiles.def: a row not of the table's form: %r" % text[start:end][:60])
        name, program, application, ininame, buttons, alwayson, headlevel, quantise, names = m.groups()
        packed = "".join(bytes(s, "ascii").decode("unicode_escape") for s in re.findall(r'"([^"]*)"', names))
        entries = re.findall(r"([a-z0-9]+)\0(.)", packed, re.S)
        result.append(Row(name, program, program + ".COM", program + ".INI", application, ininame,
                          [_number(b) for b in buttons.split(",")], int(alwayson), int(headlevel),
                          int(quantise), [(n, ord(c)) for n, c in entries]))
    return result


def rows(path=TABLE):
    with open(path, encoding="ascii") as f:
        return parse(f.read())


def row(name):
    """The row of that profile name."""
    return next(r for r in rows() if r.name == name)


# The numbers of rows as the texts write them ("two DOS games").
_COUNTS = ("no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten")


def _joined(words):
    """"A", "A and B", "A, B and C"."""
    return words[0] if len(words) == 1 else ", ".join(words[:-1]) + " and " + words[-1]


def texts(table=None):
    """{placeholder: text} of the texts made from the table at build time
    (the manual pages docs/*.1.scd, the packaging texts packaging/*):
    @PROGRAMS@ "ZAVIFENN and HASKZAVI", @GAMES@ "fenn.exe and hask.exe",
    @PROGRAM_FILES@ "ZAVIFENN.COM, HASKZAVI.COM", @GAME_COUNT@ "two",
    @PROFILE_CHOICE@ "_A_|_B_" (scdoc's underlining)
    and @PROFILE_ROWS@ "A as ZAVIFENN (fenn.exe), B as HASKZAVI (hask.exe)".
    table: the rows, the table's own unless given."""
    table = rows() if table is None else table
    return {"@PROGRAMS@": _joined([r.program for r in table]),
            "@PROGRAM_FILES@": ", ".join(r.com for r in table),
            "@GAMES@": _joined([r.application for r in table]),
            "@GAME_COUNT@": _COUNTS[len(table)] if len(table) < len(_COUNTS) else str(len(table)),
            "@PROFILE_CHOICE@": "|".join("_%s_" % r.name for r in table),
            "@PROFILE_ROWS@": ", ".join("%s as %s (%s)" % (r.name, r.program, r.application) for r in table)}


def fill(text, table=None):
    """text with each placeholder of texts() replaced."""
    for placeholder, words in texts(table).items():
        text = text.replace(placeholder, words)
    return text
