#!/usr/bin/python3
"""stickrules's answers, as tests/rules/answers.c prints them, against a
model of each rule written from the README's description of it: every set of
the eight contacts through each of the six rules, the names, the bearings,
the stick's zones over a grid of positions and beyond SDL's range, and
positions exactly on the zones' edges.

    test_answers.py [--native COMMAND...] -- COMMAND...

COMMAND runs answers (through its emulator in a cross build); with --native,
the same program built for this machine must print exactly the same.
"""

import math
import pathlib
import subprocess
import sys
import unittest

TESTS = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
sys.path.insert(0, str(TESTS.parent / "generators"))

import chart_test  # noqa: E402  (its rows written out from the README)
import draw_pictures  # noqa: E402  (the labels the background picture shows)

COMMAND = []
NATIVE = []

# The contacts by name, with where each points: its compass bearing,
# clockwise from N as seen on the screen.
CONTACTS = {"Up": 0, "Up-Right": 45, "Right": 90, "Down-Right": 135, "Down": 180,
            "Down-Left": 225, "Left": 270, "Up-Left": 315}
# The order of the bits in a set: round the stick from Up, counter-clockwise.
BIT_ORDER = ["Up", "Up-Left", "Left", "Down-Left", "Down", "Down-Right", "Right", "Up-Right"]
POINTS = {"N": 0, "NNE": 22.5, "NE": 45, "ENE": 67.5, "E": 90, "ESE": 112.5, "SE": 135,
          "SSE": 157.5, "S": 180, "SSW": 202.5, "SW": 225, "WSW": 247.5, "W": 270,
          "WNW": 292.5, "NW": 315, "NNW": 337.5}
RULES = ["16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW", "4-WAY CCW"]


def point_at(bearing):
    return next(name for name, b in POINTS.items() if b == bearing % 360)


def contact_at(bearing):
    return next(name for name, b in CONTACTS.items() if b == bearing % 360)


def is_cardinal(contact):
    return CONTACTS[contact] % 90 == 0


def neighbours(contact):
    return {contact_at(CONTACTS[contact] + 45), contact_at(CONTACTS[contact] - 45)}


def alone(contact, held):
    return contact in held and not neighbours(contact) & held


# Each rule as the README describes it, over a set of contact names.

def sixteen_way(held):
    """Each contact held without either neighbour lights its own point; two
    neighbours held together light the point between them, unless the
    cardinal beyond their diagonal is held as well. WNW is the exception:
    only Down-Left puts it out, Up does not."""
    lit = {point_at(CONTACTS[c]) for c in held if alone(c, held)}
    for bearing in (b for b in POINTS.values() if b % 45):
        pair = {contact_at(bearing - 22.5), contact_at(bearing + 22.5)}
        if not pair <= held:
            continue
        diagonal = next(c for c in pair if not is_cardinal(c))
        cardinal = next(c for c in pair if is_cardinal(c))
        beyond = contact_at(2 * CONTACTS[diagonal] - CONTACTS[cardinal])
        if point_at(bearing) == "WNW":
            beyond = "Down-Left"
        if beyond not in held:
            lit.add(point_at(bearing))
    return lit


def cardinal_first(held):
    """A held cardinal always lights, a diagonal only without its
    neighbouring cardinals."""
    return {point_at(CONTACTS[c]) for c in held if is_cardinal(c) or alone(c, held)}


def diagonal_first(held):
    """A held diagonal always lights, a cardinal only without its
    neighbouring diagonals."""
    return {point_at(CONTACTS[c]) for c in held if not is_cardinal(c) or alone(c, held)}


def exclusive(held):
    """A contact lights only held without either neighbour."""
    return {point_at(CONTACTS[c]) for c in held if alone(c, held)}


def four_way_cw(held):
    """A diagonal counts as the cardinal clockwise from it, and a held
    cardinal always wins: over the diagonal, when the diagonal's other
    cardinal is held."""
    lit = {point_at(CONTACTS[c]) for c in held if is_cardinal(c)}
    for diagonal in (c for c in held if not is_cardinal(c)):
        if contact_at(CONTACTS[diagonal] - 45) not in held:
            lit.add(point_at(CONTACTS[diagonal] + 45))
    return lit


