#!/usr/bin/python3
"""Draws the program's two pictures, data/configs2ci.png and data/sel.png.

The background shows each panel as a ring of dark cells at the positions where
the program draws its markers, with the panel's rule written under it; the
marker is a lit cell whose top-left 9x9 pixels are the sixteen-way panel's
small lit cell.

Black, and every colour that a 16-bit screen cannot tell from black, is
see-through in both pictures, so no pixel here uses one of them.

    draw_pictures.py            write both pictures into data/
    draw_pictures.py --check    fail if the committed pictures differ from
                                what this script draws
"""

import argparse
import pathlib
import re
import sys

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
BACKGROUND_FILE = ROOT / "data" / "configs2ci.png"
MARKER_FILE = ROOT / "data" / "sel.png"

SCREEN_SIZE = (320, 240)
MARKER_SIZE = 17
SMALL_MARKER_SIZE = 9

BASE = (16, 20, 30)
PLATE = (34, 40, 60)
CELL = (52, 60, 86)
CELL_EDGE = (78, 88, 120)
TEXT = (200, 210, 230)
DIM_TEXT = (120, 132, 160)
LIT = (255, 190, 40)
LIT_EDGE = (255, 236, 160)
# Not on the screen, for the timelines (tools/timeline.py and the page's
# web/timeline.js, which a test holds to these): a warm red for a rule dark
# while a direction is held, and a bright cyan, which the screen never
# shows, for transients.
WARNING = (214, 64, 52)
TRANSIENT = (70, 230, 255)

# Screen position of each panel's top-left cell; the sixteen-way panel is a
# 5x5 grid at these offsets, the others 3x3 grids 19 pixels apart.
PANEL_ORIGINS = [(22, 5), (133, 5), (243, 5), (22, 116), (133, 116), (243, 116)]
SIXTEEN_WAY_OFFSETS = [0, 11, 23, 35, 46]
GRID_STEP = 19
PANEL_SPAN = 55
# The panels' titles are the rules' names as the rules' library gives them.
RULES_SOURCE = ROOT / "rules" / "stickrules.h"
TITLE = "STICKSCOPE"
EXIT_HINT = "START OR ESC: EXIT"

GLYPH_WIDTH = 5
GLYPH_ADVANCE = 6
LINE_ADVANCE = 9
FONT = {
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
    "-": [".....", ".....", ".....", ".###.", ".....", ".....", "....."],
    ":": [".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
}


def fill(image, left, top, width, height, colour):
    for y in range(top, top + height):
        for x in range(left, left + width):
            image.putpixel((x, y), colour)


def framed_square(image, left, top, size, inside, edge):
    fill(image, left, top, size, size, edge)
    fill(image, left + 1, top + 1, size - 2, size - 2, inside)


def text_width(text):
    return len(text) * GLYPH_ADVANCE - (GLYPH_ADVANCE - GLYPH_WIDTH)


def draw_text(image, left, top, text, colour):
    for i, char in enumerate(text):
        for dy, row in enumerate(FONT[char]):
            for dx, bit in enumerate(row):
                if bit == "#":
                    image.putpixel((left + i * GLYPH_ADVANCE + dx, top + dy), colour)


def cell_positions(panel):
    ox, oy = PANEL_ORIGINS[panel]
    if panel == 0:
        grid = SIXTEEN_WAY_OFFSETS
    else:
        grid = [0, GRID_STEP, 2 * GRID_STEP]
    last = len(grid) - 1
    return [
        (ox + grid[col], oy + grid[row])
        for row in range(len(grid))
        for col in range(len(grid))
        if row in (0, last) or col in (0, last)
    ]


def rule_names():
    """The rules' names in panel order, from the library's own table."""
    table = re.search(r"RULE_NAMES\[STICKRULES_RULE_COUNT[^\]]*\] = \{(.*?)\};",
                      RULES_SOURCE.read_text(), re.S)
    return re.findall(r'"([^"]*)"', table.group(1))


def title_lines(title):
    """A title as a panel shows it: its words on as few lines as keep each
    within the panel."""
    lines = []
    for word in title.split():
        if lines and text_width(lines[-1] + " " + word) <= PANEL_SPAN:
            lines[-1] += " " + word
        else:
            lines.append(word)
    return lines


def draw_panel(image, panel):
    ox, oy = PANEL_ORIGINS[panel]
    fill(image, ox - 6, oy - 4, PANEL_SPAN + 12, PANEL_SPAN + 27, PLATE)
    size = SMALL_MARKER_SIZE if panel == 0 else MARKER_SIZE
    for x, y in cell_positions(panel):
        framed_square(image, x, y, size, CELL, CELL_EDGE)
    for line, text in enumerate(title_lines(rule_names()[panel])):
        left = ox + (PANEL_SPAN - text_width(text)) // 2
        draw_text(image, left, oy + PANEL_SPAN + 5 + line * LINE_ADVANCE, text, TEXT)


def draw_background():
    image = Image.new("RGB", SCREEN_SIZE, BASE)
    for panel in range(len(PANEL_ORIGINS)):
        draw_panel(image, panel)
    draw_text(image, 22, 224, TITLE, DIM_TEXT)
    draw_text(image, 298 - text_width(EXIT_HINT), 224, EXIT_HINT, TEXT)
    return image


def draw_marker():
    """A lit cell crossed at its middle, so that its top-left quarter is a
    complete small lit cell of its own."""
    image = Image.new("RGB", (MARKER_SIZE, MARKER_SIZE), LIT_EDGE)
    half = SMALL_MARKER_SIZE - 1
    for left in (0, half):
        for top in (0, half):
            framed_square(image, left, top, SMALL_MARKER_SIZE, LIT, LIT_EDGE)
    return image


PICTURES = [(BACKGROUND_FILE, draw_background), (MARKER_FILE, draw_marker)]


def differs(path, image):
    if not path.exists():
        return True
    with Image.open(path) as committed:
        return (committed.size != image.size
                or committed.convert("RGB").tobytes() != image.tobytes())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed pictures instead of writing them")
    args = parser.parse_args()
    stale = []
    for path, draw in PICTURES:
        image = draw()
        if args.check:
            if differs(path, image):
                stale.append(path)
        else:
            path.parent.mkdir(exist_ok=True)
            image.save(path, optimize=True)
    for path in stale:
        print(f"{path.relative_to(ROOT)} differs from what generators/draw_pictures.py draws; "
              "run it and commit the result", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
