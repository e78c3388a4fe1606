"""Sessions end to end on Xvfb at depth 16: the desktop program recording
what its keys hold, replaying a session as joystick 0, both at once, and
refusing what it cannot record or replay."""

import os
import pathlib
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
import unittest

import fake_joystick
import harness
import test_program as program_tests

PROGRAM = program_tests.PROGRAM
HANDOFF_PROGRAM = program_tests.HANDOFF_PROGRAM
# The console build's program, handing off to the stand-in menu.
CONSOLE_HANDOFF_PROGRAM = os.environ["STICKSCOPE_CONSOLE_HANDOFF_PROGRAM"]
CONTACT_KEYS = program_tests.CONTACT_KEYS
NOTHING = program_tests.NOTHING

HEADER = "# stickscope session"
# A frame comes 16 ms after the one before ended; drawing it takes a
# moment more.
FRAME_MS = 20
# How many times a round trip may be tried on a loaded machine.
ROUND_TRIPS = 3
# The contacts by compass point as a session file names them.
NAMES = {"N": "up", "NW": "up_left", "W": "left", "SW": "down_left", "S": "down",
         "SE": "down_right", "E": "right", "NE": "up_right"}
NAME_ORDER = ["up", "up_left", "left", "down_left", "down", "down_right", "right", "up_right",
              "exit"]
USAGE = "usage: stickscope [--record FILE] [--replay FILE]"
# A replay whose set changes every frame fills a disk of 4 KiB in some 70
# frames, a second or two.
FULL_DISK_STEP_MS = 17
FULL_DISK_SECONDS = 20
OPTION_LINES = [r"^  --record FILE +\S.*$", r"^  --replay FILE +\S.*$", r"^  --help +\S.*$",
                r"^  --version +\S.*$"]
# The version is the rules' header's, its only place.
HEADER_FILE = pathlib.Path(__file__).resolve().parents[2] / "rules" / "stickrules.h"


def held(*contacts, exit_held=False):
    """The held set of `contacts` (compass points) as a line writes it."""
    names = {NAMES[contact] for contact in contacts} | ({"exit"} if exit_held else set())
    return "+".join(name for name in NAME_ORDER if name in names) or "-"


def session_lines(path, header=(HEADER,)):
    """A session file's lines after its header, as (ms, held) pairs."""
    lines = pathlib.Path(path).read_text().splitlines()
    assert lines[:len(header)] == list(header), lines
    return [(int(ms), what) for ms, what in (line.split(" ") for line in lines[len(header):])]


def run_now(*args, cwd=None):
    """The program run with `args` (in `cwd`) where it ends before starting
    SDL: its status, standard output and standard error."""
    done = subprocess.run(harness.built(PROGRAM, *args), capture_output=True, text=True,
                          timeout=harness.END_SECONDS, env=dict(os.environ, DISPLAY=":none"),
                          cwd=cwd)
    return done.returncode, done.stdout, done.stderr


