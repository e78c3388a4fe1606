#!/usr/bin/python3
"""The rules' worked example, example/move_sprite.c, on SDL's dummy video
driver with a fake joystick 0 (tests/e2e/fake_joystick.py) as the console's
stick: contacts held through its buttons, together or one after another,
the rule and the heading's policy named on the command line, the sprite's
way by the heading, and START to end it.

    test_example.py EXAMPLE     (STICKSCOPE_FAKE_JOYSTICK_SHIM names the library)
"""

import os
import pathlib
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))

from fake_joystick import FakeJoystick  # noqa: E402

EXAMPLE = None
START = (156, 116)
UP, UP_LEFT, LEFT, DOWN, EXIT = 0, 1, 2, 4, 8
# Long enough for some twenty frames of 16 ms.
HOLD_SECONDS = 0.4
CARDINALS = {"N", "W", "S", "E"}


def play(arguments, presses):
    """The example's output with each group of contacts in `presses`
    pressed in turn, held a while after each, then START."""
    with FakeJoystick() as pad:
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", **pad.env)
        program = subprocess.Popen([EXAMPLE, *arguments], env=env, stdout=subprocess.PIPE,
                                   text=True)
        try:
            first = program.stdout.readline()
            for group in presses:
                for contact in group:
                    pad.button(contact, True)
                time.sleep(HOLD_SECONDS)
            pad.button(EXIT, True)
            rest, _ = program.communicate(timeout=10)
        finally:
            program.kill()
            program.wait()
    return [first.strip(), *rest.splitlines()], program.returncode


def place(line):
    x, y = line.rsplit(" at ", 1)[-1].split(", ")
    return int(x), int(y)


def sign(value):
    return (value > 0) - (value < 0)


def legs(lines):
    """Each heading the sprite went by, with its move while it held."""
    marks = [line for line in lines if line.startswith(("heading ", "sprite at "))]
    return [(mark.split()[1], (place(end)[0] - place(mark)[0], place(end)[1] - place(mark)[1]))
            for mark, end in zip(marks, marks[1:])]


class Example(unittest.TestCase):
    def check_legs(self, lines):
        """Each leg goes the heading's way, and nowhere while it is none."""
        for heading, (dx, dy) in legs(lines):
            if heading == "none":
                self.assertEqual((dx, dy), (0, 0), lines)
            if heading in ("N", "S"):
                self.assertEqual(dx, 0, lines)
            if heading in ("W", "E"):
                self.assertEqual(dy, 0, lines)

    def test_the_rule_chosen_lights_and_the_heading_moves_the_sprite(self):
        # (rule, policy (last if none), contacts, what the rule lights, the
        # last heading, sign of the sprite's x and y steps)
        cases = [
            ("16-WAY", None, [UP, UP_LEFT], "NNW", "NNW", (-1, -1)),
            ("CARDINAL FIRST", None, [UP, UP_LEFT], "N", "N", (0, -1)),
            ("4-WAY CCW", "first", [UP, UP_LEFT], "W", "W", (-1, 0)),
            # Nothing lit, nothing printed: the sprite stays.
            ("EXCLUSIVE", "last:50", [UP, UP_LEFT], None, "none", (0, 0)),
            # A worn stick's N and S: neither, under neutral.
            ("DIAGONAL FIRST", "neutral", [UP, DOWN], "N+S", "none", (0, 0)),
        ]
        for rule, policy, contacts, lit, heading, way in cases:
            with self.subTest(rule=rule, policy=policy):
                lines, status = play([rule, *([policy] if policy else [])], [contacts])
                self.assertEqual(status, 0, lines)
                shown = (policy or "last").split(":")
                self.assertEqual(lines[0], f"rule {rule}, heading {shown[0]}:"
                                 f"{shown[1] if len(shown) > 1 else 0}; START or Escape ends")
                lights = [line for line in lines if line.startswith("lights ")]
                headings = [line.split()[1] for line in lines if line.startswith("heading ")]
                # A contact's press may come a frame before the other's.
                self.assertEqual(lights[-1:], [f"lights {lit}"] if lit else [], lines)
                # The heading starts as none, and is printed when it changes.
                self.assertEqual((headings or ["none"])[-1], heading, lines)
                dx, dy = place(lines[-1])[0] - START[0], place(lines[-1])[1] - START[1]
                self.assertEqual((sign(dx), sign(dy)), way, lines)
                if way != (0, 0):
                    self.assertGreaterEqual(abs(dx) + abs(dy), 10, lines)
                self.check_legs(lines)

    def test_four_way_moves_along_one_axis_at_a_time(self):
        """Up + Up-Left + Left under 4-WAY CW, closed together or one after
        another, under each policy: N, W or none, never a diagonal."""
        for presses in ([[UP, UP_LEFT, LEFT]], [[UP], [UP_LEFT], [LEFT]]):
            for policy in ("last", "first", "neutral"):
                with self.subTest(presses=presses, policy=policy):
                    lines, status = play(["4-WAY CW", policy], presses)
                    self.assertEqual(status, 0, lines)
                    self.assertLessEqual({h for h, _ in legs(lines)}, {"N", "W", "none"}, lines)
                    self.check_legs(lines)
                    if len(presses) > 1:
                        final = {"last": "W", "first": "N", "neutral": "none"}[policy]
                        self.assertEqual(legs(lines)[-1][0], final, lines)

    def test_last_follows_the_contact_closed_last(self):
        """Under CARDINAL FIRST, which lights both N and W for Up and Left,
        `last` goes the way of the one closed last."""
        for first, then, heading, way in [(UP, LEFT, "W", (-1, 0)), (LEFT, UP, "N", (0, -1))]:
            with self.subTest(heading=heading):
                lines, status = play(["CARDINAL FIRST"], [[first], [then]])
                self.assertEqual(status, 0, lines)
                self.assertEqual([h for h, _ in legs(lines)][-2:],
                                 [{"W": "N", "N": "W"}[heading], heading], lines)
                _, (dx, dy) = legs(lines)[-1]
                self.assertEqual((sign(dx), sign(dy)), way, lines)
                self.check_legs(lines)

    def test_an_unknown_rule_or_policy_is_refused(self):
        for arguments in (["8-WAY"], ["16-WAY", "latest"], ["16-WAY", "last:1001"],
                          ["16-WAY", "last:"], ["16-WAY", "last:-5"], ["16-WAY", "last", "x"]):
            with self.subTest(arguments=arguments):
                done = subprocess.run([EXAMPLE, *arguments], capture_output=True, text=True,
                                      timeout=10, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
                self.assertEqual(done.returncode, 2)
                self.assertIn('"CARDINAL FIRST"', done.stderr)
                self.assertIn("neutral, last, first", done.stderr)


if __name__ == "__main__":
    EXAMPLE = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
