"""Bad settings, keys and files in the emulator: the bridge refuses what it
cannot run safely, with one line and status 2, and gives everything back."""
import struct
import unittest

import dosrun
from test_serve import FACING, probes, run_bridge, status

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
DOSES = ("dosbox", "staging", "dosboxx", "freedos")

GAME = b"application = gamesim.com\r\nargs = /N:1\r\n"
LONG_ARGS = b"args = 0123456789012345678901234567890123456789-tooLONGtooLONG\r\n"


class FaultTest(unittest.TestCase):
    def check_given_back(self, out):
        before, after = probes(out, "BEFORE.TXT"), probes(out, "AFTER.TXT")
        self.assertEqual(len(after), 1)
        self.assertEqual(after, before, "vectors 60h..66h and memory as before")

    def test_refused_settings(self):
        # (program, INI text, the one line printed); nothing is prompted.
        cases = [
            ("ZAVIFENN.COM", b"int = 33\r\n",
             "Vector 33 (0x21) is used by the machine; use 96-102, 104-111 or 120-255.\n"),
            ("HASKZAVI.COM", b"int = 51\r\n",
             "Vector 51 (0x33) is used by the machine; use 96-102, 104-111 or 120-255.\n"),
            ("ZAVIFENN.COM", b"int = 28\r\n",
             "Vector 28 (0x1c) is used by the machine; use 96-102, 104-111 or 120-255.\n"),
            ("ZAVIFENN.COM", b"int = 0x61\r\n",
             "Vector 0 (0x00) is used by the machine; use 96-102, 104-111 or 120-255.\n"),
            ("ZAVIFENN.COM", b"int = 103\r\n",
             "Vector 103 (0x67) is used by the machine; use 96-102, 104-111 or 120-255.\n"),
            ("HASKZAVI.COM", b"int = 289\r\n",
             "Vector 289 (0x21) is used by the machine; use 96-102, 104-111 or 120-255.\n"),
            ("ZAVIFENN.COM", b"application\r\n",
             "application needs the program to start, as in: application = fenn.exe\n"),
            ("HASKZAVI.COM", b"application =  \r\n",
             "application needs the program to start, as in: application = hask.exe\n"),
            ("ZAVIFENN.COM", b"application = abcdefghijklmnopqrstu.exe\r\n",
             "Application name cut to 19 characters: abcdefghijklmnopqrs\n"),
            ("ZAVIFENN.COM", LONG_ARGS, "Application args cut to 49 characters: "
             "0123456789012345678901234567890123456789-tooLONGt\n"),
        ]
        for program, ini, line in cases:
            with self.subTest(program=program, ini=ini):
                out = run_bridge(program, program[:-4] + ".INI", GAME + ini, "X")
                self.assertEqual(status(out), [2])
                self.assertEqual(dosrun.text(out["OUT.TXT"]), line)
                self.assertNotIn("GAME.TXT", out)
                self.check_given_back(out)

    def test_usable_configured_vector(self):
        out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", GAME + b"int = 120\r\n", "X")
        self.assertEqual(status(out), [0])
        self.assertEqual(dosrun.text(out["OUT.TXT"]), FACING)
        self.assertEqual(out["GAME.BLK"][2:4], b"\x78\x00")
        self.assertIn("GAME.CSV", out)
        self.check_given_back(out)

    def test_comspec_that_cannot_serve(self):
        cases = [
            ("C:\\" + "C" * 73 + ".COM", "COMSPEC is longer than 79 characters; the game is not started.\n"),
            ("C:\\NOSUCH.COM", "Cannot start COMSPEC=C:\\NOSUCH.COM; the game is not started.\n"),
            ("NUL", "Cannot start COMSPEC=NUL; the game is not started.\n"),
        ]
        for comspec, line in cases:
            with self.subTest(comspec=comspec):
                out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", GAME, "X",
                                 before=["SET COMSPEC=" + comspec])
                self.assertEqual(status(out), [2])
                self.assertEqual(dosrun.text(out["OUT.TXT"]), FACING + line)
                self.assertNotIn("GAME.TXT", out)
                self.check_given_back(out)

    def test_interpreter_that_dos_cannot_load(self):
        # The file opens, so the start-up check lets it pass, but its header
        # asks for more memory than DOS has: the EXEC fails once the
        # start-up half has been given back, and the launch still says so.
        # A DOS that loads it anyway (with what memory there is) runs it as
        # the interpreter, which ends at once: no game, nothing to say.
        code = b"\xb8\x00\x4c\xcd\x21"          # mov ax, 4C00h; int 21h
        size = 32 + len(code)
        header = struct.pack("<2s13H", b"MZ", size % 512, (size + 511) // 512, 0, 2,
                             0xFFFF, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C, 0)
        exe = header.ljust(32, b"\0") + code
        out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", GAME, "X",
                         before=["SET COMSPEC=C:\\HUGE.EXE"], extra_files={"HUGE.EXE": exe})
        if dosrun.THIS_DOS["loads_ffff_exe"]:
            self.assertEqual((status(out), dosrun.text(out["OUT.TXT"])), ([0], FACING))
        else:
            self.assertEqual(status(out), [2])
            self.assertEqual(dosrun.text(out["OUT.TXT"]),
                             FACING + "Cannot start COMSPEC=C:\\HUGE.EXE; the game is not started.\n")
        self.assertNotIn("GAME.TXT", out)
        self.check_given_back(out)

    def test_alpha_is_a_key_of_its_own(self):
        # E0h with no scan code is the character alpha; E0h and 48h are the
        # grey cursor-up key. Debug on: the facing prompt, then the launch prompt.
        prompt = "\nPress ESC to abort, or any other key to continue..."
        for keys, ran in (("=00E0 ESC Y", False), ("=00E0 =0048 ESC Y", False),
                          ("=00E0 X", True)):
            with self.subTest(keys=keys):
                out = run_bridge("HASKZAVI.COM", "HASKZAVI.INI", b"debug on\r\n" + GAME, keys)
                self.assertEqual(status(out), [0])
                text = dosrun.text(out["OUT.TXT"])
                self.assertTrue(text.endswith(prompt + ("" if ran else "\n\n")), text)
                self.assertEqual("GAME.CSV" in out, ran)
                self.check_given_back(out)

    def test_device_as_ini_file(self):
        for device in ("NUL", "CON"):
            with self.subTest(device=device):
                out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", GAME, "X", args=device)
                self.assertEqual(status(out), [0])
                text = dosrun.text(out["OUT.TXT"])
                self.assertTrue(text.startswith(
                    "Couldn't open %s -- using programmed defaults.\n%s" % (device, FACING)), text)
                self.check_given_back(out)

    def test_error_lines_show_control_characters(self):
        ini = (b"\x1b[2J\x01x = 1\r\n" + b"w" * 41 + b"\r\nbutton1 = \x1b[31mred\x7f\r\n"
               b"echo \x1b[1m\x07raw\r\n" + GAME)
        out = run_bridge("ZAVIFENN.COM", "ZAVIFENN.INI", ini, "X")
        self.assertEqual(status(out), [0])
        self.assertEqual(dosrun.text(out["ERR.TXT"]),
                         "Unknown command: ^[[2J^Ax\nUnknown command: " + "w" * 37 + "...\n")
        self.assertEqual(dosrun.text(out["OUT.TXT"]),
                         "^[[31mred^? is not a valid button function\n\x1b[1m\x07raw\n" + FACING)
        self.check_given_back(out)


if __name__ == "__main__":
    unittest.main()