class SessionTestCase(program_tests.ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-session-"))
        self.addCleanup(shutil.rmtree, self.dir)

    def write_session(self, name, lines):
        path = self.dir / name
        path.write_text(HEADER + "\n" + "".join("%d %s\n" % line for line in lines))
        return path

    def press(self, keys, up=False):
        """Keys down (or up), and the clock in ms just before and after."""
        before = time.monotonic() * 1000
        for key in keys:
            self.xvfb.run("xdotool", "keyup" if up else "keydown", key)
        return before, time.monotonic() * 1000


# What the six panels light for each state of a roll.
UP_LIT = ("N",) * 6
UP_UP_LEFT_LIT = ("NNW", "N", "NW", "", "N", "W")
UP_LEFT_LIT = ("NW", "NW", "NW", "NW", "N", "W")
UP_LEFT_LEFT_LIT = ("WNW", "W", "NW", "", "W", "W")
LEFT_LIT = ("W",) * 6
# A frame's clock reading comes just before it reads its input: a key that
# arrives in between counts in a frame timed a moment before it was sent.
READING_MS = 2


class Recording(SessionTestCase):
    # What the keys hold in turn: a roll from Up to Left through Up-Left,
    # then nothing, as (keys down, keys up, then held, what the screen shows).
    ROLL = [(["w"], [], held("N"), UP_LIT), (["q"], [], held("N", "NW"), UP_UP_LEFT_LIT),
            ([], ["w"], held("NW"), UP_LEFT_LIT), (["a"], [], held("NW", "W"), UP_LEFT_LEFT_LIT),
            ([], ["q"], held("W"), LEFT_LIT), ([], ["a"], held(), NOTHING)]

    def roll(self):
        """The roll, each state seen on the screen before the next; for each
        change, the clock in ms before its keys went and once its screen
        was seen."""
        windows = []
        for down, up, what, lit in self.ROLL:
            before, _ = self.press(down) if down else self.press(up, up=True)
            self.assert_screen(lit, what)
            windows.append((before, time.monotonic() * 1000))
        return windows

    def assert_times(self, lines, windows):
        """Each line from the second on is timed by the frame that took its
        keys: after they went and before its screen was seen, counted from
        the first change."""
        first = lines[1][0]
        for (ms, what), (before, seen) in zip(lines[1:], windows):
            low = before - windows[0][1] - READING_MS
            high = seen - windows[0][0] + READING_MS
            self.assertTrue(low <= ms - first <= high, "%s at %d ms, not in %d to %d: %s" % (
                what, ms - first, low, high, lines))

    def record_a_roll(self, name):
        """The program recording into `name` while the keys roll; the
        program, the file and the roll's times."""
        path = self.dir / name
        program = self.start(args=["--record", str(path)])
        self.wait_until_drawn()
        return program, path, self.roll()

    def test_keys_held_and_released(self):
        program, path, windows = self.record_a_roll("roll.txt")
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))
        lines = session_lines(path)
        self.assertEqual([what for _, what in lines],
                         ["-"] + [what for _, _, what, _ in self.ROLL] + ["exit"])
        self.assertEqual(lines[0][0], 0)
        self.assert_times(lines, windows)

    def test_killed_recording_keeps_its_lines(self):
        program, path, windows = self.record_a_roll("killed.txt")
        self.xvfb.keys_down(["z"])
        self.assert_screen(("SW", "SW", "SW", "SW", "W", "S"), "Down-Left held")
        program.process.send_signal(signal.SIGKILL)
        program.process.wait()
        lines = session_lines(path)
        self.assertEqual([what for _, what in lines],
                         ["-"] + [what for _, _, what, _ in self.ROLL] + [held("SW")])
        self.assert_times(lines[:-1], windows)

    def test_the_menu_gets_no_session_file_open(self):
        """Whether the program ends at the exit button or its start-up fails
        (a picture missing), the menu it hands off to is left no file of a
        session open; a start-up that failed leaves the file to record as it
        was, or makes none."""
        kept = self.dir / "kept.txt"
        new = self.dir / "new.txt"
        replayed = self.write_session("replayed.txt", [(0, "-"), (100, "exit")])
        cases = [
            ("recording, ended by Escape", ["--record", str(new)], False),
            ("replaying, ended by its exit line", ["--replay", str(replayed)], False),
            ("start-up failed, recording into a file that was there", ["--record", str(kept)],
             True),
            ("start-up failed, recording into a new file", ["--record", str(new)], True),
            ("start-up failed, replaying", ["--replay", str(replayed)], True),
        ]
        for what, args, fails in cases:
            with self.subTest(what):
                kept.write_text("an hour of play\n")
                new.unlink(missing_ok=True)
                menu = harness.MenuStub(program_tests.HANDOFF_MENU)
                self.addCleanup(menu.remove_record)
                workdir = harness.copy_of_data(program_tests.SOURCE_DIR)
                self.addCleanup(shutil.rmtree, workdir)
                if fails:
                    (workdir / "data" / "sel.png").unlink()
                program = self.start(binary=HANDOFF_PROGRAM, workdir=workdir, args=args,
                                     env=menu.env)
                if "Escape" in what:
                    self.wait_until_drawn()
                    self.xvfb.keys_down(["Escape"])
                status, err = program.finish()
                self.xvfb.keys_up(["Escape"])
                self.assertEqual(status, 0)
                if fails:
                    self.assert_reported(err, r"^stickscope: cannot load data/sel.png: .+$")
                else:
                    self.assertEqual(err, "")
                self.assertEqual(menu.started(), menu.expected(),
                                 "the menu's record; \"open\" lines are files the program left it")
                self.assertEqual(kept.read_text(), "an hour of play\n")
                if "new file" in what:
                    self.assertFalse(new.exists(), "a file made for a start-up that failed")
                elif "Escape" in what:
                    self.assertEqual([what for _, what in session_lines(new)], ["-", "exit"])

    def test_full_disk_stops_the_recording_whole(self):
        """A recording onto a file system of 4 KiB, a replay changing every
        frame between two long sets: once the disk is full the program says
        so, at once and again at the end, the file holds whole lines up to
        the last that fitted, and the exit status is not success."""
        disk = self.dir / "disk"
        kept = self.dir / "kept"
        disk.mkdir()
        kept.mkdir()
        wrapper, reason = harness.small_file_system(disk, kept)
        if not wrapper:
            self.skipTest(reason)
        sets = [held(*program_tests.CONTACTS), held(*program_tests.CONTACTS[1:])]
        steps = [(ms, sets[n % 2]) for n, ms in enumerate(range(0, 60000, FULL_DISK_STEP_MS))]
        source = self.write_session("changing.txt", steps)
        path = disk / "rec.txt"
        program = self.start(args=["--replay", str(source), "--record", str(path)],
                             wrapper=wrapper)
        self.assertTrue(program.wait_for_report("the recording stops at", FULL_DISK_SECONDS),
                        "no word of the full disk: %r" % program.said)
        self.xvfb.keys_down(["Escape"])
        status, err = program.finish()
        self.xvfb.keys_up(["Escape"])
        self.assertEqual(status, 1)
        said = re.fullmatch(r"stickscope: (.*): the recording stops at (\d+) ms\n"
                            r"stickscope: the recording stopped early, at \2 ms: \1\n", err)
        self.assertTrue(said, err)
        self.assertEqual(said.group(1), "cannot write %s: No space left on device" % path)
        stopped_ms = int(said.group(2))
        text = (kept / "rec.txt").read_text()
        self.assertGreater(len(text), 4096 - len("59999 %s\n" % sets[0]), "the disk not full")
        lines = session_lines(kept / "rec.txt")
        self.assertEqual([what for _, what in lines],
                         [sets[n % 2] for n in range(len(lines))], "whole lines, in turn")
        self.assertEqual(lines[0][0], 0)
        self.assertLess(lines[-1][0], stopped_ms)


