"""The built program, end to end on Xvfb at depth 16."""

import math
import os
import pathlib
import shutil
import signal
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import fake_joystick
import harness

SOURCE_DIR = pathlib.Path(os.environ["STICKSCOPE_SOURCE_DIR"])
DATA_DIR = SOURCE_DIR / "data"
PROGRAM = os.environ["STICKSCOPE_PROGRAM"]
CONSOLE_PROGRAM = os.environ["STICKSCOPE_CONSOLE_PROGRAM"]
HANDOFF_PROGRAM = os.environ["STICKSCOPE_HANDOFF_PROGRAM"]
HANDOFF_MENU = pathlib.Path(os.environ["STICKSCOPE_HANDOFF_MENU"])
REQUEST_CLOSE = os.environ["STICKSCOPE_REQUEST_CLOSE"]
# What holds back each of the program's writes to its X server (slow_writes.cpp);
# empty where the programs run under an emulator.
SLOW_WRITES = os.environ["STICKSCOPE_SLOW_WRITES"]
# The shared SDL 1.2 library that this run is for: Debian's SDL 1.2, or
# sdl12-compat; empty where the program has SDL 1.2 linked in.
SDL_LIBRARY = os.environ["STICKSCOPE_SDL_LIBRARY"]

SMALL, LARGE = 9, 17
PANEL_ORIGINS = [(22, 5), (133, 5), (243, 5), (22, 116), (133, 116), (243, 116)]
SIXTEEN_WAY = {
    "WNW": (22, 16), "W": (22, 28), "WSW": (22, 40), "SW": (22, 51), "SSW": (33, 51),
    "S": (45, 51), "SSE": (57, 51), "SE": (68, 51), "ESE": (68, 40), "E": (68, 28),
    "ENE": (68, 16), "NE": (68, 5), "NNE": (57, 5), "N": (45, 5), "NNW": (33, 5), "NW": (22, 5),
}
EIGHT_WAY = {
    "W": (0, 19), "SW": (0, 38), "S": (19, 38), "SE": (38, 38), "E": (38, 19), "NE": (38, 0),
    "N": (19, 0), "NW": (0, 0),
}


def cells(lit):
    """Marker rectangles for the lit compass points of the six panels, given
    as six space-separated lists: sixteen-way, cardinal first, diagonal first,
    exclusive, four-way clockwise, four-way counter-clockwise."""
    rects = []
    for panel, points in enumerate(lit):
        for point in points.split():
            if panel == 0:
                rects.append((*SIXTEEN_WAY[point], SMALL))
            else:
                dx, dy = EIGHT_WAY[point]
                ox, oy = PANEL_ORIGINS[panel]
                rects.append((ox + dx, oy + dy, LARGE))
    return rects


NOTHING = ("", "", "", "", "", "")

# The console's contacts by compass point, in the order of their joystick
# buttons (0 to 7), and the letter key for each.
CONTACTS = ["N", "NW", "W", "SW", "S", "SE", "E", "NE"]
CONTACT_KEYS = dict(zip(CONTACTS, "wqazxcde"))
EXIT_BUTTON = 8

# How long the program may live on once its X server has gone: it takes some
# 30 ms, and 2 s was seen with every core busy; one that hangs on the lost
# connection (SDL_Quit on sdl12-compat once never returned) is killed after
# harness.END_SECONDS.
LOST_SERVER_SECONDS = 5
LOST_SERVER_REPORT = r"^stickscope: lost the X display :\d+$"
# The server is lost by each signal at this many points spread over a frame
# or two of the program's, its writes held back: some while the program waits
# for the next frame or for a reply, some just before it writes a request.
LOST_SERVER_POINTS = 8
LOST_SERVER_SPAN_SECONDS = 0.05
LOST_SERVER_SIGNALS = (signal.SIGKILL, signal.SIGTERM)
# How much longer the first screen of a run that did not come in time is
# watched for, so that its failure tells a late screen from one that never
# comes; once only, so that a run whose screens all fail still ends, with its
# messages, within its time limit.
LATE_SECONDS = 10