def four_way_ccw(held):
    """A diagonal counts as the cardinal counter-clockwise from it, and a held
    diagonal always wins: a held cardinal lights unless a diagonal beside it
    counts as another cardinal."""
    lit = {point_at(CONTACTS[d] - 45) for d in held if not is_cardinal(d)}
    for cardinal in (c for c in held if is_cardinal(c)):
        if contact_at(CONTACTS[cardinal] - 45) not in held:
            lit.add(point_at(CONTACTS[cardinal]))
    return lit


MODEL = [sixteen_way, cardinal_first, diagonal_first, exclusive, four_way_cw, four_way_ccw]


def held_of(mask):
    return {name for bit, name in enumerate(BIT_ORDER) if mask & (1 << bit)}


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=60).stdout


def lines_of(output, kind):
    return [line.split()[1:] for line in output.splitlines() if line.startswith(kind + " ")]


class Model(unittest.TestCase):
    """The model itself against the rows written out from the README."""

    def test_model_lights_the_readmes_rows(self):
        for row in chart_test.EXPECTED_ROWS:
            cells = [cell.strip() for cell in row.strip("| ").split(" | ")]
            held = set() if cells[0] == "nothing" else set(cells[0].split(" + "))
            for rule, cell in zip(MODEL, cells[1:]):
                expected = set() if cell == "—" else set(cell.split())
                self.assertEqual(rule(held), expected, f"{row}: {rule.__name__}")


class Answers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.output = run(COMMAND)

    def test_every_set_through_every_rule(self):
        sets = lines_of(self.output, "set")
        self.assertEqual([int(s[0], 16) for s in sets], list(range(256)))
        for mask, *answers in sets:
            held = held_of(int(mask, 16))
            for rule, name, answer in zip(MODEL, RULES, answers):
                lit = set() if answer == "-" else set(answer.split("+"))
                self.assertEqual(lit, rule(held), f"{sorted(held)}, {name}")

    def test_names_and_bearings(self):
        rules = {int(r[0]): " ".join(r[1:]) for r in lines_of(self.output, "rule")}
        # The names the screen draws for its panels, in its order.
        self.assertEqual(rules, {-1: "(null)", **dict(enumerate(RULES)), 6: "(null)"})
        self.assertEqual(RULES, draw_pictures.rule_names())
        points = {int(p[0]): (p[1], float(p[2])) for p in lines_of(self.output, "point")}
        self.assertEqual(points.pop(-1), ("(null)", -1))
        self.assertEqual(points.pop(16), ("(null)", -1))
        names = [points[i][0] for i in range(16)]
        self.assertEqual("+".join(names), "N+NNW+NW+WNW+W+WSW+SW+SSW+S+SSE+SE+ESE+E+ENE+NE+NNE")
        self.assertEqual({name: bearing for name, bearing in points.values()}, POINTS)

    def test_directions_and_policies(self):
        """Each point's direction 1024 long, rounded, from its bearing; none
        for no point (-1) or one out of range."""
        directions = {int(p): (int(dx), int(dy)) for p, dx, dy in lines_of(self.output, "direction")}
        names = "N NNW NW WNW W WSW SW SSW S SSE SE ESE E ENE NE NNE".split()
        for point, name in enumerate(names):
            radians = math.radians(POINTS[name])
            self.assertEqual(directions.pop(point),
                             (round(1024 * math.sin(radians)), round(-1024 * math.cos(radians))),
                             name)
        self.assertEqual(directions, {-2: (0, 0), -1: (0, 0), 16: (0, 0)})
        policies = {int(p): name for p, name in lines_of(self.output, "policy")}
        self.assertEqual(policies, {-1: "(null)", 0: "neutral", 1: "last", 2: "first", 3: "(null)"})

    def test_a_rule_out_of_range_lights_nothing(self):
        self.assertIn("answer of rule -1 to all eight: 0", self.output)
        self.assertIn("answer of rule 6 to all eight: 0", self.output)

    def test_stick_zones_over_the_whole_range(self):
        """Half way out or more, the contacts less than 33.75 degrees from
        where the stick points; positions within a hundredth of a degree of
        a zone's edge are left to the pad's boundary cases."""
        for x, y, mask in lines_of(self.output, "stick"):
            x, y = int(x), int(y)
            bearing = math.degrees(math.atan2(x, -y)) % 360
            if x * x + y * y < 16384 * 16384:
                expected = set()
            else:
                offsets = {c: abs((bearing - b + 180) % 360 - 180) for c, b in CONTACTS.items()}
                if any(abs(offset - 33.75) < 0.01 for offset in offsets.values()):
                    continue
                expected = {c for c, offset in offsets.items() if offset < 33.75}
            self.assertEqual(held_of(int(mask, 16)), expected, f"stick at ({x}, {y})")


    def test_a_stick_beyond_the_range_keeps_its_direction(self):
        """Twice a position half way out or more, and the farthest multiple
        an int holds, close what the position closes: beyond the range on
        every side, the direction counts, not each axis cut at its end."""
        grid = {(int(x), int(y)): mask for x, y, mask in lines_of(self.output, "stick")}
        far = lines_of(self.output, "far")
        self.assertGreater(len(far), 6000)
        for x, y, twice, farthest in far:
            x, y = int(x), int(y)
            bearing = math.degrees(math.atan2(x, -y)) % 360
            if any(abs(abs((bearing - b + 180) % 360 - 180) - 33.75) < 0.01
                   for b in CONTACTS.values()):
                continue
            self.assertEqual((twice, farthest), (grid[x, y], grid[x, y]), f"({x}, {y})")

    def test_version_number_is_its_parts(self):
        [[major, minor, patch, number]] = lines_of(self.output, "version")
        self.assertEqual(int(number), int(major) * 10000 + int(minor) * 100 + int(patch))