# A session of single contacts and neighbours, each held long enough to be
# seen, ended by its exit line.
STEP_MS = 700
REPLAYED = [(), ("N",), ("N", "NW"), ("NW",), ("NW", "W"), ("W",), ("SE",), ()]


class Replaying(SessionTestCase):
    def keyboard_screens(self):
        program = self.start()
        self.wait_until_drawn()
        screens = self.key_screens([frozenset(contacts) for contacts in REPLAYED])
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))
        self.xvfb.keys_up(["Escape"])
        return screens

    def test_replay_shows_the_screens_of_the_keys_and_ends_itself(self):
        screens = self.keyboard_screens()
        lines = [(STEP_MS * i, held(*contacts)) for i, contacts in enumerate(REPLAYED)]
        path = self.write_session("replayed.txt", lines + [(STEP_MS * len(REPLAYED), "exit")])
        program = self.start(args=["--replay", str(path)])
        for contacts in REPLAYED[1:]:
            self.assert_key_screen(screens, frozenset(contacts), "replayed %s" % (contacts,))
        self.assertEqual(program.finish(), (0, ""))

    def test_keys_combine_with_a_replay_and_escape_ends_it(self):
        path = self.write_session("held.txt", [(0, "-"), (300, held("N"))])
        program = self.start(args=["--replay", str(path)])
        self.assert_screen(UP_LIT, "Up replayed")
        self.xvfb.keys_down([CONTACT_KEYS["W"]])
        self.assert_screen(("N W",) * 6, "Up replayed, Left's key")
        self.xvfb.keys_up([CONTACT_KEYS["W"]])
        self.assert_screen(UP_LIT, "Left's key let go")
        self.xvfb.keys_down(["Escape"])
        # Said once, as the last line came.
        self.assertEqual(program.finish(),
                         (0, "stickscope: the replay of %s has ended, at 300 ms\n" % path))

    def test_replay_recorded_again_round_trips(self):
        """The same sets in the same order, each at the first frame at or
        after its time: never before it, the first line at 0, and late by a
        frame at the median. A loaded machine holds the busy-waiting program
        back now and then (by 160 ms and more at a load of 60 on 15 cores),
        which no program could help: a set held for less than that may be
        lost, and lines are late. So a round trip is tried up to
        ROUND_TRIPS times for the sets and the median; a program that is
        late or loses sets by its own fault does so every time. Never
        early holds in every try: no load makes a line early."""
        original = [(0, "-"), (400, held("N")), (520, held("N", "NW")), (640, held("NW")),
                    (760, held("NW", "W")), (880, held("W")), (1100, held()),
                    (1250, held("E", exit_held=True))]
        source = self.write_session("a.txt", original)
        copy = self.dir / "b.txt"
        tries = []
        for _ in range(ROUND_TRIPS):
            program = self.start(args=["--replay", str(source), "--record", str(copy)])
            self.assertEqual(program.finish(), (0, ""))
            lines = session_lines(copy)
            sets = [what for _, what in lines]
            late = [ms - original_ms for (ms, _), (original_ms, _) in zip(lines, original)]
            self.assertEqual(late[0], 0, "the first frame is the session's start")
            self.assertGreaterEqual(min(late), 0, "a line before its time: %s" % late)
            tries.append((sets, late))
            if sets == [what for _, what in original] and statistics.median(late) <= FRAME_MS:
                return
        self.fail("no try gave the same sets late by at most %d ms at the median: %s"
                  % (FRAME_MS, tries))


