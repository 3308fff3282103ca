"""Emulator tests: the bridges against the stand-in tracker driver, and the
DOS stand-ins themselves (ERRTO, KEYFEED, TRACKSIM, GAMESIM).

Run by CTest with ZAVI_DOS_DIR pointing at the build's dos/ folder, or by
hand:  ZAVI_DOS_DIR=build-dos/dos python3 -m unittest -v tests/dos/test_driver.py
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import profiles  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

# A blocking key read on an empty buffer hangs DOSBox: keep the wait short.
TIMEOUT = 20

BRIDGES = tuple((row.com, row.ini) for row in profiles.rows())
TOOLS = ("ERRTO.COM", "KEYFEED.COM", "TRACKSIM.COM", "GAMESIM.COM")

NOT_LOADED = "ZAVI.COM not loaded.\n"
FACING = "ATTENTION: FACE Forward and Press any key\n"


def run(batch, extra=None, bridge=None):
    files = dosrun.programs(*TOOLS)
    if bridge:
        program, ini = bridge
        files.update(dosrun.programs(program))
        # An empty INI file: no notice about a missing one.
        files[ini] = b""
    files.update(extra or {})
    return dosrun.run(files, batch, timeout=TIMEOUT)


def output(files, name):
    return dosrun.said(files.get(name, b"<missing>"))


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class BridgeWithoutDriver(unittest.TestCase):
    def test_not_loaded_message_only(self):
        for bridge in BRIDGES:
            with self.subTest(program=bridge[0]):
                # Escape is fed anyway, so a bridge that wrongly goes on to
                # the facing prompt ends instead of hanging.
                batch = ["KEYFEED ESC", dosrun.captured(bridge[0])]
                files = run(batch, bridge=bridge)
                self.assertEqual(output(files, "OUT.TXT"), NOT_LOADED)
                self.assertEqual(output(files, "ERR.TXT"), "")

    def test_nothing_on_the_interrupt_at_all(self):
        # No mouse driver either: the query is not raised into address 0.
        batch = ["KEYFEED ESC", "PROBE P.TXT /SET:33=0000:0000",
                 dosrun.captured(BRIDGES[0][0])]
        files = run(batch, extra=dosrun.programs("PROBE.COM"), bridge=BRIDGES[0])
        self.assertEqual(output(files, "OUT.TXT"), NOT_LOADED)


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class BridgeFindsDriver(unittest.TestCase):
    def check(self, bridge, ident):
        batch = ["KEYFEED ESC", "TRACKSIM /ID:%X > TSR.TXT" % ident]
        batch += dosrun.status_lines(dosrun.captured(bridge[0]))
        batch += ["TRACKSIM /LOG LOG.TXT > LOGMSG.TXT"]
        files = run(batch, bridge=bridge)
        self.assertIn("installed", output(files, "TSR.TXT"))
        self.assertEqual(output(files, "OUT.TXT"), FACING + "[bail]\n")
        self.assertEqual(output(files, "ERR.TXT"), "")
        self.assertEqual(dosrun.statuses(files), [1])

        log = dosrun.call_log(files["LOG.TXT"])
        calls = [entry[:4] for entry in log]
        # The presence query for every identifier from 60h up to ours, in
        # rising order, with BX = CX = DX = 0 and the program's own DS = ES;
        # then code 91h with BX = 0; nothing more after Escape.
        expected = [((candidate << 8) | 0x7F, 0, 0, 0) for candidate in range(0x60, ident + 1)]
        expected.append(((ident << 8) | 0x91, 0, 0, 0))
        self.assertEqual(calls, expected)
        for entry in log[:-1]:
            self.assertEqual(entry[6], entry[7])
            self.assertNotEqual(entry[6], 0)

    def test_identifiers(self):
        for bridge in BRIDGES:
            for ident in (0x60, 0x6A, 0x70):
                with self.subTest(program=bridge[0], ident="%X" % ident):
                    self.check(bridge, ident)

    def test_identifier_outside_range_is_not_found(self):
        bridge = BRIDGES[0]
        batch = ["KEYFEED ESC", "TRACKSIM /ID:71 > TSR.TXT", dosrun.captured(bridge[0]),
                 "TRACKSIM /LOG LOG.TXT > LOGMSG.TXT"]
        files = run(batch, bridge=bridge)
        self.assertEqual(output(files, "OUT.TXT"), NOT_LOADED)
        queries = [entry[0] for entry in dosrun.call_log(files["LOG.TXT"])][:17]
        self.assertEqual(queries, [(candidate << 8) | 0x7F for candidate in range(0x60, 0x71)])


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class StandIns(unittest.TestCase):
    def test_errto_passes_status_and_standard_error(self):
        batch = dosrun.status_lines(dosrun.captured("KEYFEED.COM A NOSUCH"))
        batch += dosrun.status_lines(dosrun.captured("KEYFEED.COM A", "OUT2.TXT", "ERR2.TXT"))
        files = run(batch)
        self.assertEqual(dosrun.statuses(files), [2, 0])
        self.assertEqual(output(files, "ERR.TXT"), "KEYFEED: unknown key NOSUCH\n")
        self.assertEqual(output(files, "OUT.TXT"), "")
        self.assertEqual(output(files, "ERR2.TXT"), "")

    def test_errto_keeps_the_tail_and_gamesim_refuses_a_wrong_signature(self):
        # Linear 400h is the BIOS data area, never a control block.
        batch = dosrun.status_lines(dosrun.captured("GAMESIM.COM -control 1024  a   b /OUT:SIG"))
        files = run(batch)
        self.assertEqual(dosrun.statuses(files), [3])
        self.assertTrue(output(files, "OUT.TXT").startswith("GAMESIM: bad signature"))
        report = dosrun.lines(files["SIG.TXT"])
        blank = " " if dosrun.THIS_DOS["blank_before_redirect"] else ""
        self.assertEqual(report[0], "[ -control 1024  a   b /OUT:SIG%s]" % blank)
        self.assertEqual(report[1:6], ["arg=-control", "arg=1024", "arg=a", "arg=b", "arg=/OUT:SIG"])
        self.assertTrue(report[-1].startswith("bad signature"))
        self.assertEqual(len(files["SIG.BLK"]), 116)

    def test_keyfeed_reports_a_full_buffer(self):
        batch = dosrun.status_lines("KEYFEED " + " ".join("ABCDEFGHIJKLMNOPQRST"))
        files = run(batch)
        self.assertEqual(dosrun.statuses(files), [1])

    def test_tracksim_answers(self):
        polls = [(1, 2, 3, 4, 5, 1), (-10, -20, -30, -40, -50, 2), (100, 200, 300, 400, 500, 7)]
        trace = b"# yaw pitch roll, puck pitch roll buttons\r\n\r\n" + dosrun.trace(polls[:2])
        trace += b"100,200,\t300 , 400,500,7\r\n"
        calls = ["6A7F", "6A91", "6A08 0301"] + ["6A70 0301"] * 4 + ["6A70 0401"] * 4 + ["6A55 1234"]
        batch = ["TRACKSIM /ID:6A /TRACE:TRACE.TXT > TSR.TXT", "TRACKSIM /ID:6B > TSR2.TXT"]
        batch += dosrun.status_lines("TRACKSIM /ID:6B > TSR3.TXT")
        batch += ["TRACKSIM /CALL %s >> ANSWERS.TXT" % call for call in calls]
        batch += ["TRACKSIM /LOG LOG.TXT > LOGMSG.TXT", "TRACKSIM /CLEAR",
                  "TRACKSIM /CALL 6A70 0301 >> AGAIN.TXT", "TRACKSIM /LOG LOG2.TXT > LOGMSG2.TXT",
                  "TRACKSIM /U > U.TXT", "TRACKSIM /CALL 6A7F > GONE.TXT",
                  "TRACKSIM /ID:6A /CHANGE91 /CALLS:2 > TSR4.TXT",
                  "TRACKSIM /CALL 6A91 >> CHANGED.TXT", "TRACKSIM /CALL 6A70 0301 >> CHANGED.TXT",
                  "TRACKSIM /CALL 6A70 0401 >> CHANGED.TXT", "TRACKSIM /LOG LOG3.TXT > LOGMSG3.TXT"]
        files = run(batch, {"TRACE.TXT": trace})
        self.assertIn("3 polls", output(files, "TSR.TXT"))
        self.assertEqual(output(files, "TSR2.TXT"), "TRACKSIM is already resident.\n")
        self.assertEqual(dosrun.statuses(files), [1])

        def word(h):
            return "%04X" % (h & 0xFFFF)

        head = ["0000 %s %s %s" % (word(p[0]), word(p[1]), word(p[2])) for p in polls]
        puck = ["%s 0000 %s %s" % (word(p[5]), word(p[3]), word(p[4])) for p in polls]
        self.assertEqual(dosrun.lines(files["ANSWERS.TXT"]), [
            "7F6A 0000 0000 0000",        # presence: bytes swapped
            "6A91 0000 0000 0000",        # 91h: AX unchanged
            "0008 0301 0000 0000",        # zero request accepted
            head[0], head[1], head[2], head[2],   # the last line repeats
            puck[0], puck[1], puck[2], puck[2],   # its own cursor
            "0055 1234 0000 0000",        # other codes: AH = 0
        ])
        log = dosrun.call_log(files["LOG.TXT"])
        self.assertEqual([entry[:2] for entry in log],
                         [(int(c.split()[0], 16), int(c.split()[1], 16) if " " in c else 0) for c in calls])
        self.assertIn("%d calls logged, 0 not logged" % len(calls), output(files, "LOGMSG.TXT"))
        # /CLEAR empties the log and rewinds the cursors.
        self.assertEqual(dosrun.lines(files["AGAIN.TXT"]), [head[0]])
        self.assertEqual(len(dosrun.call_log(files["LOG2.TXT"])), 1)
        self.assertEqual(output(files, "U.TXT"), "TRACKSIM removed.\n")
        self.assertNotEqual(dosrun.lines(files["GONE.TXT"])[0][:4], "7F6A")
        # Without a trace all readings are 0; /CHANGE91 changes AX; a log
        # of two calls counts the rest.
        changed = dosrun.lines(files["CHANGED.TXT"])
        self.assertNotEqual(changed[0][:4], "6A91")
        self.assertEqual(changed[1:], ["0000 0000 0000 0000", "0000 0000 0000 0000"])
        self.assertEqual(len(dosrun.call_log(files["LOG3.TXT"])), 2)
        self.assertIn("2 calls logged, 1 not logged", output(files, "LOGMSG3.TXT"))

    def test_tracksim_refuses_a_bad_trace(self):
        batch = dosrun.status_lines("TRACKSIM /TRACE:BAD.TXT > TSR.TXT")
        batch += dosrun.status_lines("TRACKSIM /TRACE:NONE.TXT > TSR2.TXT")
        batch += ["TRACKSIM /CALL 6A7F > CALL.TXT"]
        files = run(batch, {"BAD.TXT": b"1 2 3 4 5 6\r\n1 2 3 4 5\r\n"})
        self.assertEqual(dosrun.statuses(files), [2, 2])
        self.assertIn("line 2", output(files, "TSR.TXT"))
        self.assertNotEqual(dosrun.lines(files["CALL.TXT"])[0][:4], "7F6A")

    def test_tracksim_reads_traces_as_zavitune_does(self):
        # (trace, exit status, text of TRACKSIM's line). A Ctrl-Z ends the
        # trace; bad text is quoted with its control characters shown and
        # cut; values are checked against their ranges.
        cases = [
            (b"# ZAVIREC trace\r\n1 2 3 4 5 6\r\n7 8 9 10 11 1\r\n\x1a\x00 junk\r\n1 2\r\n", 0,
             "ID 6a, 2 polls"),
            (b"1 2 3 4 5 6\r\n7 8 9 10 11 1\x1a", 0, "ID 6a, 2 polls"),
            (b"1 2 3 4 5 6\r\n1 2 \x1b[2J 4 5 6\r\n", 2, "T2.TRC line 2: '^[[2J' is not a number"),
            (b"0 40000 0 0 0 0\r\n", 2, "T3.TRC line 1: head pitch 40000 is out of range -32768..32767"),
            (b"1 " + b"9" * 10000 + b" 3 4 5 6\r\n", 2,
             "T4.TRC line 1: head pitch 999999999999999999999999... is out of range"),
        ]
        batch, files = [], {}
        for i, (trace, status, _) in enumerate(cases):
            files["T%d.TRC" % i] = trace
            batch += dosrun.status_lines("TRACKSIM /ID:6A /TRACE:T%d.TRC > TSR%d.TXT" % (i, i))
            if status == 0:
                batch += ["TRACKSIM /CALL 6A70 0301 >> CALLS%d.TXT" % i] * 3
                batch += ["TRACKSIM /U > NUL"]
        out = run(batch, files)
        self.assertEqual(dosrun.statuses(out), [status for _, status, _ in cases])
        for i, (_, status, message) in enumerate(cases):
            self.assertIn(message, output(out, "TSR%d.TXT" % i))
            self.assertEqual(len(output(out, "TSR%d.TXT" % i).splitlines()), 1)
            if status == 0:
                # The last poll before the Ctrl-Z repeats: nothing after it was read.
                self.assertEqual(dosrun.lines(out["CALLS%d.TXT" % i]),
                                 ["0000 0001 0002 0003", "0000 0007 0008 0009", "0000 0007 0008 0009"])

    def test_gamesim_served_by_the_bridge(self):
        # The whole chain: key, driver with a trace, bridge, game stand-in.
        # Only the exchange is checked here, not the translated values.
        bridge = BRIDGES[0]
        polls = [(0, 0, 0, 0, 0, 0), (100, 200, 300, 400, 500, 1), (-100, -200, -300, -400, -500, 2)]
        batch = ["KEYFEED SPACE", "TRACKSIM /ID:60 /TRACE:TRACE.TXT > TSR.TXT"]
        batch += dosrun.status_lines(dosrun.captured("%s -launch GAMESIM.COM /N:6 /EXIT:7 x" % bridge[0]))
        batch += ["TRACKSIM /LOG LOG.TXT > LOGMSG.TXT"]
        files = run(batch, {"TRACE.TXT": dosrun.trace(polls)}, bridge=bridge)
        self.assertEqual(output(files, "OUT.TXT"), FACING)
        self.assertEqual(output(files, "ERR.TXT"), "")
        report = dosrun.fields(files["GAME.TXT"])
        self.assertEqual(report["arg"][0], "-control")
        self.assertEqual(report["arg"][2:], ["/N:6", "/EXIT:7", "x"])
        self.assertEqual(report["address"], report["arg"][1])
        self.assertEqual(int(report["intnum"]), 0x60)
        self.assertGreater(int(report["free"]), 0)
        block = files["GAME.BLK"]
        self.assertEqual(block[:2], b"\xad\xde")
        self.assertEqual(len(block), 116)
        csv = dosrun.lines(files["GAME.CSV"])
        self.assertEqual(csv[0], "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate")
        self.assertEqual([line.split(",")[0] for line in csv[1:]], [str(i) for i in range(1, 7)])
        registers = dosrun.lines(files["GAME.REG"])
        self.assertEqual(registers[-1], "ok", registers)
        self.assertIn("INTS 18", registers)
        # The driver was read on every input request: head, then puck.
        reads = [entry[:2] for entry in dosrun.call_log(files["LOG.TXT"]) if entry[0] == 0x6070]
        self.assertEqual(reads, [(0x6070, 0x0301), (0x6070, 0x0401)] * 6)

    def test_gamesim_spreads_requests_over_ticks(self):
        bridge = BRIDGES[0]
        batch = ["KEYFEED SPACE", "TRACKSIM /ID:60 > TSR.TXT",
                 dosrun.captured("%s -launch GAMESIM.COM /N:4 /T:3" % bridge[0]),
                 "KEYFEED SPACE", dosrun.captured("%s -launch GAMESIM.COM /N:4 /OUT:FAST" % bridge[0])]
        files = run(batch, bridge=bridge)
        # Three waits of at least three ticks each between four requests.
        report = dosrun.fields(files["GAME.TXT"])
        self.assertGreaterEqual(int(report["span"]), 9)
        self.assertEqual(len(dosrun.lines(files["GAME.CSV"])), 5)
        self.assertEqual(dosrun.lines(files["GAME.REG"])[-1], "ok")
        self.assertNotIn("span", dosrun.fields(files["FAST.TXT"]))


if __name__ == "__main__":
    unittest.main()
