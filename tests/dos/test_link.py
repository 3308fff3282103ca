"""End to end through the real serial line: a scripted head motion in
opentrack's UDP format goes through zavilink and DOSBox's nullmodem line to
ZAVISER, and ZAVIFENN and HASKZAVI hand it to the stand-in game. A tap on
the line notes every frame sent and the frames the driver reports as
served (ZAVISER /ECHO), which gives the readings the driver handed out;
the replay tool, run on those readings, must give exactly the rows the
game received. A second run kills zavilink while the game runs and starts
it again. Without DOSBox: zavilink's refusals, its end on SIGTERM, and a
serial port that is not there (test_serial.py has the real port).

Run by CTest with ZAVI_DOS_DIR, ZAVI_TUNE and ZAVI_LINK set, or by hand
from the build folder's defaults. The Windows build runs the first test
with its zavilink.exe under Wine (ZAVI_LINK_EMULATOR, see posefeed).
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402
import posefeed  # noqa: E402
import profiles  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs on DOSBox's serial line (Staging's real port is "direct").
DOSES = ("dosbox", "staging")

ROOT = os.path.abspath(os.path.join(dosrun.HERE, "..", ".."))
BUILD = os.path.abspath(os.path.join(dosrun.dos_dir(), ".."))
TUNE = os.environ.get("ZAVI_TUNE") or os.path.join(BUILD, "tools", "zavitune", "zavitune")
LINK = posefeed.zavilink_command(BUILD)
TIMEOUT = 90
REQUESTS, TICKS = 30, 2     # per game: 30 requests, one every 2 timer ticks (3.2 s)
# The pose the user faces the screen with: away from (0, 0, 0), so that a
# zero request that was not honoured shows (the roll alone is past the
# bridge's roll threshold).
FACING = (30.0, 8.0, -15.0)
PROGRAMS = tuple((row.program, row.name) for row in profiles.rows())


def ini(name):
    with open(os.path.join(ROOT, name.lower()), "rb") as f:
        return f.read()


def replay(profile, ini_name, readings):
    """zavitune's rows for head readings (yaw, pitch, roll), puck at 0."""
    with tempfile.TemporaryDirectory() as work:
        trace = os.path.join(work, "IN.TRC")
        with open(trace, "w") as f:
            f.writelines("%d %d %d 0 0 0\n" % r for r in readings)
        path = os.path.join(work, ini_name)
        with open(path, "wb") as f:
            f.write(ini(ini_name))
        result = subprocess.run([TUNE, "--profile", profile, "--ini", path, trace],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL, check=True)
    return result.stdout


def hand_out(served, before, games, gives):
    """The frame each request of each game was handed, in order, from the
    frames the driver echoed (served), each echoed the first time it is
    handed out: a request that brought no echo was handed the frame before
    it again, the frame before the first request being before. games are
    the numbers of requests; gives(g, frames) tells whether the first rows
    of game g are the rows those frames give. Returns the lists of frames,
    one per game, that hand out every echoed frame in order and give every
    game's rows, or None when there are none. With one echo per request,
    the only candidate is one echoed frame per request."""
    def step(g, handed, k):
        if g == len(games):
            return [] if k == len(served) else None
        if len(handed) == games[g]:
            rest = step(g + 1, [], k)
            return None if rest is None else [handed] + rest
        if len(served) - k > sum(games[g:]) - len(handed):
            return None   # more echoes left than requests to bring them
        last = handed[-1] if handed else (served[k - 1] if k else before)
        options = [(served[k], k + 1)] if k < len(served) else []
        for frame, after in options + [(last, k)]:
            if gives(g, handed + [frame]):
                found = step(g, handed + [frame], after)
                if found is not None:
                    return found
        return None
    return step(0, [], 0)


def wrap(value):
    return (value + 32768) % 65536 - 32768


def rows(csv):
    return [[int(v) for v in line.split(",")] for line in csv.splitlines()[1:]]