class ConsoleRecording(SessionTestCase):
    """The console build's program on the desktop, the fake joystick its
    joystick 0: with a folder named sessions in its working directory, each
    run is recorded there, and nothing else changes."""

    HEADER = (HEADER, "# recorded on the console")
    # The stick's buttons pressed and released in turn, what the screen shows
    # then, and the set held.
    ROLL = [([0], [], UP_LIT, held("N")), ([1], [], UP_UP_LEFT_LIT, held("N", "NW")),
            ([], [0], UP_LEFT_LIT, held("NW")), ([], [1], NOTHING, held())]
    ROLLED = ["-"] + [what for _, _, _, what in ROLL]

    def setUp(self):
        super().setUp()
        self.menu = harness.MenuStub(program_tests.HANDOFF_MENU)
        self.addCleanup(self.menu.remove_record)
        self.workdir = harness.copy_of_data(program_tests.SOURCE_DIR)
        self.addCleanup(shutil.rmtree, self.workdir)
        self.sessions = self.workdir / "sessions"

    def roll(self, stick, wrapper=()):
        """The program started, and the roll played on `stick`, each screen
        seen before the next step."""
        program = self.start(binary=CONSOLE_HANDOFF_PROGRAM, workdir=self.workdir,
                             env=dict(self.menu.env, **stick.env), wrapper=wrapper)
        self.assert_screen(NOTHING, "first frame")
        for down, up, lit, what in self.ROLL:
            for button in down:
                stick.button(button, True)
            for button in up:
                stick.button(button, False)
            self.assert_screen(lit, what)
        return program

    def end(self, program, stick):
        """The exit button, and the hand-off as ever: the menu started as the
        console starts it, left no file open. The status and what was said."""
        stick.button(program_tests.EXIT_BUTTON, True)
        status, err = program.finish()
        self.assertEqual(self.menu.started(), self.menu.expected(),
                         "the menu's record; \"open\" lines are files the program left it")
        return status, program_tests.HandsOff.programs_own(err)

    def test_each_run_recorded_to_the_exit_under_the_next_number(self):
        self.sessions.mkdir()
        for number in (1, 2):
            with fake_joystick.FakeJoystick() as stick:
                program = self.roll(stick)
                self.assertEqual(self.end(program, stick), (0, ""))
            lines = session_lines(self.sessions / ("%04d.txt" % number), self.HEADER)
            self.assertEqual([what for _, what in lines], self.ROLLED + ["exit"])
            times = [ms for ms, _ in lines]
            self.assertEqual(times[0], 0)
            self.assertEqual(times, sorted(set(times)), "one frame's line each")
        self.assertEqual(sorted(os.listdir(self.sessions)), ["0001.txt", "0002.txt"])

    def test_without_the_folder_nothing_is_written(self):
        with fake_joystick.FakeJoystick() as stick:
            program = self.roll(stick)
            self.assertEqual(self.end(program, stick), (0, ""))
        self.assertEqual(os.listdir(self.workdir), ["data"])

    def test_killed_it_keeps_every_line_before(self):
        self.sessions.mkdir()
        with fake_joystick.FakeJoystick() as stick:
            program = self.roll(stick)
            program.process.send_signal(signal.SIGKILL)
            program.process.wait()
        lines = session_lines(self.sessions / "0001.txt", self.HEADER)
        self.assertEqual([what for _, what in lines], self.ROLLED)

    def test_a_folder_that_takes_no_file_changes_nothing_else(self):
        """A read-only folder, and a full file system (each a tmpfs of 4 KiB
        in a mount namespace of the test's own): the screens and the
        hand-off as ever; the program says why nothing is recorded, as the
        first frame finds it and again as it ends, and leaves no file."""
        cases = [("read-only", {"read_only": True}, "create", "Read-only file system"),
                 ("full", {"full": True}, "write", "No space left on device")]
        for what, options, call, reason in cases:
            with self.subTest(what):
                self.sessions.mkdir(exist_ok=True)
                kept = self.dir / what
                kept.mkdir()
                wrapper, why_not = harness.small_file_system(self.sessions, kept, **options)
                if not wrapper:
                    self.skipTest(why_not)
                with fake_joystick.FakeJoystick() as stick:
                    program = self.roll(stick, wrapper)
                    status, err = self.end(program, stick)
                self.assertEqual(status, 0)
                failed = "cannot %s sessions/0001.txt: %s" % (call, reason)
                self.assertEqual(err, "stickscope: %s: the recording stops at 0 ms\n"
                                      "stickscope: the recording stopped early, at 0 ms: %s\n"
                                 % (failed, failed))
                self.assertEqual(os.listdir(kept), [])