# Keys held together, and what the six panels light for them.
COMBINATIONS = [
    ("letters for Up and Up-Left", ["w", "q"], ("NNW", "N", "NW", "", "N", "W")),
    ("keypad for Up-Left and Left", ["KP_Home", "KP_Left"], ("WNW", "W", "NW", "", "W", "W")),
    ("arrows for Down and Right", ["Down", "Right"], ("S E", "S E", "S E", "S E", "S E", "S E")),
    ("letters for the three downward contacts", ["z", "x", "c"],
     ("SSW SSE", "S", "SW SE", "", "S", "S E")),
    ("keypad for Down-Left and Up-Right", ["KP_End", "KP_Prior"],
     ("SW NE", "SW NE", "SW NE", "SW NE", "W E", "S N")),
    ("all four cardinals", ["w", "a", "x", "d"],
     ("W S E N", "W S E N", "W S E N", "W S E N", "W S E N", "W S E N")),
]
# Up and Up-Right held.
UP_AND_UP_RIGHT = ("NNE", "N", "NE", "", "N", "N")


class ProgramTestCase(unittest.TestCase):
    # How many times the screen's size the window is, and so the X server.
    SCALE = 1

    def setUp(self):
        self.new_x_server()
        self.started = []

    def new_x_server(self):
        """A fresh X server for the programs started from now on."""
        width, height = harness.SCREEN_SIZE
        self.xvfb = harness.Xvfb((width * self.SCALE, height * self.SCALE)).__enter__()
        self.addCleanup(self.xvfb.__exit__)

    def tearDown(self):
        for program in self.started:
            program.kill()

    def start(self, binary=PROGRAM, workdir=SOURCE_DIR, args=(), env=None, wrapper=()):
        program = harness.Program(self.xvfb, binary, workdir, args, env, wrapper)
        self.started.append(program)
        return program

    def assert_screen(self, lit, what):
        expected = harness.scaled(harness.expected_frame(DATA_DIR, cells(lit)), self.SCALE)
        screen = self.xvfb.wait_for_screen(expected)
        if screen != expected:
            wrong = sum(a != b for row_s, row_e in zip(screen, expected)
                        for a, b in zip(row_s, row_e))
            self.fail("%s: %d pixels differ from the expected frame; %s" % (
                what, wrong, self.after_timeout(lambda shown: shown == expected)))

    # Set once a screen that did not come in time has been watched on.
    watched_on = False

    def after_timeout(self, condition):
        """What came of a screen that did not meet `condition` in time: whether
        it came later, and whether the program still runs; for the run's
        first such screen."""
        if ProgramTestCase.watched_on:
            return "not watched on, as an earlier screen of this run was"
        ProgramTestCase.watched_on = True
        started = time.monotonic()
        if self.xvfb.watch(condition, LATE_SECONDS)[1]:
            return "it came %.1f s later" % (time.monotonic() - started)
        status = self.started[-1].process.poll()
        return "not in %d s more, and the program %s" % (
            LATE_SECONDS, "still runs" if status is None else "ended with status %d" % status)

    def key_screen(self, contacts):
        """The screen that the keys for `contacts` (compass points) give, held
        together, on the running program; the screen is blank again after.
        The keys go down one at a time, each once the screen shows the one
        before, as each changes what the screen shows: a screen that stopped
        changing for a while may still lack a key the program has not taken."""
        keys = [CONTACT_KEYS[contact] for contact in sorted(contacts)]
        screen = harness.expected_frame(DATA_DIR, [])
        for key in keys:
            self.xvfb.keys_down([key])
            before = screen
            screen = self.xvfb.wait_for(lambda shown: shown != before)
            if screen == before:
                self.fail("keys for %s: %s changes nothing; %s" % (
                    sorted(contacts), key, self.after_timeout(lambda shown: shown != before)))
        if keys:
            self.xvfb.keys_up(keys)
            self.assert_screen(NOTHING, "keys for %s released" % sorted(contacts))
        return screen

    def key_screens(self, contact_sets):
        """The screen the keys give for each of `contact_sets`, taken on the
        running program while nothing else holds a contact."""
        return {contacts: self.key_screen(contacts) for contacts in set(contact_sets)}

    def assert_key_screen(self, screens, contacts, what):
        screen = self.xvfb.wait_for_screen(screens[contacts])
        if screen != screens[contacts]:
            self.fail("%s: not the screen of the keys for %s" % (what, sorted(contacts)))

    def assert_reported(self, err, pattern, what=None):
        """One line of the program's own on standard error, matching `pattern`.
        libpng may say more of a damaged file before it, in lines of its own."""
        ours = [line for line in err.splitlines() if line.startswith("stickscope:")]
        self.assertEqual(len(ours), 1, what or err)
        self.assertRegex(ours[0], pattern, what)
        self.assertTrue(err.endswith(ours[0] + "\n"), what)
        others = [line for line in err.splitlines() if line not in ours]
        self.assertTrue(all(line.startswith("libpng") for line in others), what or err)

    def assert_follows(self, combinations):
        """The screen shows each combination while its keys are held, and
        nothing once they are released."""
        for what, keys, lit in combinations:
            self.xvfb.keys_down(keys)
            self.assert_screen(lit, what)
            self.xvfb.keys_up(keys)
            self.assert_screen(NOTHING, what + ", released")

    def end_x_server(self, program, sig):
        """Ends the X server under the running program by `sig`: the program's
        exit status and standard error, and how many seconds it lived on."""
        self.xvfb.process.send_signal(sig)
        self.xvfb.process.wait()
        killed = time.monotonic()
        status, err = program.finish()
        return status, err, time.monotonic() - killed

    def wait_until_drawn(self):
        """Until the last program started has drawn its first frame; by then
        it has loaded the SDL 1.2 library that this run is for."""
        self.assert_screen(NOTHING, "first frame")
        if SDL_LIBRARY:
            library = os.path.realpath(SDL_LIBRARY)
            files = self.started[-1].mapped_files()
            self.assertTrue(library in files, "%s not loaded but %s" % (
                library, [name for name in files if "libSDL-1.2" in name]))


