"""Ctrl-C, Ctrl-Break and critical errors on a genuine DOS kernel: FreeDOS
in qemu, whose kernel raises INT 23h and INT 24h where DOSBox never does.

One table: where the break or the error comes, and what must follow. Keys
a person presses go in through qemu's monitor once the prompt is on COM1
(the program's standard output is sent there); a key typed ahead goes in
with KEYFEED, which starts the program itself (/RUN), so that FreeCOM's
batch does not take the Ctrl-C for itself. After every case the free
memory and the vectors PROBE shows (the IRQs, 23h, 24h, 33h, 60h-66h) are
what they were before, and the exit status and the messages are the
documented ones. DOSBox cannot show these: it never calls INT 23h and
answers INT 24h itself (a Ctrl-C typed ahead is an ordinary key there,
test_serve.py)."""
import os
import time
import unittest

import dosrun
import dosrunq
from test_serve import FACING, probes

BIN = dosrun.dos_dir()
TOOLS = ("ZAVIFENN.COM", "TRACKSIM.COM", "GAMESIM.COM", "PROBE.COM", "KEYFEED.COM",
         "ZAVISER.COM", "ZAVIREC.COM")
# A game that runs for about 5 s, long enough to be broken into.
GAME = b"application = gamesim.com\r\nargs = /N:100 /T:1\r\n"
DEBUG = b"debug on\r\n"
DEBUG_LINES = ("Debugging lines are ON.\n" "Application has been set to gamesim.com\n"
               "Application args have been set to /N:100 /T:1\n")
LAUNCH = "\nPress ESC to abort, or any other key to continue..."
END = "==end=="


def bridge_run(line, ini=GAME):
    """The batch around a bridge's run: the stand-in driver, the probes."""
    return (["TRACKSIM /ID:60 > NUL", "PROBE BEFORE.TXT"] + dosrun.status_lines(line) +
            ["PROBE AFTER.TXT"]), {"ZAVIFENN.INI": ini}


def scenario(batch, keys=(), files=None, drive_b=None, serial=None):
    """Runs batch on FreeDOS; keys: (text on COM1, or seconds to wait;
    then the key qemu types). Returns (C:'s files, COM1's text)."""
    names = dict(dosrun.programs(*TOOLS), **(files or {}))
    with dosrunq.Machine(names, list(batch) + ["ECHO %s> COM1" % END], timeout=60,
                         monitor=bool(keys), drive_b=drive_b, serial=serial) as machine:
        at = 0
        for wait, key in keys:
            if isinstance(wait, str):
                at = machine.wait_for_com1(wait, at)
                if at is None:
                    raise dosrun.DosRunError("%r never came on COM1: %r" % (wait, machine.com1_text()))
            else:
                time.sleep(wait)
            machine.sendkey(key)
        out = machine.wait(dosrun.DosRunError)
        com1 = dosrun.text(machine.com1_text().encode("latin-1"))
    # FreeCOM starts the line of the ECHO after a program on a line of its own.
    return out, com1[:com1.rindex("\n" + END)] if "\n" + END in com1 else com1


@unittest.skipUnless(dosrun.BACKEND == "freedos" and dosrun.have_dosbox(),
                     "FreeDOS in qemu only: DOSBox never raises INT 23h")
