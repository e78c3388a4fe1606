#!/usr/bin/python3
"""stickrules's headings, as tests/rules/headings.c prints them, against the
heading's definition written here over a session's whole history (each
point's start found by looking back, the settle as runs of the policy's
value) rather than step by step as the library keeps it: first a table of
short sequences worked out by hand, which the definition must give too; then
random sequences of sets and times through the six rules, under each policy
and settle.

    test_headings.py [--native COMMAND...] -- COMMAND...

COMMAND runs headings (through its emulator in a cross build); with --native,
the same program built for this machine must print exactly the same.
"""

import pathlib
import random
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from test_answers import BIT_ORDER, MODEL, RULES  # noqa: E402  (the rules' model)

COMMAND = []
NATIVE = []
POINT_ORDER = "N NNW NW WNW W WSW SW SSW S SSE SE ESE E ENE NE NNE".split()
POLICIES = ["neutral", "last", "first"]
SETTLES = [0, 17, 50]


def mask_of(contacts):
    return sum(1 << BIT_ORDER.index(c) for c in contacts)


def collapsed(events):
    """(time, lit) with lines at the same time collapsed to the last."""
    states = []
    for time, lit in events:
        if states and states[-1][0] == time:
            states.pop()
        states.append((time, lit))
    return states


def policy_values(states, policy):
    """The policy's value at each state, from the history up to it."""
    values = []
    for i, (_, lit) in enumerate(states):
        start = {}
        for point in lit:
            j = i
            while j > 0 and point in states[j - 1][1]:
                j -= 1
            start[point] = states[j][0]
        previous = values[-1] if values else None
        if policy == "neutral":
            value = next(iter(lit)) if len(lit) == 1 else None
        elif policy == "first" and previous in lit:
            value = previous
        elif lit:
            moment = (max if policy == "last" else min)(start.values())
            began = [p for p in lit if start[p] == moment]
            value = began[0] if len(began) == 1 else None
        else:
            value = None
        values.append(value)
    return values


def heading_at(states, policy, settle, time):
    """The value of the latest run of the policy's value that lasted settle
    ms and reached it by `time`; none before any did."""
    values = policy_values(states, policy)
    runs = []
    for (start, _), value in zip(states, values):
        if not runs or runs[-1][1] != value:
            runs.append([start, value])
    heading = None
    for i, (start, value) in enumerate(runs):
        end = runs[i + 1][0] if i + 1 < len(runs) else float("inf")
        if start + settle <= min(time, end):
            heading = value
    return heading


def expected_headings(events, policy, settle):
    """The heading after each event: the definition's at its time, as if no
    event came after it."""
    return [heading_at(collapsed(events[:i + 1]), policy, settle, events[i][0])
            for i in range(len(events))]


def lit_points(rule, contacts):
    return set(POINT_ORDER.index(name) for name in MODEL[rule](set(contacts)))


def run(command, policy, settle, lines):
    return subprocess.run([*command, policy, str(settle)], input="".join(lines), check=True,
                          capture_output=True, text=True, timeout=60).stdout


def headings_of(policy, settle, sequence):
    """The library's headings, by rule, after each (time, contacts)."""
    lines = [f"{time} {mask_of(contacts):x}\n" for time, contacts in sequence]
    rows = [line.split()[2:] for line in run(COMMAND, policy, settle, lines).splitlines()]
    return [[None if row[rule] == "-" else POINT_ORDER.index(row[rule]) for row in rows]
            for rule in range(len(RULES))]


UP, UP_LEFT, LEFT, DOWN, UP_RIGHT = "Up", "Up-Left", "Left", "Down", "Up-Right"
WORN = [(0, [UP]), (100, [UP, DOWN]), (200, [UP])]
WORN_RELEASED = [(0, [UP]), (100, [UP, DOWN]), (200, [DOWN])]
WORN_REVERSED = [(0, [DOWN]), (100, [UP, DOWN]), (200, [DOWN])]
WORN_AT_ONCE = [(0, [UP, DOWN]), (100, [UP])]
IN_A_ROW = [(0, [UP]), (50, [UP, UP_LEFT]), (100, [UP, UP_LEFT, LEFT]), (150, [UP_LEFT, LEFT]),
            (200, [LEFT])]
# A fast roll from Up to Up-Right that EXCLUSIVE leaves dark for a frame, then
# frames with the same contacts.
DARK_ROLL = [(0, [UP]), (100, [UP, UP_RIGHT]), (116, [UP_RIGHT]), (132, [UP_RIGHT]),
             (133, [UP_RIGHT]), (165, [UP_RIGHT]), (166, [UP_RIGHT])]
# The policy gives N at 100 and W at 150.
BOUNDARY = [(0, []), (100, [UP]), (150, [LEFT]), (199, [LEFT]), (200, [LEFT])]
# A second line at 100 takes the place of the first: Up has been held since 0.
SAME_TIME = [(0, [UP]), (50, [UP, LEFT]), (100, [LEFT]), (100, [UP, LEFT])]