class FollowsTheKeys(ProgramTestCase):
    def test_combinations_of_held_keys(self):
        program = self.start()
        self.wait_until_drawn()
        self.assert_follows(COMBINATIONS)
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))

    def test_button_held_by_two_keys_is_released_by_the_last(self):
        """Up-Right's key goes up after two of Up's: the screen changes once
        the program has taken their releases too."""
        program = self.start()
        self.wait_until_drawn()
        up = ("N", "N", "N", "N", "N", "N")
        self.xvfb.keys_down(["w", "Up", "KP_Up", "e"])
        self.assert_screen(UP_AND_UP_RIGHT, "three keys for Up, one for Up-Right")
        self.xvfb.keys_up(["w", "KP_Up", "e"])
        self.assert_screen(up, "one key for Up left")
        self.xvfb.keys_up(["Up"])
        self.assert_screen(NOTHING, "all released")
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))

    def test_keypad_with_num_lock_on(self):
        program = self.start()
        self.wait_until_drawn()
        self.xvfb.run("xdotool", "key", "Num_Lock")
        self.xvfb.keys_down(["KP_8", "KP_9"])
        self.assert_screen(UP_AND_UP_RIGHT, "keypad 8 and 9")
        self.xvfb.keys_up(["KP_8", "KP_9"])
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))


