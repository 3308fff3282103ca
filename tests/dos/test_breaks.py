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
import struct
import time
import unittest

import dosrun
import dosrunq
from test_serve import FACING, probes

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It needs a kernel that raises INT 23h, which DOSBox never does.
DOSES = ("freedos",)

TOOLS = ("ZAVIFENN.COM", "TRACKSIM.COM", "GAMESIM.COM", "PROBE.COM", "KEYFEED.COM",
         "ZAVISER.COM", "ZAVIREC.COM")
# A game of about 5 s, long enough to be broken into, and one of about
# 0.3 s for the cases where the game runs to its end.
LONG_GAME = "/N:100 /T:1"
SHORT_GAME = "/N:6 /T:1"
DEBUG = b"debug on\r\n"
LAUNCH = "\nPress ESC to abort, or any other key to continue..."
END = "==end=="
# What FreeCOM asks once a program has been ended by a break or a disk
# error: the run stands still there, so a case that comes to one has
# failed.
PROMPTS = ("Terminate batch file", "(A)bort, (I)gnore, (R)etry, (F)ail?")
# The vector warning, which comes when 60h-66h are all taken (PROBE /SET:
# taken here by the BIOS reset entry, a far jump; two lines, a command
# tail holding 127 characters at most).
TAKE_VECTORS = ["PROBE SET.TXT" + "".join(" /SET:%02x=F000:FFF0" % v for v in vectors)
                for vectors in (range(0x60, 0x64), range(0x64, 0x67))]
WARNING = ("Warning: no free interrupt vectors were found between 0x60 and 0x65.\n"
           "You can specify a vector in the INI file with the vector = ?? command.\n"
           "Press a key to continue.\n")
DEFAULT_VECTOR = "Using default vector 0x66\n"


class Waited:
    """A key typed seconds after the one before, while the prompt that
    ends the text on COM1 must still be waiting for it."""

    def __init__(self, seconds, prompt, key="x"):
        self.seconds, self.prompt, self.key = seconds, prompt, key


def game_ini(args):
    return b"application = gamesim.com\r\nargs = %s\r\n" % args.encode("ascii")


def debug_lines(args):
    return ("Debugging lines are ON.\n" "Application has been set to gamesim.com\n"
            "Application args have been set to %s\n" % args)


def launch_prompt(args):
    """What the debug launch prompt says (%s: the control block's address)."""
    return "gamesim.com -control %%s %s\n%s" % (args, LAUNCH)


def bridge_run(line, ini=game_ini(SHORT_GAME)):
    """The batch around a bridge's run: the stand-in driver, the probes."""
    return (["TRACKSIM /ID:60 > NUL", "PROBE BEFORE.TXT"] + dosrun.status_lines(line) +
            ["PROBE AFTER.TXT"]), {"ZAVIFENN.INI": ini}


def type_ahead(machine, code):
    """Puts a key code into the BIOS keyboard buffer of the stopped
    machine, as the keyboard interrupt does for a key typed (the keys qemu
    types while the machine is stopped are lost)."""
    head, tail = struct.unpack("<HH", machine.memory(0x41A, 4))
    following = tail + 2 if tail + 2 < 0x3E else 0x1E
    if following == head:
        raise dosrun.DosRunError("the keyboard buffer is full")
    machine.write_memory(0x400 + tail, struct.pack("<H", code))
    machine.write_memory(0x41C, struct.pack("<H", following))


def break_in_the_removal(machine):
    """A Ctrl-C typed while ZAVISER /U puts its vectors back: INT 33h is
    back (INT 21h AH=25h, AL=33h), the IRQ's vector is going back, the
    memory is still to be given back. The kernel finds it before the
    removal ends; keys typed from the debugger's stop are lost, so the
    key goes into the keyboard buffer as the keyboard interrupt puts it."""
    offset, segment = struct.unpack("<HH", machine.memory(0x21 * 4, 4))
    machine.break_at(segment * 16 + offset)
    machine.sendkey("x")                 # the batch's PAUSE lets ZAVISER /U start
    calls = []
    while calls[-2:-1] != [0x2533]:
        if not machine.wait_for_stop():
            raise dosrun.DosRunError("ZAVISER /U never put INT 33h back: %r" % machine.com1_text())
        calls.append(machine.registers()["eax"] & 0xFFFF)
        if calls[-2:-1] != [0x2533]:
            machine.go_on()
    if calls[-1] >> 8 != 0x25:
        raise dosrun.DosRunError("after INT 33h, ZAVISER /U called %04xh" % calls[-1])
    type_ahead(machine, 0x2E03)          # Ctrl-C
    machine.clear_break()
    machine.go_on()