# (rule, policy, settle, sequence, the heading after each line), by hand.
CASES = [
    ("CARDINAL FIRST", "last", 0, WORN, "N S N"),
    ("CARDINAL FIRST", "first", 0, WORN, "N N N"),
    ("CARDINAL FIRST", "neutral", 0, WORN, "N - N"),
    ("16-WAY", "first", 0, WORN_RELEASED, "N N S"),
    ("16-WAY", "last", 0, WORN_RELEASED, "N S S"),
    ("EXCLUSIVE", "last", 0, WORN_REVERSED, "S N S"),
    ("EXCLUSIVE", "first", 0, WORN_REVERSED, "S S S"),
    ("DIAGONAL FIRST", "last", 0, WORN_AT_ONCE, "- N"),
    ("DIAGONAL FIRST", "first", 0, WORN_AT_ONCE, "- N"),
    ("DIAGONAL FIRST", "neutral", 0, WORN_AT_ONCE, "- N"),
    ("4-WAY CW", "last", 0, IN_A_ROW, "N N W W W"),
    ("4-WAY CW", "first", 0, IN_A_ROW, "N N N W W"),
    ("4-WAY CW", "neutral", 0, IN_A_ROW, "N N - W W"),
    ("CARDINAL FIRST", "last", 0, IN_A_ROW, "N N W W W"),
    ("16-WAY", "last", 0, IN_A_ROW, "N NNW WNW WNW W"),
    ("4-WAY CCW", "first", 0, IN_A_ROW, "N W W W W"),
    ("EXCLUSIVE", "last", 0, DARK_ROLL, "N - NE NE NE NE NE"),
    ("EXCLUSIVE", "last", 17, DARK_ROLL, "- N N N NE NE NE"),
    ("EXCLUSIVE", "neutral", 50, DARK_ROLL, "- N N N N N NE"),
    ("CARDINAL FIRST", "last", 50, BOUNDARY, "- - N N W"),
    ("CARDINAL FIRST", "last", 0, BOUNDARY, "- N W W W"),
    ("CARDINAL FIRST", "first", 0, SAME_TIME, "N N W N"),
    ("CARDINAL FIRST", "last", 0, SAME_TIME, "N W W W"),
]


def random_sequence(seed):
    """Sets and times as a stick gives them: mostly a neighbour pressed or
    released, now and then a jump; steps from 0 ms (two lines at once) to
    over a settle."""
    chance = random.Random(seed)
    held, time, sequence = set(), 0, []
    for _ in range(120):
        roll = chance.random()
        if roll < 0.6:
            held ^= {chance.choice(BIT_ORDER)}
        elif roll < 0.8:
            held = set(chance.sample(BIT_ORDER, chance.randint(0, 3)))
        time += chance.choice([0, 1, 16, 16, 17, 33, 49, 50, 51, 120])
        sequence.append((time, sorted(held)))
    return sequence


class Headings(unittest.TestCase):
    def test_the_definition_gives_the_hand_worked_table(self):
        for rule, policy, settle, sequence, expected in CASES:
            events = [(time, lit_points(RULES.index(rule), c)) for time, c in sequence]
            got = expected_headings(events, policy, settle)
            self.assertEqual(" ".join("-" if h is None else POINT_ORDER[h] for h in got), expected,
                             f"{rule}, {policy}:{settle}")

    def test_the_library_gives_the_hand_worked_table(self):
        for rule, policy, settle, sequence, expected in CASES:
            got = headings_of(policy, settle, sequence)[RULES.index(rule)]
            self.assertEqual(" ".join("-" if h is None else POINT_ORDER[h] for h in got), expected,
                             f"{rule}, {policy}:{settle}")

    def test_random_sequences_through_the_six_rules(self):
        for seed in range(4):
            sequence = random_sequence(seed)
            for policy in POLICIES:
                for settle in SETTLES:
                    got = headings_of(policy, settle, sequence)
                    for rule, name in enumerate(RULES):
                        events = [(time, lit_points(rule, c)) for time, c in sequence]
                        self.assertEqual(got[rule], expected_headings(events, policy, settle),
                                         f"seed {seed}, {name}, {policy}:{settle}")

    def test_the_wrap_of_the_millisecond_count_does_no_harm(self):
        """The same sequence with its times counted on past 2^32, as
        SDL_GetTicks wraps, 5 ms after one line or another, gives the same
        headings."""
        sequence = random_sequence(5)
        for line in range(3, len(sequence), 23):
            start = 2**32 - 5 - sequence[line][0]
            wrapped = [((start + time) % 2**32, c) for time, c in sequence]
            for policy in POLICIES:
                for settle in SETTLES:
                    self.assertEqual(headings_of(policy, settle, wrapped),
                                     headings_of(policy, settle, sequence),
                                     f"wrapped after line {line}, {policy}:{settle}")

    def test_an_unknown_policy_is_refused(self):
        done = subprocess.run([*COMMAND, "latest", "0"], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 2)


class SameAsNative(unittest.TestCase):
    def test_prints_what_the_native_build_prints(self):
        lines = [f"{time} {mask_of(c):x}\n" for time, c in random_sequence(7)]
        for policy in POLICIES:
            for settle in SETTLES:
                self.assertEqual(run(COMMAND, policy, settle, lines),
                                 run(NATIVE, policy, settle, lines))


if __name__ == "__main__":
    args = sys.argv[1:]
    split = args.index("--")
    if args[:1] == ["--native"]:
        NATIVE.extend(args[1:split])
    COMMAND.extend(args[split + 1:])
    if not NATIVE:
        del SameAsNative
    unittest.main(argv=sys.argv[:1], verbosity=2)