class BreakTest(unittest.TestCase):
    def given_back(self, out, before="BEFORE.TXT", after="AFTER.TXT"):
        self.assertEqual(probes(out, after), probes(out, before),
                         "free memory and vectors as before")

    def test_breaks_and_critical_errors(self):
        game_ran = lambda out: "GAME.REG" in out                     # noqa: E731
        game_broken = lambda out: "GAME.TXT" in out and "GAME.REG" not in out  # noqa: E731
        # (case, batch and INI file, keys, drive B:, status, COM1 or OUT.TXT, the game's end)
        cases = [
            ("Ctrl-Break at the facing prompt", bridge_run("ZAVIFENN > COM1"),
             [("Press any key", "ctrl-pause")], None, [0], FACING, game_ran),
            ("Ctrl-C at the facing prompt", bridge_run("ZAVIFENN > COM1"),
             [("Press any key", "ctrl-c")], None, [0], FACING, game_ran),
            ("Ctrl-Break at the debug prompt", bridge_run("ZAVIFENN > COM1", DEBUG + GAME),
             [("Press any key", "x"), ("continue...", "ctrl-pause")], None, [0],
             DEBUG_LINES + FACING + "gamesim.com -control %s /N:100 /T:1\n" + LAUNCH, game_ran),
            ("Ctrl-C at the debug prompt", bridge_run("ZAVIFENN > COM1", DEBUG + GAME),
             [("Press any key", "x"), ("continue...", "ctrl-c")], None, [0],
             DEBUG_LINES + FACING + "gamesim.com -control %s /N:100 /T:1\n" + LAUNCH, game_ran),
            ("Ctrl-C typed ahead, debug on",
             bridge_run("KEYFEED X CTRLC /RUN ZAVIFENN.COM > COM1", DEBUG + GAME), [], None, [0],
             DEBUG_LINES + FACING + "gamesim.com -control %s /N:100 /T:1\n" + LAUNCH, game_ran),
            ("Ctrl-Break while the game runs", bridge_run("ZAVIFENN > COM1"),
             [("Press any key", "x"), (1.5, "ctrl-pause")], None, [0], FACING, game_broken),
            ("Ctrl-C while the game runs", bridge_run("ZAVIFENN > COM1"),
             [("Press any key", "x"), (1.5, "ctrl-c")], None, [0], FACING, game_broken),
            ("the INI file on a drive that is not ready",
             bridge_run("KEYFEED X /RUN ZAVIFENN.COM B:\\Z.INI > COM1"), [], "empty", [0],
             "Couldn't open B:\\Z.INI -- using programmed defaults.\n" + FACING, None),
        ]
        for name, (batch, files), keys, drive_b, status, said, game in cases:
            with self.subTest(case=name):
                out, com1 = scenario(batch, keys, files, drive_b)
                self.assertEqual(dosrun.statuses(out), status)
                if "%s" in said:
                    said = said % dosrun.fields(out.get("GAME.TXT", b"")).get("address")
                self.assertEqual(com1, said)
                if game:
                    self.assertTrue(game(out), sorted(out))
                self.given_back(out)

    def test_driver_install_and_removal(self):
        # BREAK OFF: the kernel looks for Ctrl-C on console output only (and
        # KEYFEED's own start of the program does not find it), so a Ctrl-C
        # typed ahead is found while ZAVISER says it is installed, after it
        # has hooked its IRQ and before it is resident; in a removal, while
        # it says it is removed.
        batch = ["PROBE BEFORE.TXT", "BREAK OFF"]
        batch += dosrun.status_lines("KEYFEED CTRLC /RUN ZAVISER.COM")
        batch += ["PROBE LOADED.TXT"]
        batch += dosrun.status_lines("KEYFEED CTRLC /RUN ZAVISER.COM /U")
        batch += ["BREAK ON", "PROBE AFTER.TXT"]
        out, _ = scenario(batch, serial={"serial2": "null"})
        self.assertEqual(dosrun.statuses(out), [0, 0])
        loaded = probes(out, "LOADED.TXT")[0][1]
        self.assertNotEqual(loaded[0x0B], probes(out, "BEFORE.TXT")[0][1][0x0B], "IRQ 3 hooked")
        self.given_back(out)

    def test_recorder_on_a_disk_it_cannot_write(self):
        for drive_b in ("empty", "protected"):
            with self.subTest(drive=drive_b):
                batch = ["TRACKSIM /ID:60 > NUL", "PROBE BEFORE.TXT"]
                batch += dosrun.status_lines("ZAVIREC B:\\T.TRC /N:5 > OUT.TXT")
                batch += ["PROBE AFTER.TXT"]
                out, _ = scenario(batch, drive_b=drive_b)
                self.assertEqual(dosrun.statuses(out), [3])
                self.assertEqual(dosrun.text(out["OUT.TXT"]),
                                 "ZAVIREC: cannot create B:\\T.TRC: nothing recorded.\n")
                self.given_back(out)


if __name__ == "__main__":
    unittest.main()
