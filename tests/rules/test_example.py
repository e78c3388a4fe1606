#!/usr/bin/python3
"""The rules' worked example, example/move_sprite.c, on SDL's dummy video
driver with a fake joystick 0 (tests/e2e/fake_joystick.py) as the console's
stick: contacts held through its buttons, the rule named on the command
line, the sprite's way as the example turns what the rule lights into
movement, and START to end it.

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
UP, UP_LEFT, DOWN, EXIT = 0, 1, 4, 8
# Long enough for some twenty frames of 16 ms.
HOLD_SECONDS = 0.4


def play(rule, contacts):
    """The example's output with `contacts` held for a while, then START."""
    with FakeJoystick() as pad:
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", **pad.env)
        program = subprocess.Popen([EXAMPLE, rule], env=env, stdout=subprocess.PIPE, text=True)
        try:
            first = program.stdout.readline()
            for contact in contacts:
                pad.button(contact, True)
            time.sleep(HOLD_SECONDS)
            pad.button(EXIT, True)
            rest, _ = program.communicate(timeout=10)
        finally:
            program.kill()
            program.wait()
    return [first.strip(), *rest.splitlines()], program.returncode


def sprite_moved(lines):
    x, y = map(int, lines[-1].removeprefix("sprite at ").split(", "))
    return x - START[0], y - START[1]


class Example(unittest.TestCase):
    def test_the_rule_chosen_lights_and_moves_the_sprite(self):
        # (rule, contacts, what it lights, sign of the sprite's x and y steps)
        cases = [
            ("16-WAY", [UP, UP_LEFT], ["lights NNW"], (-1, -1)),
            ("CARDINAL FIRST", [UP, UP_LEFT], ["lights N"], (0, -1)),
            ("4-WAY CCW", [UP, UP_LEFT], ["lights W"], (-1, 0)),
            # Nothing lit, nothing printed: the sprite stays.
            ("EXCLUSIVE", [UP, UP_LEFT], [], (0, 0)),
            # A worn stick's N and S cancel out, by the example's choice.
            ("DIAGONAL FIRST", [UP, DOWN], ["lights N+S"], (0, 0)),
        ]
        for rule, contacts, lit, way in cases:
            with self.subTest(rule=rule):
                lines, status = play(rule, contacts)
                self.assertEqual(status, 0, lines)
                self.assertEqual(lines[0], f"rule {rule}; START or Escape ends")
                # A contact's press may come a frame before the other's.
                self.assertEqual(lines[1:-1][-len(lit):] if lit else lines[1:-1], lit)
                dx, dy = sprite_moved(lines)
                self.assertEqual(((dx > 0) - (dx < 0), (dy > 0) - (dy < 0)), way, lines)
                if way != (0, 0):
                    self.assertGreaterEqual(abs(dx) + abs(dy), 10, lines)

    def test_an_unknown_rule_is_refused(self):
        done = subprocess.run([EXAMPLE, "8-WAY"], capture_output=True, text=True, timeout=10,
                              env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
        self.assertEqual(done.returncode, 2)
        self.assertIn('"CARDINAL FIRST"', done.stderr)


if __name__ == "__main__":
    EXAMPLE = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