class Program(unittest.TestCase):
    """zavilink as a program: refusals end it with one line and status 2;
    SIGTERM ends it in order, like Ctrl-C; DOSBox not there is no error."""

    def run_link(self, *args):
        return subprocess.run(LINK + list(args), capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=30)

    def test_refusals(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("127.0.0.1", 0))
            port = taken.getsockname()[1]
            cases = [(["--rate", "0"], "zavilink: --rate must be a number from 4 to 1000: 0\n"),
                     (["--nonsense"], "zavilink: unknown option --nonsense (see --help)\n"),
                     (["--serial", "COM1", "--baud", "300"],
                      "zavilink: --baud must be 115200, 57600, 38400, 19200 or 9600: 300\n"),
                     (["--serial", "COM1", "--dosbox", "127.0.0.1:7333"],
                      "zavilink: --dosbox and --serial exclude each other\n"),
                     (["--listen", "127.0.0.1:%d" % port],
                      "zavilink: UDP port %d is in use (another zavilink, or opentrack listening?)\n"
                      % port)]
            for args, line in cases:
                with self.subTest(args=args):
                    result = self.run_link(*args)
                    # A port in use has a status of its own.
                    self.assertEqual(result.returncode, 3 if "in use" in line else 2)
                    self.assertEqual(result.stdout, "")
                    self.assertTrue(result.stderr.startswith(line), result.stderr)
                    self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_sigterm_ends_it_while_dosbox_is_not_there(self):
        port = dosrun.free_port()
        with posefeed.Zavilink(LINK, port) as link:
            time.sleep(4)   # connection attempts, refused, status lines, the hint
            link.process.terminate()
            out, _ = link.process.communicate(timeout=10)
        self.assertEqual(link.process.returncode, 0)
        self.assertIn("DOSBox waiting", out)
        # Once, on a line of its own above the status line.
        self.assertEqual(out.count("DOSBox not there? Its [serial] needs serial2=nullmodem port:%d "
                                   "transparent:1" % port), 1, out)
        self.assertEqual(posefeed.totals(out)["connections"], 0)

    def test_a_serial_port_not_there_is_named_waited_for_and_its_rate_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            device = os.path.join(folder, "ttyUSB9")
            process = subprocess.Popen(LINK + ["--listen", "127.0.0.1:0", "--serial", device, "--baud", "9600",
                                        "--rate", "100"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                first = process.stdout.readline()
                while first and not first.endswith("Ctrl-C ends\n"):   # in lines that fit the console
                    first += process.stdout.readline()
                time.sleep(1.2)   # a few attempts to open it, and status lines
                process.terminate()
                out, err = process.communicate(timeout=10)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.communicate()
        self.assertEqual(process.returncode, 0)
        self.assertRegex(posefeed.unwrap(first), r"^zavilink: from UDP 127\.0\.0\.1:\d+ to %s at 9600 baud; "
                         r"Ctrl-C ends\n$" % re.escape(device))
        # The rate lowered before the link starts; the port not there said
        # once, however often it was tried.
        self.assertEqual(posefeed.unwrap(err), "zavilink: --rate 100 lowered to 32, the most frames a second at 9600 baud\n"
                         "zavilink: cannot open %s: No such file or directory (trying again every half second)\n"
                         % device)
        self.assertRegex(out, r"serial \S+ 9600 waiting  no pose yet")
        figures = posefeed.totals(out)
        self.assertEqual((figures["line"], figures["connections"], figures["frames"]), (device, 0, 0))


class NullModemLine:
    """DOSBox's nullmodem line, as the guides set it up, zavilink
    connecting to it through a Tap."""
    zaviser = "ZAVISER /ECHO"

    def __init__(self):
        self.port = dosrun.free_port()
        self.serial2 = dosrun.nullmodem(self.port)
        self.notes = None

    def start(self, session, on_echo):
        """Starts noting the frames; returns zavilink's options for the line."""
        self.notes = posefeed.Tap(self.port, session, on_echo)
        self.notes.start()
        return ["--dosbox", "127.0.0.1:%d" % self.notes.port]

    def stop(self):
        if self.notes:
            self.notes.stop()

    @staticmethod
    def check_frames(test, status):
        """What ZAVISER /S says of the frames: DOSBox's nullmodem line
        loses none."""
        test.assertRegex(status, r"Frames: \d+ accepted, 0 rejected, 0 of another version; noise bytes: 0\.")


class ScriptedMotion:
    """The programs and the scripted motion through zavilink and a serial
    line to ZAVISER, for a TestCase: on DOSBox's nullmodem line here, on a
    real port in test_serial.py."""

    def files(self):
        files = dosrun.programs("ZAVISER.COM", *[row.com for row in profiles.rows()], "GAMESIM.COM",
                                "KEYFEED.COM", "LINKCHK.COM")
        files.update({row.ini: ini(row.ininame) for row in profiles.rows()})
        return files

    def check_removed(self, files):
        self.assertEqual(dosrun.text(files.get("U.TXT", b"")), "ZAVISER removed.\n")
        before, after = dosrun.lines(files["VEC.TXT"])
        self.assertEqual(after, before, "vectors, PIC mask, UARTs and memory as before")

    def run_on_line(self, line, batch, pose, on_echo):
        """Runs batch in DOSBox with zavilink sending pose() (degrees) over
        line, on_echo told of each echo; returns DOSBox's files, zavilink's
        exit status and what it said."""
        try:
            with dosrun.start(self.files(), batch, timeout=TIMEOUT, serial2=line.serial2) as session:
                options = line.start(session, on_echo)
                with posefeed.Zavilink(LINK, None, "--quiet", *options) as link:
                    with posefeed.Sender(link.port, pose):
                        files = session.wait()
                    status, said = link.stop()
        finally:
            line.stop()
        return files, status, said

    def scripted_motion(self, line):
        """The scripted motion through zavilink and line (NullModemLine or
        one like it) reaches both programs, and their rows are the replay
        tool's from the frames the driver served. Returns zavilink's
        totals (posefeed.totals)."""
        facing = tuple(posefeed.units(d) for d in FACING)
        # Frames flow before the first game starts: the first reading that
        # shows the facing pose ends the wait. It is the one reading served
        # before the games, so it gives one echo.
        batch = ["LINKCHK STATE VEC.TXT", line.zaviser + " > LOAD.TXT"]
        batch += dosrun.status_lines("LINKCHK WAIT 200 6A70 0301 %s > WAIT.TXT"
                                     % " ".join("%04X" % (v & 0xFFFF) for v in facing))
        for program, _ in PROGRAMS:
            batch += ["KEYFEED ENTER",
                      "%s -launch GAMESIM.COM /N:%d /T:%d /OUT:%s > %s.OUT"
                      % (program, REQUESTS, TICKS, program, program),
                      # Two ticks without a head reading (the puck's never
                      # come as asked): the last echo goes out, and the next
                      # game's first reading comes from a new frame.
                      "LINKCHK WAIT 2 6A70 0401 1 2 3 > PAUSE.TXT"]
        batch += ["ZAVISER /S > S.TXT", "ZAVISER /U > U.TXT", "LINKCHK STATE VEC.TXT"]

        # The motion starts with the first reading served to each program,
        # so each zero request finds the user facing the screen.
        starts = []

        def on_echo(count):
            if count % REQUESTS == 2:
                starts.append(time.monotonic())

        def pose():
            moving = starts and time.monotonic() - starts[-1] or 0.0
            return tuple(f + m for f, m in zip(FACING, posefeed.turn_and_nod(moving)))

        files, status, said = self.run_on_line(line, batch, pose, on_echo)
        tap = line.notes
        self.assertIsNone(tap.error)
        self.assertEqual(status, 0, said)
        figures = posefeed.totals(said)
        self.assertEqual(figures["ignored"], 0)
        self.assertEqual(figures["connections"], 1)

        self.assertIn("echo on", dosrun.said(files["LOAD.TXT"]))
        line.check_frames(self, dosrun.said(files["S.TXT"]))
        self.check_removed(files)
        self.assertEqual(dosrun.statuses(files), [0])
        # The wait's reading gives the first echo; then each request gives
        # one when it was handed a frame not handed out before.
        self.assertEqual(tap.served[0], facing, "the wait ended on a reading facing the screen")
        self.assertLessEqual(len(tap.served), 1 + REQUESTS * len(PROGRAMS), tap.echoes)
        self.assertNotIn(None, tap.served, "every echo stands for a frame sent")
        games = [dosrun.text(files["%s.CSV" % program]) for program, _ in PROGRAMS]

        def readings(frames):
            return [tuple(wrap(v - z) for v, z in zip(frame, facing)) for frame in frames]

        replays = {}

        def gives(g, frames):
            (_, profile), key = PROGRAMS[g], (g, tuple(frames))
            if key not in replays:
                replays[key] = replay(profile, "%s.INI" % PROGRAMS[g][0], readings(frames))
            lines = games[g].splitlines(True)
            return replays[key] == "".join(lines[:1 + len(frames)])

        handed = hand_out(tap.served[1:], tap.served[0], [REQUESTS] * len(PROGRAMS), gives)
        self.assertIsNotNone(handed, "no order of the echoed frames gives the games' rows")
        for i, (program, profile) in enumerate(PROGRAMS):
            with self.subTest(program=program):
                served, game = handed[i], games[i]
                self.assertEqual(served[0], facing, "the first reading was taken facing the screen")
                self.assertEqual(game, replay(profile, "%s.INI" % program, readings(served)))
                self.assertEqual(dosrun.text(files["%s.REG" % program]).split()[-1], "ok")
                # The turn and the nod reached the game ...
                got = rows(game)
                self.assertTrue(any(r[1] for r in got), "no turn in " + game)
                self.assertTrue(any(r[2] for r in got), "no nod in " + game)
                # ... relative to the pose faced at the zero request: without
                # it, the same readings would have given other rows.
                self.assertNotEqual(game, replay(profile, "%s.INI" % program, served))
        return figures


@unittest.skipUnless(dosrun.have_dosbox(), "DOSBox not installed")
class Link(ScriptedMotion, unittest.TestCase):
    def test_scripted_motion_reaches_both_programs_as_the_replay_tool_says(self):
        self.scripted_motion(NullModemLine())

    def test_a_brisk_nod_between_two_polls_reaches_the_game_in_full(self):
        """A 20-degree nod down between two of the game's polls (180 degrees
        a second against a game that polls 9 times a second), opentrack's
        format through zavilink, the nullmodem line and ZAVISER to ZAVIFENN
        and its own INI file: 16 times the change is more than the 16 bits
        of one poll hold, and the game's pitch axis must still move down
        only, summing to the whole nod."""
        line, nod = NullModemLine(), 20.0
        facing = tuple(posefeed.units(d) for d in FACING)
        change = posefeed.units(FACING[1] + nod) - facing[1]
        batch = [line.zaviser + " > LOAD.TXT"]
        batch += dosrun.status_lines("LINKCHK WAIT 200 6A70 0301 %s > WAIT.TXT"
                                     % " ".join("%04X" % (v & 0xFFFF) for v in facing))
        batch += ["KEYFEED ENTER", "ZAVIFENN -launch GAMESIM.COM /N:%d /T:%d > ZAVIFENN.OUT" % (REQUESTS, TICKS),
                  "ZAVISER /U > U.TXT"]
        # The wait's reading is the first echo, the game's first request
        # the second; the head goes down in one step a second after it, so
        # between two polls, and stays there.
        started = []

        def on_echo(count):
            if count == 2:
                started.append(time.monotonic())

        def pose():
            down = started and time.monotonic() - started[0] > 1.0
            return (FACING[0], FACING[1] + (nod if down else 0.0), FACING[2])

        files, status, said = self.run_on_line(line, batch, pose, on_echo)
        self.assertEqual(status, 0, said)
        self.assertEqual(dosrun.statuses(files), [0])
        self.assertEqual(dosrun.text(files.get("U.TXT", b"")), "ZAVISER removed.\n")
        game = dosrun.text(files["GAME.CSV"])
        pitch = [r[2] for r in rows(game)]
        self.assertEqual(len(pitch), REQUESTS, game)
        self.assertTrue(started and pitch[0] == 0 and pitch[-1] == 0, game)
        # zavifenn.ini's headpitchsense 4: 16 times the change, past 16 bits.
        self.assertGreater(change * 16, 32767)
        self.assertEqual([p for p in pitch if p < 0], [], "the view went up for a nod down: " + game)
        self.assertEqual(sum(pitch), change * 16, game)

    def test_zavilink_killed_and_started_again_while_the_game_runs(self):
        requests = 60     # 6.6 s
        batch = ["LINKCHK STATE VEC.TXT", "ZAVISER > LOAD.TXT", "KEYFEED ENTER", "ECHO go> GO.TXT",
                 "ZAVIFENN -launch GAMESIM.COM /N:%d /T:%d > ZAVIFENN.OUT" % (requests, TICKS),
                 "ZAVISER /S > S.TXT", "ZAVISER /U > U.TXT", "LINKCHK STATE VEC.TXT"]
        began = time.monotonic()

        def pose():   # turning left and right all the time, a sweep each second
            return (posefeed.turn_and_nod((time.monotonic() - began) % 1.25)[0] - 20, 0.0, 0.0)

        port = dosrun.free_port()
        with dosrun.start(self.files(), batch, timeout=TIMEOUT,
                          serial2=dosrun.nullmodem(port)) as session:
            with posefeed.Zavilink(LINK, port, "--quiet") as first:
                with posefeed.Sender(first.port, pose) as sender:
                    self.assertTrue(dosrun.wait_for_file(session, "GO.TXT", TIMEOUT))
                    time.sleep(1.5)
                    first.kill()
                    time.sleep(1.0)
                    with posefeed.Zavilink(LINK, port, "--quiet") as second:
                        sender.port = second.port
                        files = session.wait()   # raises if DOSBox hangs
                        status, said = second.stop()
        self.assertEqual(status, 0, said)
        figures = posefeed.totals(said)
        self.assertEqual(figures["connections"], 1)
        self.assertGreater(figures["frames"], 0)
        game = dosrun.text(files["GAME.CSV"])
        got = rows(game)
        self.assertEqual(len(got), requests)
        self.assertEqual(dosrun.text(files["GAME.REG"]).split()[-1], "ok")
        # The last 2 s of the game came after the restart, and still moved it.
        self.assertTrue(any(r[1] for r in got[-18:]), game)
        self.assertRegex(dosrun.said(files["S.TXT"]), r"Head data: live\.")
        self.check_removed(files)


if __name__ == "__main__":
    unittest.main()