class SessionOptions(SessionTestCase):
    def assert_refused(self, args, message):
        """Ends with status 1 and `message` alone, before any window."""
        status, out, err = run_now(*args)
        self.assertEqual((status, out, err), (1, "", "stickscope: %s\n" % message))

    def test_record_file_that_cannot_be_created(self):
        missing = self.dir / "no" / "such.txt"
        self.assert_refused(["--record", str(missing)],
                            "cannot create %s: No such file or directory" % missing)
        self.assert_refused(["--record", str(self.dir)], "cannot create %s: Is a directory"
                            % self.dir)
        # A file that takes no line is refused before SDL starts too.
        self.assert_refused(["--record", "/dev/full"],
                            "cannot write /dev/full: No space left on device")

    def test_recording_over_the_session_replayed(self):
        """However the file is named, it is the one replayed: refused in one
        line with the usage's status, the file as it was."""
        session = self.write_session("s.txt", [(0, "-"), (500, "exit")])
        (self.dir / "link.txt").symlink_to(session)
        os.link(session, self.dir / "hard.txt")
        text = session.read_text()
        for spelling in ["s.txt", "./s.txt", "../%s/s.txt" % self.dir.name, "link.txt",
                         "hard.txt"]:
            with self.subTest(spelling):
                done = subprocess.run(harness.built(PROGRAM, "--replay", "s.txt", "--record",
                                                    spelling),
                                      cwd=self.dir, capture_output=True, text=True,
                                      timeout=harness.END_SECONDS,
                                      env=dict(os.environ, DISPLAY=":none"))
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (2, "", "stickscope: cannot record into %s: it is the session "
                                         "replayed, s.txt\n" % spelling))
                self.assertEqual(session.read_text(), text)

    def test_replay_file_that_cannot_be_read_or_is_bad(self):
        missing = self.dir / "missing.txt"
        self.assert_refused(["--replay", str(missing)],
                            "%s: No such file or directory" % missing)
        bad = self.dir / "bad.txt"
        bad.write_text("# stickscope session\n0 -\n500 up\n400 left\n")
        kept = self.dir / "kept.txt"
        kept.write_text("kept\n")
        # The file to record is not created before the replay is read.
        self.assert_refused(["--record", str(kept), "--replay", str(bad)],
                            "%s:4: time 400 goes back from 500" % bad)
        self.assertEqual(kept.read_text(), "kept\n")
        bad.write_text("0 up+upp\n")
        self.assert_refused(["--replay", str(bad)], "%s:1: unknown button 'upp'" % bad)
        # What a file holds reaches the terminal escaped, and in short.
        bad.write_text("0 \x1b[2J\x1b[H" + "x" * 10000 + "\n")
        self.assert_refused(["--replay", str(bad)],
                            "%s:1: a line longer than 256 bytes" % bad)
        bad.write_text("0 \x1b[2J\x1b[H" + "x" * 100 + "\n")
        self.assert_refused(["--replay", str(bad)], "%s:1: unknown button '\\x1b[2J\\x1b[H%s...'"
                            % (bad, "x" * 25))
        # An input without end costs a line's length.
        self.assert_refused(["--replay", "/dev/zero"], "/dev/zero:1: a line longer than 256 bytes")

    def test_options_given_with_their_file_after_an_equals_sign(self):
        bad = self.dir / "bad.txt"
        bad.write_text("0 up+upp\n")
        self.assert_refused(["--replay=%s" % bad], "%s:1: unknown button 'upp'" % bad)
        self.assert_refused(["--record=/dev/full"],
                            "cannot write /dev/full: No space left on device")

    def test_a_file_named_dash(self):
        """`-` alone is a file of that name, taken as any other FILE."""
        (self.dir / "-").write_text("0 up+upp\n")
        cases = [(["--replay", "-"], 1, "-:1: unknown button 'upp'"),
                 (["--replay=-"], 1, "-:1: unknown button 'upp'"),
                 (["--replay", "-", "--record", "-"], 2,
                  "cannot record into -: it is the session replayed, -")]
        for args, status, message in cases:
            with self.subTest(args=args):
                self.assertEqual(run_now(*args, cwd=self.dir),
                                 (status, "", "stickscope: %s\n" % message))
        self.assertEqual((self.dir / "-").read_text(), "0 up+upp\n")

    def test_help(self):
        """The usage, then a line naming the manual page."""
        status, out, err = run_now("--help")
        self.assertEqual((status, err), (0, ""))
        *usage, manual = out.splitlines()
        self.assert_usage("\n".join(usage))
        self.assertIn("man stickscope", manual)

    def test_version(self):
        parts = [re.search(r"^#define STICKRULES_VERSION_%s (\d+)$" % part, HEADER_FILE.read_text(),
                           re.M).group(1) for part in ["MAJOR", "MINOR", "PATCH"]]
        self.assertEqual(run_now("--version"), (0, "stickscope %s\n" % ".".join(parts), ""))

    def assert_usage(self, text):
        lines = text.splitlines()
        self.assertEqual(lines[0], USAGE)
        self.assertEqual(len(lines), 1 + len(OPTION_LINES), text)
        for line, pattern in zip(lines[1:], OPTION_LINES):
            self.assertRegex(line, pattern)

    def test_bad_command_lines(self):
        cases = [(["--bogus"], "unknown option '--bogus'"),
                 (["-x", "file"], "unknown option '-x'"),
                 (["--record"], "--record needs a FILE"),
                 (["--record", "a", "--replay"], "--replay needs a FILE"),
                 (["--replay", "a", "--replay", "b"], "--replay given twice"),
                 (["--replay=a", "--replay", "b"], "--replay given twice"),
                 (["--record=a", "--record=b"], "--record given twice"),
                 (["--help", "--help"], "--help given twice"),
                 # Not the options they begin with.
                 (["--recording", "f"], "unknown option '--recording'"),
                 (["--helpful"], "unknown option '--helpful'"),
                 (["--record-x=f"], "unknown option '--record-x=f'"),
                 (["--rec", "x"], "unknown option '--rec'"),
                 (["--rep", "x"], "unknown option '--rep'"),
                 # A FILE that is another option is no FILE.
                 (["--record", "--replay", "a"], "--record needs a FILE"),
                 (["--replay", "-x"], "--replay needs a FILE"),
                 (["--record="], "--record needs a FILE"),
                 (["--help=yes"], "--help takes no value"),
                 (["--version", "--version"], "--version given twice"),
                 (["--version=1"], "--version takes no value")]
        # In a folder of its own, where an option taken wrongly for --record
        # would make its file.
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run_now(*args, cwd=self.dir)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err.splitlines()[0], "stickscope: " + message)
                self.assert_usage("\n".join(err.splitlines()[1:]))


if __name__ == "__main__":
    unittest.main()