class JoystickButtons(ProgramTestCase):
    """A joystick with buttons only, the console's kind, through SDL's Linux
    driver: buttons 0 to 7 are the contacts, button 8 the exit."""

    def test_each_button_and_neighbours_then_exit(self):
        with fake_joystick.FakeJoystick("joydev", axes=0, buttons=9) as stick:
            program = self.start(env=stick.env)
            self.wait_until_drawn()
            cases = [frozenset([contact]) for contact in CONTACTS] + [
                frozenset(["N", "NW"]), frozenset(["SE", "E"])]
            screens = self.key_screens(cases)
            for contacts in cases:
                buttons = [CONTACTS.index(contact) for contact in contacts]
                for button in buttons:
                    stick.button(button, True)
                self.assert_key_screen(screens, contacts, "buttons %s" % buttons)
                for button in buttons:
                    stick.button(button, False)
                self.assert_screen(NOTHING, "buttons %s released" % buttons)
            stick.button(EXIT_BUTTON, True)
            self.assertEqual(program.finish(), (0, ""))


# A pad's stick at the centre of each of the sixteen zones, clockwise from
# straight up, and the contacts it closes there.
ZONES = [(0, "N"), (22.5, "N NE"), (45, "NE"), (67.5, "NE E"), (90, "E"), (112.5, "E SE"),
         (135, "SE"), (157.5, "SE S"), (180, "S"), (202.5, "S SW"), (225, "SW"),
         (247.5, "SW W"), (270, "W"), (292.5, "W NW"), (315, "NW"), (337.5, "NW N")]
# Its first hat's eight positions (x, y with y growing downwards), each
# closing the cardinals that its switches show.
HAT_POSITIONS = [((0, -1), "N"), ((1, -1), "N E"), ((1, 0), "E"), ((1, 1), "S E"),
                 ((0, 1), "S"), ((-1, 1), "S W"), ((-1, 0), "W"), ((-1, -1), "N W")]
# The first and second hat of a pad, and what the screen shows for them: the
# first hat's contacts alone, each different from the step before's.
SECOND_HAT_MOVES = [((0, -1), (0, 1), "N"), ((1, 0), (-1, 0), "E"), ((0, 1), (0, -1), "S"),
                    ((-1, 0), (1, 1), "W"), ((0, 0), (-1, -1), "")]
# Keys, stick and hat each hold Up and a contact of their own: the keys Up
# and Up-Right, the stick Up and Up-Left, the hat Up and Left. Each step
# changes the screen, so that its check waits until the program has taken
# it; the keys go up in that order, Up first, so that the screen changes
# only with the last.
HELD_TOGETHER = [
    ("the keys for Up and Up-Right", "keys down", "N NE"),
    ("the keys and the stick", "stick out", "N NE NW"),
    ("the stick let go, the keys held", "stick let go", "N NE"),
    ("the keys and the hat", "hat out", "N NE W"),
    ("the keys let go, the hat held", "keys up", "N W"),
    ("the hat and the stick", "stick out", "N NW W"),
    ("the hat let go, the stick held", "hat let go", "N NW"),
]
FULL_TILT = 32767
# The run on sdl12-compat, SDL 1.2 over SDL 2.
ON_SDL2 = "sdl12-compat" in SDL_LIBRARY


def contacts(names):
    return frozenset(names.split())


def stick_at(degrees, radius=FULL_TILT):
    """SDL's axis values for the stick `degrees` clockwise from up."""
    radians = math.radians(degrees)
    return round(radius * math.sin(radians)), round(-radius * math.cos(radians))


