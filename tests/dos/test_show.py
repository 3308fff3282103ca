"""GAMESIM /SHOW, the live view, served by both programs in the emulator.

The stand-in tracker replays a known trace. The view is read back from the
text screen (GAMESIM /SCREEN writes it just before putting the old screen
back) and compared with the replay tool's row for the same INI file and
trace, and with the button-name tables of the parser. The key that ends a
view is typed ahead; /HOLD:n keeps the view from looking at it before n
requests, and /N:count ends a view that would otherwise wait for a key.
/SCREEN alone writes the screen as it is, what the programs before it
printed on both output streams.
"""
import re
import unittest

import dosrun
from test_readme import button_names
from test_serve import TRACE, replay, tool

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

INI = b"headrollthresh = 100\r\npuckrollthresh = 100\r\n"
MARKER = "the screen before the view"
ROWS, COLUMNS = 25, 80
CENTRE, CELLS = 38, 24
SLOT_ROWS, SLOT_WIDTH = 11, 25


def names(table):
    """{code: name} of a parser table, the first name of each code."""
    result = {}
    for name, code in button_names(table):
        result.setdefault(code, name)
    return result


def screen_text(data):
    """The 25 rows of a text screen dump, characters only."""
    return [data[r * 2 * COLUMNS:(r + 1) * 2 * COLUMNS:2].decode("latin-1") for r in range(ROWS)]


def report(data):
    """The "show" and "screen" lines of GAME.TXT-like output as dicts."""
    result = {}
    for line in dosrun.lines(data):
        head, _, rest = line.partition(" ")
        if head in ("show", "screen"):
            result[head] = dict(item.split("=", 1) for item in rest.split())
    return result


def view(rows):
    """What a view shows: requests, axes as (value, text left of the
    centre, text right of it), buttonstate and {slot: (set, code, name)}."""
    requests = int(re.match(r"^ requests (\d+) ", rows[1]).group(1))
    axes = []
    for axis in range(6):
        row = rows[4 + axis]
        number, value = row[:13].split()
        axes.append((int(value), row[CENTRE - CELLS:CENTRE], row[CENTRE + 1:]))
        if int(number) != axis or row[CENTRE] != "|":
            raise AssertionError("axis row %d: %r" % (axis, row))
    state = int(re.match(r"^buttonstate ([0-9a-f]{8}) ", rows[11]).group(1), 16)
    slots = {}
    for slot in range(32):
        row, column = 12 + slot % SLOT_ROWS, slot // SLOT_ROWS * SLOT_WIDTH
        cell = rows[row][column:column + SLOT_WIDTH - 1]
        found = re.match(r"^ *(\d+) ([* ]) +(\d+) ?(\w*) *$", cell)
        if not found or int(found.group(1)) != slot:
            raise AssertionError("slot %d: %r" % (slot, cell))
        slots[slot] = (found.group(2) == "*", int(found.group(3)), found.group(4))
    return requests, axes, state, slots


def launch(program, args, out):
    return dosrun.status_lines("ERRTO ERR.TXT %s -launch GAMESIM.COM /SHOW %s > %s"
                               % (program, args, out))


def run(program, ini_name, keys, launches):
    files = {program: tool(program), "TRACKSIM.COM": tool("TRACKSIM.COM"),
             "KEYFEED.COM": tool("KEYFEED.COM"), "ERRTO.COM": tool("ERRTO.COM"),
             "GAMESIM.COM": tool("GAMESIM.COM"), "T.TRC": TRACE, ini_name: INI}
    batch = ["ECHO " + MARKER, "TRACKSIM /ID:60 /TRACE:T.TRC", "KEYFEED " + keys]
    for args, out in launches:
        batch += launch(program, args, out)
    return dosrun.run(files, batch, timeout=60)