class Edges(unittest.TestCase):
    """Positions exactly on an edge, worked out by hand: each zone's edge
    33.75 degrees from a contact's point (twice one of the vectors that
    bound its reach, so exactly on it) closes only the contact within
    11.25 degrees, never the one whose reach it bounds; exactly half way out
    closes, a unit less does not."""

    CASES = [
        # x, y, the contacts closed
        (-18204, -27246, {"Up-Left"}),  # 326.25 degrees: Up's reach begins
        (18204, -27246, {"Up-Right"}),  # 33.75: Up's ends
        (-32138, -6392, {"Left"}),  # 281.25: Up-Left's begins
        (-6392, -32138, {"Up"}),  # 348.75: Up-Left's ends
        (-27246, 18204, {"Down-Left"}),  # 236.25: Left's begins
        (-27246, -18204, {"Up-Left"}),  # 303.75: Left's ends
        (-6392, 32138, {"Down"}),  # 191.25: Down-Left's begins
        (-32138, 6392, {"Left"}),  # 258.75: Down-Left's ends
        (18204, 27246, {"Down-Right"}),  # 146.25: Down's begins
        (-18204, 27246, {"Down-Left"}),  # 213.75: Down's ends
        (32138, 6392, {"Right"}),  # 101.25: Down-Right's begins
        (6392, 32138, {"Down"}),  # 168.75: Down-Right's ends
        (27246, -18204, {"Up-Right"}),  # 56.25: Right's begins
        (27246, 18204, {"Down-Right"}),  # 123.75: Right's ends
        (6392, -32138, {"Up"}),  # 11.25: Up-Right's begins
        (32138, -6392, {"Right"}),  # 78.75: Up-Right's ends
        # Four times the first, beyond the range: taken back onto it exactly.
        (-36408, -54492, {"Up-Left"}),
        (0, -16384, {"Up"}),
        (0, -16383, set()),
        (16384, 0, {"Right"}),
        (-16384, 0, {"Left"}),
        (0, 16384, {"Down"}),
        (11586, 11586, {"Down-Right"}),  # 11586 * 11586 * 2 just over 16384 * 16384
        (11585, 11585, set()),  # just under
    ]

    def test_each_edge_closes_the_contact_within_it_alone(self):
        output = run([*COMMAND, *(str(v) for x, y, _ in self.CASES for v in (x, y))])
        closed = {(int(x), int(y)): held_of(int(mask, 16))
                  for x, y, mask in lines_of(output, "stick")}
        for x, y, expected in self.CASES:
            self.assertEqual(closed[x, y], expected, f"stick at ({x}, {y})")


class SameAsNative(unittest.TestCase):
    def test_prints_what_the_native_build_prints(self):
        self.assertEqual(run(COMMAND), run(NATIVE))
        edges = [str(v) for x, y, _ in Edges.CASES for v in (x, y)]
        self.assertEqual(run([*COMMAND, *edges]), run([*NATIVE, *edges]))


if __name__ == "__main__":
    args = sys.argv[1:]
    split = args.index("--")
    if args[:1] == ["--native"]:
        NATIVE.extend(args[1:split])
    COMMAND.extend(args[split + 1:])
    if not NATIVE:
        del SameAsNative
    unittest.main(argv=sys.argv[:1], verbosity=2)