class GamepadTestCase(ProgramTestCase):
    """A pad as joystick 0, through SDL's Linux driver: every screen it gives
    is the screen the keys give for the same contacts."""

    def start_with(self, pad, contact_sets):
        """The program started with `pad`, and the screens of the keys for
        each of `contact_sets`."""
        program = self.start(env=pad.env)
        self.wait_until_drawn()
        # SDL 2 takes the first value it reads of an axis from joydev as where
        # the axis rests, and reports only later changes; a real stick's
        # jitter gives it one at once.
        pad.stick(0, 0)
        screens = self.key_screens(contact_sets)
        return program, screens

    def assert_stays_blank(self, what):
        """Nothing lit, now and once the program has had time to take what
        came last."""
        self.assert_screen(NOTHING, what)
        time.sleep(harness.SETTLE_SECONDS)
        self.assert_screen(NOTHING, what)

    def roll_round(self, pad, screens):
        """The stick at every zone's centre, rolled round, then jumping
        between opposite zones, then back inside half way from each."""
        for degrees, names in ZONES:
            pad.stick(*stick_at(degrees))
            self.assert_key_screen(screens, contacts(names), "stick at %s" % degrees)
        for step in range(len(ZONES)):
            degrees, names = ZONES[(step // 2) + (step % 2) * len(ZONES) // 2]
            pad.stick(*stick_at(degrees))
            self.assert_key_screen(screens, contacts(names), "stick jumped to %s" % degrees)
        for degrees, names in ZONES:
            pad.stick(*stick_at(degrees))
            self.assert_key_screen(screens, contacts(names), "stick at %s" % degrees)
            pad.stick(*stick_at(degrees, FULL_TILT / 3))
            self.assert_screen(NOTHING, "stick a third of the way out at %s" % degrees)

    def hold_every_button(self, pad, screens):
        """Buttons press nothing, the exit button among them; the stick still
        counts while they are held."""
        for button in range(pad.buttons):
            pad.button(button, True)
        self.assert_stays_blank("every button held")
        degrees, names = ZONES[1]
        pad.stick(*stick_at(degrees))
        self.assert_key_screen(screens, contacts(names), "stick with every button held")
        pad.stick(0, 0)
        for button in range(pad.buttons):
            pad.button(button, False)
        self.assert_stays_blank("every button released")

    def end(self, program):
        self.assertIsNone(program.process.poll(), "the program is still running")
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))


class GamepadOnEvdev(GamepadTestCase):
    """A pad as evdev reports it: two stick axes, a hat (or two), eleven
    buttons."""

    def pad(self, hats=1):
        return fake_joystick.FakeJoystick("evdev", axes=2, buttons=11, hats=hats)

    def test_stick_zones_and_buttons(self):
        with self.pad() as pad:
            program, screens = self.start_with(pad, [contacts(names) for _, names in ZONES])
            self.roll_round(pad, screens)
            self.hold_every_button(pad, screens)
            self.end(program)

    def test_hat_closes_cardinals(self):
        with self.pad() as pad:
            program, screens = self.start_with(pad, [contacts(n) for _, n in HAT_POSITIONS])
            for (x, y), names in HAT_POSITIONS:
                pad.hat(x, y)
                self.assert_key_screen(screens, contacts(names), "hat at %d, %d" % (x, y))
                pad.hat(0, 0)
                self.assert_screen(NOTHING, "hat centred from %d, %d" % (x, y))
            pad.hat(0, -1)
            pad.hat(0, 1)
            self.assert_key_screen(screens, contacts("S"), "hat from up to down at once")
            pad.hat(0, 0)
            self.assert_screen(NOTHING, "hat centred from down")
            self.end(program)

    def test_second_hat_closes_nothing(self):
        """Both hats move in each report, the second last: the first hat's
        screen shows once the program has taken the second's move too."""
        with self.pad(hats=2) as pad:
            program, screens = self.start_with(
                pad, [contacts(names) for _, _, names in SECOND_HAT_MOVES])
            for first, second, names in SECOND_HAT_MOVES:
                pad.hats_at(first, second)
                self.assert_key_screen(screens, contacts(names),
                                       "first hat at %s, second at %s" % (first, second))
            self.end(program)

    def test_keys_stick_and_hat_hold_a_contact_together(self):
        with self.pad() as pad:
            program, screens = self.start_with(
                pad, [contacts(names) for _, _, names in HELD_TOGETHER])
            keys = [CONTACT_KEYS[contact] for contact in ("N", "NE")]
            actions = {
                "keys down": lambda: self.xvfb.keys_down(keys),
                "keys up": lambda: self.xvfb.keys_up(keys),
                "stick out": lambda: pad.stick(*stick_at(337.5)),
                "stick let go": lambda: pad.stick(0, 0),
                "hat out": lambda: pad.hat(-1, -1),
                "hat let go": lambda: pad.hat(0, 0),
            }
            for what, action, names in HELD_TOGETHER:
                actions[action]()
                self.assert_key_screen(screens, contacts(names), what)
            pad.stick(0, 0)
            self.assert_stays_blank("all let go")
            self.end(program)


