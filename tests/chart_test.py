#!/usr/bin/python3
"""The chart that generators/chart.py writes, against what the README says of the
rules and what the program's frames show.

    chart_test.py COMMAND...    COMMAND runs chart_frames, as for chart.py
"""

import pathlib
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "generators"))

import chart  # noqa: E402

FRAMES_COMMAND = []

# Written out from the README's description of each rule.
EXPECTED_ROWS = [
    "| nothing | — | — | — | — | — | — |",
    "| Up-Left | NW | NW | NW | NW | N | W |",
    "| Down-Right | SE | SE | SE | SE | S | E |",
    "| Up + Up-Left | NNW | N | NW | — | N | W |",
    "| Right + Up-Right | ENE | E | NE | — | E | N |",
    "| Down-Left + Down + Down-Right | SSW SSE | S | SW SE | — | S | S E |",
    "| Left + Down-Left + Down | — | W S | SW | — | W S | S |",
    # The deliberate exception: Up does not put WNW out, Down-Left does.
    "| Up + Up-Left + Left | WNW | N W | NW | — | N W | W |",
    "| Up-Left + Left + Down-Left | WSW | W | NW SW | — | W | W S |",
    "| Up-Left + Down-Right | NW SE | NW SE | NW SE | NW SE | N S | W E |",
]

SOUND_NAMES = [
    "nothing",
    "Up", "Up-Left", "Left", "Down-Left", "Down", "Down-Right", "Right", "Up-Right",
    "Up + Up-Left", "Up-Left + Left", "Left + Down-Left", "Down-Left + Down",
    "Down + Down-Right", "Down-Right + Right", "Right + Up-Right", "Up-Right + Up",
    "Up + Up-Left + Left", "Up-Left + Left + Down-Left", "Left + Down-Left + Down",
    "Down-Left + Down + Down-Right", "Down + Down-Right + Right",
    "Down-Right + Right + Up-Right", "Right + Up-Right + Up", "Up-Right + Up + Up-Left",
]

# Where each compass point's cell sits on its panel's grid, as (column, row):
# a 5x5 grid of cells 9 pixels wide for the sixteen-way panel, a 3x3 grid of
# cells 17 wide and 19 apart for the others.
SIXTEEN_WAY_CELLS = {
    "N": (2, 0), "NNW": (1, 0), "NW": (0, 0), "WNW": (0, 1), "W": (0, 2), "WSW": (0, 3),
    "SW": (0, 4), "SSW": (1, 4), "S": (2, 4), "SSE": (3, 4), "SE": (4, 4), "ESE": (4, 3),
    "E": (4, 2), "ENE": (4, 1), "NE": (4, 0), "NNE": (3, 0),
}
EIGHT_WAY_CELLS = {
    "N": (1, 0), "NW": (0, 0), "W": (0, 1), "SW": (0, 2), "S": (1, 2), "SE": (2, 2),
    "E": (2, 1), "NE": (2, 0),
}
SIXTEEN_WAY_OFFSETS = [0, 11, 23, 35, 46]
PANEL_ORIGINS = [(22, 5), (133, 5), (243, 5), (22, 116), (133, 116), (243, 116)]


def cell_centre(panel, point):
    ox, oy = PANEL_ORIGINS[panel]
    if panel == chart.SIXTEEN_WAY:
        column, row = SIXTEEN_WAY_CELLS[point]
        return ox + SIXTEEN_WAY_OFFSETS[column] + 4, oy + SIXTEEN_WAY_OFFSETS[row] + 4
    column, row = EIGHT_WAY_CELLS[point]
    return ox + 19 * column + 8, oy + 19 * row + 8


def looks_lit(rgb):
    return max(rgb) >= 200


class Chart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.combinations = chart.read_combinations(FRAMES_COMMAND, chart.SOUND + chart.WORN)
        cls.files = dict(chart.chart_files(cls.combinations))
        cls.table = cls.files[chart.TABLE_FILE].splitlines()

    def test_rows_read_as_the_rules_are_described(self):
        for row in EXPECTED_ROWS:
            self.assertIn(row, self.table)

    def test_every_combination_a_stick_makes_in_ring_order(self):
        header = self.table.index("## What a stick can make")
        first = self.table.index("| " + " | ".join(["held", *chart.PANEL_TITLES]) + " |", header)
        rows = self.table[first + 2:first + 2 + len(SOUND_NAMES) + 1]
        self.assertEqual([row.split(" | ")[0].lstrip("| ") for row in rows[:-1]], SOUND_NAMES)
        self.assertEqual(rows[-1], "", "the table ends after the last triple")

    def test_each_frame_lights_the_cells_its_row_names(self):
        for c in self.combinations:
            for panel, points in enumerate(c.lit):
                cells = SIXTEEN_WAY_CELLS if panel == chart.SIXTEEN_WAY else EIGHT_WAY_CELLS
                for point in cells:
                    lit = looks_lit(c.frame.getpixel(cell_centre(panel, point)))
                    self.assertEqual(lit, point in points,
                                     f"{chart.held_name(c.held)}, panel {panel}, {point}")

    def test_the_first_rows_are_the_top_of_the_chart(self):
        whole, first_rows = self.files[chart.CHART_FILE], self.files[chart.FIRST_ROWS_FILE]
        self.assertLessEqual(whole.width, 1600)
        self.assertEqual(first_rows.width, whole.width)
        self.assertLess(first_rows.height, whole.height)
        self.assertEqual(first_rows.tobytes(),
                         whole.crop((0, 0, *first_rows.size)).tobytes())


class Differs(unittest.TestCase):
    def test_pictures_are_compared_by_pixels_not_bytes(self):
        picture = Image.new("RGB", (4, 3), (10, 20, 30))
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "picture.png"
            picture.convert("P", palette=Image.ADAPTIVE).save(path)
            self.assertFalse(chart.differs(path, picture))
            other = picture.copy()
            other.putpixel((3, 2), (10, 20, 31))
            self.assertTrue(chart.differs(path, other))
            self.assertTrue(chart.differs(path, picture.crop((0, 0, 4, 2))))
            self.assertTrue(chart.differs(pathlib.Path(folder) / "missing.png", picture))


if __name__ == "__main__":
    FRAMES_COMMAND.extend(sys.argv[1:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