def finish(machine):
    """Waits for the batch to power the machine off, as Machine.wait does,
    failing at once where FreeCOM asks one of its PROMPTS."""
    deadline = time.monotonic() + machine.timeout
    while machine.running() and time.monotonic() < deadline:
        try:
            screen = machine.screen()
        except OSError:
            break                        # qemu ended, its monitor with it
        if any(prompt in line for line in screen for prompt in PROMPTS):
            raise dosrun.DosRunError("FreeCOM asks:\n" + "\n".join(line for line in screen if line))
        time.sleep(0.2)
    return machine.wait(dosrun.DosRunError)


def scenario(batch, keys=(), files=None, drive_b=None, serial=None):
    """Runs batch on FreeDOS; keys: (text on COM1, or seconds to wait;
    then the key qemu types, or what to do with the machine). Returns
    (C:'s files, COM1's text)."""
    names = dict(dosrun.programs(*TOOLS), **(files or {}))
    with dosrunq.Machine(names, list(batch) + ["ECHO %s> COM1" % END], timeout=60,
                         drive_b=drive_b, serial=serial) as machine:
        at = 0
        for wait, key in keys:
            if isinstance(wait, Waited):
                time.sleep(wait.seconds)
                said = dosrun.text(machine.com1_text().encode("latin-1"))
                if not said.endswith(wait.prompt):
                    raise dosrun.DosRunError("%r passed without a key: %r" % (wait.prompt, said))
            elif isinstance(wait, str):
                at = machine.wait_for_com1(wait, at, timeout=machine.timeout)
                if at is None:
                    raise dosrun.DosRunError("%r never came on COM1: %r" % (wait, machine.com1_text()))
            else:
                time.sleep(wait)
            if callable(key):
                key(machine)
            else:
                machine.sendkey(key)
        out = finish(machine)
        com1 = dosrun.text(machine.com1_text().encode("latin-1"))
    # FreeCOM starts the line of the ECHO after a program on a line of its own.
    return out, com1[:com1.rindex("\n" + END)] if "\n" + END in com1 else com1