class GamepadOnJoydev(GamepadTestCase):
    """A pad as joydev reports it: eight axes (two sticks, the triggers, and
    the d-pad as axes 6 and 7), eleven buttons, no hat."""

    def test_stick_zones_and_buttons(self):
        with fake_joystick.FakeJoystick("joydev", axes=8, buttons=11) as pad:
            program, screens = self.start_with(pad, [contacts(names) for _, names in ZONES])
            self.roll_round(pad, screens)
            self.hold_every_button(pad, screens)
            self.end(program)

    def test_dpad_axes(self):
        """SDL 1.2 reports joydev's d-pad as axes 6 and 7, which close
        nothing; SDL 2 finds them to be the d-pad's and makes them a hat."""
        with fake_joystick.FakeJoystick("joydev", axes=8, buttons=11) as pad:
            program, screens = self.start_with(pad, [contacts("W"), contacts("N W")])
            for axis in (6, 7):
                pad.axis(axis, 0)
            pad.axis(6, -FULL_TILT)
            pad.axis(7, -FULL_TILT)
            if ON_SDL2:
                self.assert_key_screen(screens, contacts("N W"), "d-pad up and left")
            else:
                self.assert_stays_blank("d-pad up and left")
            pad.axis(7, 0)
            if ON_SDL2:
                self.assert_key_screen(screens, contacts("W"), "d-pad left")
            pad.axis(6, 0)
            self.assert_stays_blank("d-pad let go")
            self.end(program)