class ShowTest(unittest.TestCase):
    def check_view(self, dump, profile, table, poll):
        """The view in dump shows the replay's row poll of profile, with the
        names of the parser's table."""
        csv, block = replay(profile, INI, TRACE)
        row = [int(v) for v in csv.splitlines()[poll].split(",")]
        self.assertEqual(row[0], poll)
        rows = screen_text(dump)
        requests, axes, state, slots = view(rows)
        self.assertEqual(requests, poll)
        self.assertIn(" profile %s " % table[-1], rows[0])
        self.assertIn(" interrupt 60h", rows[0])
        for axis, (value, left, right) in enumerate(axes):
            with self.subTest(axis=axis):
                self.assertEqual(value, row[1 + axis])
                # One mark per bit of the magnitude, on the value's side.
                bar = "#" * abs(value).bit_length()
                self.assertLessEqual(len(bar), CELLS)
                self.assertEqual((left, right.rstrip()), (bar.rjust(CELLS), "") if value < 0
                                 else (" " * CELLS, bar))
        self.assertEqual(state, row[7])
        table_names = names(table)
        for slot, (pressed, code, name) in slots.items():
            with self.subTest(slot=slot):
                self.assertEqual(pressed, bool(row[7] >> slot & 1))
                self.assertEqual(code, block[32 + 2 * slot])
                self.assertEqual(name, table_names.get(code, ""))
        return slots

    def test_a_key_ends_the_view_and_the_screen_comes_back(self):
        # Per program: the view after poll requests, ended by the typed-ahead
        # key A; then a second view, which must find the screen as the first
        # one found it and end on the next key, B.
        cases = [("ZAVIFENN.COM", "ZAVIFENN.INI", "A", "buttonNamesA", 3,
                  {5: "jump", 7: "mouseaim"}),
                 ("HASKZAVI.COM", "HASKZAVI.INI", "B", "buttonNamesB", 5,
                  {0: "fire", 7: ""})]
        for program, ini_name, profile, table, poll, spot in cases:
            with self.subTest(program=program):
                out = run(program, ini_name, "X A Y B",
                          [("/HOLD:%d /N:60 /SCREEN /OUT:FIRST" % poll, "OUT1.TXT"),
                           ("/N:60 /SCREEN /OUT:SECOND", "OUT2.TXT")])
                self.assertEqual(dosrun.statuses(out), [0, 0])
                first, second = report(out["FIRST.TXT"]), report(out["SECOND.TXT"])
                self.assertEqual(first["show"]["ended"], "key")
                self.assertEqual(first["show"]["key"], "1e41")
                self.assertEqual(first["show"]["profile"], profile)
                self.assertEqual(int(first["show"]["requests"]), poll)
                self.assertGreaterEqual(int(first["show"]["ticks"]), poll - 1)
                slots = self.check_view(out["FIRST.SCR"], profile, table, poll)
                for slot, name in spot.items():
                    self.assertEqual(slots[slot][2], name)
                # The first view took exactly one key: the second program
                # got Y at its prompt and the second view B.
                self.assertEqual(second["show"]["ended"], "key")
                self.assertEqual(second["show"]["key"], "3042")
                # The screen and cursor as the first view found them are
                # what the second one found.
                self.assertIn(MARKER, "\n".join(screen_text(out["FIRST.OLD"])))
                self.assertNotEqual(out["FIRST.SCR"], out["FIRST.OLD"])
                self.assertEqual(out["SECOND.OLD"], out["FIRST.OLD"])
                self.assertEqual(second["screen"], first["screen"])

    def test_limit_profile_option_rate_and_a_bad_option(self):
        # The first view leaves the keyboard alone (the Y is for the second
        # program's prompt): its limit ends it. The B program's block shown
        # with the A table's names; two ticks per request.
        out = run("HASKZAVI.COM", "HASKZAVI.INI", "X Y",
                  [("/PROFILE:a /T:2 /N:7 /HOLD:8 /SCREEN", "OUT1.TXT"),
                   ("/PROFILE:C /SCREEN /OUT:BAD", "OUT2.TXT")])
        self.assertEqual(dosrun.statuses(out), [0, 0])
        shown = report(out["GAME.TXT"])["show"]
        self.assertEqual((shown["ended"], shown["requests"], shown["profile"], shown["every"]),
                         ("limit", "7", "A", "2"))
        self.assertGreaterEqual(int(shown["ticks"]), 2 * 6)
        slots = self.check_view(out["GAME.SCR"], "B", "buttonNamesA", 7)
        self.assertEqual(slots[0][1:], (5, "strafe"))
        # The rate over the ticks from the first request to the last, as
        # 18.2 ticks a second, in tenths.
        tenths = 6 * 182 // int(shown["ticks"])
        self.assertIn(" %d.%d per second " % (tenths // 10, tenths % 10),
                      screen_text(out["GAME.SCR"])[1])
        self.assertIn("bad option\n", dosrun.text(out["BAD.TXT"]))
        self.assertIn("GAMESIM: bad option /PROFILE:C\n", dosrun.text(out["OUT2.TXT"]))
        self.assertNotIn("show", report(out["BAD.TXT"]))
        self.assertNotIn("BAD.SCR", out)

    def test_screen_alone_writes_the_screen_as_it_is(self):
        # No control block: the bridge refused its INI file, standard error
        # (the range) and standard output (the vector) in the order printed.
        files = {"ZAVIFENN.COM": tool("ZAVIFENN.COM"), "GAMESIM.COM": tool("GAMESIM.COM"),
                 "ZAVIFENN.INI": b"headpitchsense = 9\r\nint = 300\r\n"}
        out = dosrun.run(files, ["ECHO " + MARKER, "ZAVIFENN", "GAMESIM /SCREEN /OUT:LAST"], timeout=60)
        rows = [row.rstrip() for row in screen_text(out["LAST.OLD"])]
        at = rows.index(MARKER)
        self.assertEqual(rows[at + 1:at + 3], ["headpitchsense must be between 0 and 7",
                                               "Vector 300 (0x2c) is used by the machine; use 96-102, 104-111 "
                                               "or 120-255."])
        self.assertEqual(len(out["LAST.OLD"]), ROWS * COLUMNS * 2)


if __name__ == "__main__":
    unittest.main()