@dosrun.only_on(DOSES, "DOSBox never raises INT 23h")
@unittest.skipUnless(dosrun.have_dosbox(), "qemu not installed")
class BreakTest(unittest.TestCase):
    def given_back(self, out, before="BEFORE.TXT", after="AFTER.TXT"):
        self.assertEqual(probes(out, after), probes(out, before),
                         "free memory and vectors as before")

    def test_breaks_and_critical_errors(self):
        game_ran = lambda out: "GAME.REG" in out                     # noqa: E731
        game_broken = lambda out: "GAME.TXT" in out and "GAME.REG" not in out  # noqa: E731
        # (case, batch and INI file, keys, drive B:, status, COM1 or OUT.TXT, the game's end)
        debug = DEBUG + game_ini(SHORT_GAME)
        debug_said = debug_lines(SHORT_GAME) + FACING + launch_prompt(SHORT_GAME)
        broken = bridge_run("ZAVIFENN > COM1", game_ini(LONG_GAME))
        cases = [
            ("Ctrl-Break at the facing prompt", bridge_run("ZAVIFENN > COM1"),
             [("Press any key", "ctrl-pause")], None, [0], FACING, game_ran),
            ("Ctrl-C at the facing prompt", bridge_run("ZAVIFENN > COM1"),
             [("Press any key", "ctrl-c")], None, [0], FACING, game_ran),
            ("Ctrl-Break at the debug prompt", bridge_run("ZAVIFENN > COM1", debug),
             [("Press any key", "x"), ("continue...", "ctrl-pause")], None, [0], debug_said,
             game_ran),
            ("Ctrl-C at the debug prompt", bridge_run("ZAVIFENN > COM1", debug),
             [("Press any key", "x"), ("continue...", "ctrl-c")], None, [0], debug_said, game_ran),
            ("Ctrl-C typed ahead, debug on",
             bridge_run("KEYFEED X CTRLC /RUN ZAVIFENN.COM > COM1", debug), [], None, [0],
             debug_said, game_ran),
            ("Ctrl-Break while the game runs", broken,
             [("Press any key", "x"), (1.5, "ctrl-pause")], None, [0], FACING, game_broken),
            ("Ctrl-C while the game runs", broken,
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

    def test_one_break_is_one_key(self):
        # A Ctrl-Break comes as a key code and as the kernel's INT 23h, the
        # latter at the next line printed: both are one key, which answers
        # the prompt it was typed at and no other. The next prompt still
        # waits 4 s later, and takes the key typed then.
        pause = b"pause Ready.\r\n" + game_ini(SHORT_GAME)
        debug = DEBUG + game_ini(SHORT_GAME)
        debug_said = debug_lines(SHORT_GAME) + FACING
        warned = bridge_run("ZAVIFENN > COM1", debug)
        warned = (TAKE_VECTORS + warned[0], warned[1])
        later = bridge_run("ZAVIFENN > COM1", debug)
        later = (later[0] + dosrun.status_lines("ZAVIFENN PLAIN.INI > COM1"),
                 dict(later[1], **{"PLAIN.INI": game_ini(SHORT_GAME)}))
        # (case, batch and INI file, keys, statuses, COM1)
        cases = [
            ("at the INI's pause, then the facing prompt", bridge_run("ZAVIFENN > COM1", pause),
             [("Ready.", "ctrl-pause"), (Waited(4, FACING), "x")], [0], "Ready.\n" + FACING),
            ("at the facing prompt, then the debug prompt", bridge_run("ZAVIFENN > COM1", debug),
             [("Press any key", "ctrl-pause"), (Waited(4, LAUNCH), "x")], [0],
             debug_said + launch_prompt(SHORT_GAME)),
            ("at the facing prompt, then the vector warning", warned,
             [("Press any key", "ctrl-pause"), (Waited(4, WARNING), "x"), ("continue...", "x")],
             [0], debug_said + WARNING + DEFAULT_VECTOR + launch_prompt(SHORT_GAME)),
            ("at the vector warning, then the debug prompt", warned,
             [("Press any key", "x"), ("Press a key", "ctrl-pause"), (Waited(4, LAUNCH), "x")],
             [0], debug_said + WARNING + DEFAULT_VECTOR + launch_prompt(SHORT_GAME)),
            ("at the debug prompt, then the next run's facing prompt", later,
             [("Press any key", "x"), ("continue...", "ctrl-pause"), (Waited(4, FACING), "x")],
             [0, 0], debug_said + launch_prompt(SHORT_GAME) + "\n" + FACING),
        ]
        for name, (batch, files), keys, status, said in cases:
            with self.subTest(case=name):
                out, com1 = scenario(batch, keys, files)
                self.assertEqual(dosrun.statuses(out), status)
                self.assertEqual(com1, said % dosrun.fields(out.get("GAME.TXT", b"")).get("address")
                                 if "%s" in said else said)
                self.assertIn("GAME.REG", out)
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

    def test_break_ends_a_wait_for_poses(self):
        # ZAVISER /WAIT with no frames coming: a Ctrl-Break or Ctrl-C ends
        # it at once with its own status, which a batch's IF ERRORLEVEL 4
        # takes for a failure, and its own line.
        for key in ("ctrl-pause", "ctrl-c"):
            with self.subTest(key=key):
                batch = ["ZAVISER > NUL", "PROBE BEFORE.TXT"]
                batch += dosrun.status_lines("ZAVISER /WAIT:20 > COM1")
                batch += ["PROBE AFTER.TXT", "ZAVISER /U > NUL"]
                out, com1 = scenario(batch, [("waiting for poses on COM2...", key)],
                                     serial={"serial2": "null"})
                self.assertEqual(dosrun.statuses(out), [12])
                # (COM1's text ends before the newline of its last line.)
                self.assertEqual(com1, "ZAVISER: waiting for poses on COM2... stopped by Ctrl-Break.")
                self.given_back(out)

    def test_break_in_the_middle_of_a_removal(self):
        # The removal runs to its end: the driver is gone, its vectors and
        # its memory given back, and it says so.
        batch = ["PROBE BEFORE.TXT", "ZAVISER > NUL", "ECHO removing> COM1", "PAUSE > NUL"]
        batch += dosrun.status_lines("ZAVISER /U > U.TXT")
        batch += ["PROBE AFTER.TXT"]
        out, _ = scenario(batch, [("removing", break_in_the_removal)],
                          serial={"serial2": "null"})
        self.assertEqual(dosrun.statuses(out), [0])
        self.assertEqual(dosrun.text(out["U.TXT"]), "ZAVISER removed.\n")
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