class Ends(ProgramTestCase):
    def test_sigterm_and_sigint_press_the_exit_button(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            program = self.start()
            self.wait_until_drawn()
            program.process.send_signal(sig)
            self.assertEqual(program.finish(), (0, ""), sig.name)

    def test_close_request_presses_the_exit_button(self):
        program = self.start()
        self.wait_until_drawn()
        self.xvfb.run(*harness.built(REQUEST_CLOSE, "stickscope"))
        self.assertEqual(program.finish(), (0, ""))

    def test_lost_x_server_ends_the_program_at_once(self):
        """Without its server the program cannot show a frame or shut SDL
        down; it reports the loss and ends with status 1, like Xlib, wherever
        in its frames the server is killed or shut down. Its writes are held
        back, so that some losses come just before one: a write to a lost
        server raises SIGPIPE."""
        env = {"LD_PRELOAD": SLOW_WRITES} if SLOW_WRITES else None
        for sig in LOST_SERVER_SIGNALS:
            for point in range(LOST_SERVER_POINTS):
                with self.subTest(sig.name, point=point):
                    self.new_x_server()
                    program = self.start(env=env)
                    self.wait_until_drawn()
                    time.sleep(LOST_SERVER_SPAN_SECONDS * point / LOST_SERVER_POINTS)
                    status, err, seconds = self.end_x_server(program, sig)
                    self.assertEqual(status, 1)
                    self.assert_reported(err, LOST_SERVER_REPORT)
                    self.assertLess(seconds, LOST_SERVER_SECONDS)

    def test_console_build_without_joystick_reports_and_fails(self):
        status, err = self.start(binary=CONSOLE_PROGRAM).finish()
        self.assertEqual(status, 1)
        self.assert_reported(err, r"^stickscope: cannot open joystick 0: .+$")


class HandsOff(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.menu = harness.MenuStub(HANDOFF_MENU)
        self.addCleanup(self.menu.remove_record)

    @staticmethod
    def programs_own(err):
        """Standard error without what ld.so says of the menu under an
        emulator: the menu, a program of this machine, inherits an
        LD_PRELOAD of the emulated program's kind, which ld.so refuses aloud."""
        return "".join(line for line in err.splitlines(keepends=True)
                       if not (fake_joystick.EMULATED and line.startswith("ERROR: ld.so:")))

    def assert_menu_started(self):
        self.assertEqual(self.menu.started(), self.menu.expected(),
                         "the menu's record; \"open\" lines are files the program left it")

    def test_exit_button_starts_the_menu(self):
        program = self.start(binary=HANDOFF_PROGRAM, env=self.menu.env)
        self.wait_until_drawn()
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))
        self.assert_menu_started()

    def test_joystick_closed_before_the_menu_starts(self):
        """The menu is left no file of the program's open: not joystick 0,
        which SDL 1.2 opens to stay open across exec (sdl12-compat's SDL 2
        opens it to close on exec, so there only the unit test sees it)."""
        with fake_joystick.FakeJoystick() as stick:
            program = self.start(binary=HANDOFF_PROGRAM, env=dict(self.menu.env, **stick.env))
            self.wait_until_drawn()
            self.assertGreater(stick.open_connections(), 0, "joystick 0 not open")
            stick.button(EXIT_BUTTON, True)
            status, err = program.finish()
        self.assertEqual(status, 0)
        self.assertEqual(self.programs_own(err), "")
        self.assert_menu_started()

    def test_failed_start_up_still_starts_the_menu(self):
        """A picture missing once joystick 0 is open: the menu is left no
        file of the program's open then either (on SDL 1.2; see above)."""
        workdir = harness.copy_of_data(SOURCE_DIR)
        self.addCleanup(shutil.rmtree, workdir)
        (workdir / "data" / "sel.png").unlink()
        with fake_joystick.FakeJoystick() as stick:
            status, err = self.start(binary=HANDOFF_PROGRAM, workdir=workdir,
                                     env=dict(self.menu.env, **stick.env)).finish()
            self.assertTrue(stick.was_opened(), "joystick 0 never opened")
        self.assertEqual(status, 0)
        self.assert_reported(self.programs_own(err), r"^stickscope: cannot load data/sel.png: .+$")
        self.assert_menu_started()


class BadPictures(ProgramTestCase):
    def test_missing_empty_or_corrupt_picture(self):
        damages = {
            "missing": lambda path: path.unlink(),
            "empty": lambda path: path.write_bytes(b""),
            "corrupt": lambda path: path.write_bytes(path.read_bytes()[:60]),
        }
        # With both damaged, the background is named: it is loaded first.
        for names in (["configs2ci.png"], ["sel.png"], ["configs2ci.png", "sel.png"]):
            for damage, apply in damages.items():
                workdir = harness.copy_of_data(SOURCE_DIR)
                self.addCleanup(shutil.rmtree, workdir)
                for name in names:
                    apply(workdir / "data" / name)
                status, err = self.start(workdir=workdir).finish()
                what = "%s %s" % (damage, " and ".join(names))
                self.assertEqual(status, 1, what)
                self.assert_reported(err, r"^stickscope: cannot load data/%s: .+$" % names[0],
                                     what)


# On sdl12-compat, SDL 2 presents each frame through OpenGL, which on Xvfb is
# Mesa's llvmpipe: under memcheck, loading it and compiling its shaders with
# LLVM takes 16 s or more to the first frame, over 30 s beside other tests.
# SDL 2's software renderer, without an OpenGL window, leaves the program's
# own calls as they were. SDL 1.2 knows neither variable.
SOFTWARE_RENDERING = {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}

# Frames between an allocation and the code it was made for: the allocator
# itself, and SDL, which allocates surfaces and the like when the program asks.
ON_BEHALF_OBJECTS = ("vgpreload_memcheck", "libc.so", "libSDL")


class UnderMemcheck(ProgramTestCase):
    """One run through valgrind's memcheck: no invalid access, no use of
    uninitialised values, and no block lost that the program allocated, itself
    or through SDL. What Xlib allocates and loses for itself is Xlib's."""

    def test_a_few_combinations_then_exit(self):
        report = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-memcheck-")) / "report.xml"
        self.addCleanup(shutil.rmtree, report.parent)
        # SDL 2's D-Bus library forks to start a session bus; the child's
        # report would land in the same file.
        program = self.start(wrapper=["valgrind", "--tool=memcheck", "--leak-check=full",
                                      "--track-origins=yes", "--child-silent-after-fork=yes",
                                      "--xml=yes", "--xml-file=%s" % report],
                             env=SOFTWARE_RENDERING)
        self.wait_until_drawn()
        for what, keys, lit in COMBINATIONS[:3]:
            self.xvfb.keys_down(keys)
            self.assert_screen(lit, what)
            self.xvfb.keys_up(keys)
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish()[0], 0)
        problems = [self.describe(error) for error in ElementTree.parse(report).iter("error")
                    if self.counts(error)]
        self.assertEqual(problems, [])

    @staticmethod
    def counts(error):
        if not error.findtext("kind").startswith("Leak_"):
            return True
        if error.findtext("kind") != "Leak_DefinitelyLost":
            return False
        callers = [frame.findtext("obj") or "" for frame in error.iter("frame")]
        allocating = next((obj for obj in callers
                           if not any(name in obj for name in ON_BEHALF_OBJECTS)), "")
        return allocating == PROGRAM

    @staticmethod
    def describe(error):
        frames = ["%s (%s)" % (frame.findtext("fn"), frame.findtext("obj"))
                  for frame in error.iter("frame")]
        return "%s: %s" % (error.findtext("kind"), " <- ".join(frames))


class ScalesTheWindow(ProgramTestCase):
    """On sdl12-compat the program asks for a window twice the screen's size
    with sharp pixels, where the user has set neither scale nor method."""

    SCALE = 2
    # The rest of the sdl12-compat run sets a scale of 1.
    NO_USER_SCALE = {"SDL12COMPAT_WINDOW_SCALING": None, "SDL12COMPAT_SCALE_METHOD": None}

    def test_every_frame_scaled_twice_pixel_for_pixel(self):
        program = self.start(env=self.NO_USER_SCALE)
        self.wait_until_drawn()
        self.assert_follows(COMBINATIONS[:3])
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))

    def test_users_scale_method_wins(self):
        """Linear scaling blends neighbouring pixels at every edge of the
        pictures: colours that neither picture has."""
        program = self.start(env=dict(self.NO_USER_SCALE, SDL12COMPAT_SCALE_METHOD="linear"))
        frame = harness.expected_frame(DATA_DIR, [])
        sharp = harness.scaled(frame, self.SCALE)
        pixels = len(sharp) * len(sharp[0])

        def mostly_drawn(screen):
            same = sum(a == b for row_s, row_e in zip(screen, sharp) for a, b in zip(row_s, row_e))
            return same > 0.8 * pixels

        screen = self.xvfb.wait_for(mostly_drawn)
        self.assertTrue(mostly_drawn(screen), "the frame at twice the size")
        colours = {pixel for row in frame for pixel in row}
        blended = sum(pixel not in colours for row in screen for pixel in row)
        self.assertGreater(blended, 0.05 * pixels)
        self.xvfb.keys_down(["Escape"])
        self.assertEqual(program.finish(), (0, ""))


if __name__ == "__main__":
    unittest.main()
