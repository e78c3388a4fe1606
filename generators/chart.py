#!/usr/bin/python3
"""Writes the chart of every stick combination from the program's own code:
docs/combinations.md, the table of what each rule lights, and
docs/combinations.png, each combination's panels as the screen shows them,
with docs/combinations-first-rows.png, its top, for the README.

chart_frames (generators/chart_frames.cpp) computes and draws every combination
with the program's rules, pictures and drawing; COMMAND runs it, with an
emulator in front when it is cross built.

    chart.py --frames COMMAND...           write the three files
    chart.py --check --frames COMMAND...   fail if the committed files differ
                                           from what would be written
"""

import argparse
import array
import pathlib
import subprocess
import sys
from typing import NamedTuple

from PIL import Image

import draw_pictures as pictures

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE_FILE = ROOT / "docs" / "combinations.md"
CHART_FILE = ROOT / "docs" / "combinations.png"
FIRST_ROWS_FILE = ROOT / "docs" / "combinations-first-rows.png"
REGENERATE = "make chart"

# The contacts in StickButton order, counter-clockwise from Up.
CONTACTS = ["Up", "Up-Left", "Left", "Down-Left", "Down", "Down-Right", "Right", "Up-Right"]
# Compass points counter-clockwise from N; contact b points at COMPASS[2 * b].
COMPASS = "N NNW NW WNW W WSW SW SSW S SSE SE ESE E ENE NE NNE".split()
# The compass point of each row of the lit table: all sixteen rows for the
# sixteen-way panel, rows 8 to 15 for the others.
SIXTEEN_WAY_ROWS = "WNW W WSW SW SSW S SSE SE ESE E ENE NE NNE N NNW NW".split()
EIGHT_WAY_ROWS = "W SW S SE E NE N NW".split()
FIRST_EIGHT_WAY_ROW = 8
LIT_ROWS = 16
PANEL_TITLES = pictures.rule_names()
PANEL_COUNT = len(PANEL_TITLES)
SIXTEEN_WAY, CARDINAL_FIRST, DIAGONAL_FIRST, EXCLUSIVE, FOUR_WAY_CW, FOUR_WAY_CCW = range(
    PANEL_COUNT)
NOTHING = "nothing"
NONE_LIT = "—"


def ring_run(first, length):
    """`length` neighbouring contacts, counter-clockwise from `first`."""
    return tuple((first + i) % len(CONTACTS) for i in range(length))


# What a sound stick can make: nothing, one contact, two or three neighbours.
SOUND = [()] + [ring_run(first, length) for length in (1, 2, 3) for first in range(8)]
# What only a worn stick gives: opposite contacts, the four cardinals, the four
# diagonals, all eight.
WORN = [(0, 4), (1, 5), (2, 6), (3, 7), (0, 2, 4, 6), (1, 3, 5, 7), ring_run(0, 8)]

SCREEN_SIZE = pictures.SCREEN_SIZE
TABLE_BYTES = LIT_ROWS * PANEL_COUNT
FRAME_BYTES = SCREEN_SIZE[0] * SCREEN_SIZE[1] * 2


class Combination(NamedTuple):
    held: tuple        # contacts, in ring order
    lit: tuple         # per panel, the lit compass points in COMPASS order
    frame: Image.Image  # the screen as the program draws it


def mask(held):
    return sum(1 << contact for contact in held)


def lit_points(table, panel):
    if panel == SIXTEEN_WAY:
        points = {SIXTEEN_WAY_ROWS[row] for row in range(LIT_ROWS) if table[row][panel]}
    else:
        points = {EIGHT_WAY_ROWS[row - FIRST_EIGHT_WAY_ROW]
                  for row in range(FIRST_EIGHT_WAY_ROW, LIT_ROWS) if table[row][panel]}
    return tuple(point for point in COMPASS if point in points)


def rgb888(value):
    """The 16-bit colour with each component's top bits repeated below it."""
    r, g, b = value >> 11, (value >> 5) & 0x3f, value & 0x1f
    return bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)))


RGB888 = [rgb888(value) for value in range(1 << 16)]


def frame_image(data):
    values = array.array("H")
    values.frombytes(data)
    if sys.byteorder == "big":
        values.byteswap()
    return Image.frombytes("RGB", SCREEN_SIZE, b"".join(RGB888[v] for v in values))


def read_combinations(command, helds):
    """What the program lights and draws for each combination in `helds`."""
    result = subprocess.run([*command, str(ROOT), *(str(mask(held)) for held in helds)],
                            stdout=subprocess.PIPE, check=True)
    step = TABLE_BYTES + FRAME_BYTES
    if len(result.stdout) != step * len(helds):
        raise SystemExit(f"{command[-1]} wrote {len(result.stdout)} bytes, "
                         f"not {step * len(helds)}")
    combinations = []
    for i, held in enumerate(helds):
        data = result.stdout[i * step:(i + 1) * step]
        table = [data[row * PANEL_COUNT:(row + 1) * PANEL_COUNT] for row in range(LIT_ROWS)]
        lit = tuple(lit_points(table, panel) for panel in range(PANEL_COUNT))
        combinations.append(Combination(held, lit, frame_image(data[TABLE_BYTES:])))
    return combinations


# The table ---------------------------------------------------------------

def held_name(held):
    return " + ".join(CONTACTS[contact] for contact in held) or NOTHING


def table_lines(combinations):
    lines = ["| held | " + " | ".join(PANEL_TITLES) + " |",
             "|---" * (PANEL_COUNT + 1) + "|"]
    for c in combinations:
        cells = [held_name(c.held)] + [" ".join(points) or NONE_LIT for points in c.lit]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def point(contact):
    return COMPASS[2 * (contact % len(CONTACTS))]


def between(contact):
    """The point between a contact and its counter-clockwise neighbour."""
    return COMPASS[2 * contact + 1]


def is_cardinal(contact):
    return contact % 2 == 0


def cardinals_of(held):
    return tuple(contact for contact in held if is_cardinal(contact))


def diagonals_of(held):
    return tuple(contact for contact in held if not is_cardinal(contact))


def points_in_order(names):
    return tuple(p for p in COMPASS if p in names)


def points(*contacts):
    return points_in_order({point(contact) for contact in contacts})


def singles_differ_only_for_diagonals_on_four_way(sound):
    for c in sound[1:9]:
        (contact,) = c.held
        expected = [points(contact)] * PANEL_COUNT
        if not is_cardinal(contact):
            expected[FOUR_WAY_CW] = points(contact - 1)
            expected[FOUR_WAY_CCW] = points(contact + 1)
        if list(c.lit) != expected:
            return False
    return True


def pairs_light_as_described(sound):
    for c in sound[9:17]:
        (cardinal,), (diagonal,) = cardinals_of(c.held), diagonals_of(c.held)
        expected = [(between(c.held[0]),), points(cardinal), points(diagonal), (),
                    points(cardinal), points(diagonal + 1)]
        if list(c.lit) != expected:
            return False
    return True


def triples_light_as_described(sound):
    triples = sound[17:25]
    counts = [[len(c.lit[panel]) for c in triples] for panel in range(PANEL_COUNT)]
    others = [CARDINAL_FIRST, DIAGONAL_FIRST, FOUR_WAY_CW, FOUR_WAY_CCW]
    return (set(counts[EXCLUSIVE]) == {0} and set(counts[SIXTEEN_WAY]) == {0, 1, 2}
            and all(sorted(counts[panel]) == [1] * 4 + [2] * 4 for panel in others))


def no_rule_always_lights_one_point(sound):
    return all(any(len(c.lit[panel]) != 1 for c in sound[1:]) for panel in range(PANEL_COUNT))


def sixteen_way_lights(held):
    """16-WAY's points for `held`, by its rule as SIXTEEN_WAY_RULE states it."""
    held = set(held)
    lit = {point(c) for c in held if (c - 1) % 8 not in held and (c + 1) % 8 not in held}
    for first in held:
        second = first + 1
        if second % 8 not in held:
            continue
        diagonal, cardinal = (second, first) if is_cardinal(first) else (first, second)
        canceller = diagonal + (diagonal - cardinal)
        if between(first) == "WNW":
            canceller = cardinal + (cardinal - diagonal)
        if canceller % 8 not in held:
            lit.add(between(first))
    return points_in_order(lit)


def sixteen_way_follows_its_rule(combinations):
    return all(c.lit[SIXTEEN_WAY] == sixteen_way_lights(c.held) for c in combinations)


# Above the tables: 16-WAY's rule, checked against every combination.
SIXTEEN_WAY_RULE = (
    "16-WAY lights the point of each contact held without either neighbour, and the point "
    "between two neighbouring contacts held together unless the cardinal beyond their "
    "diagonal is held as well: Left + Down-Left + Down lights nothing. WNW, between Up-Left "
    "and Left, is the one deliberate exception: only Down-Left, beyond Left, puts it out, and "
    "Up does not, so Up + Up-Left + Left lights WNW (and not NNW), and Up-Left + Left + "
    "Down-Left lights WSW alone.")


def sixteen_way_rule(combinations):
    if not sixteen_way_follows_its_rule(combinations):
        raise SystemExit("generators/chart.py: no longer true of the tables, revise "
                         "SIXTEEN_WAY_RULE:\n" + SIXTEEN_WAY_RULE)
    return SIXTEEN_WAY_RULE


# Beneath the table of what a stick can make: each sentence with what makes
# it true of that table, checked whenever the chart is written.
SUMMARY = [
    ("On one contact the rules differ only for a diagonal, which the two 4-way rules turn "
     "into the cardinal clockwise (4-WAY CW) or counter-clockwise (4-WAY CCW) from it.",
     singles_differ_only_for_diagonals_on_four_way),
    ("On two neighbouring contacts 16-WAY lights the point between them, CARDINAL FIRST and "
     "4-WAY CW the cardinal, DIAGONAL FIRST the diagonal, 4-WAY CCW the cardinal that the "
     "diagonal turns into, and EXCLUSIVE nothing.",
     pairs_light_as_described),
    ("On three, EXCLUSIVE lights nothing, 16-WAY one point, two or none depending on which "
     "three, and each of the other four rules lights two points for four of the eight.",
     triples_light_as_described),
    ("So no rule gives a game exactly one direction for everything a sound stick can make: "
     "choose the rule whose gaps or doubles your game can live with.",
     no_rule_always_lights_one_point),
]


def summary(sound):
    wrong = [sentence for sentence, holds in SUMMARY if not holds(sound)]
    if wrong:
        raise SystemExit("generators/chart.py: no longer true of the table, revise SUMMARY:\n"
                         + "\n".join(wrong))
    return " ".join(sentence for sentence, _ in SUMMARY)


def markdown(sound, worn):
    return "\n".join([
        "# Every stick combination, rule by rule",
        "",
        "What each of stickscope's six rules lights for every combination of held contacts, "
        "as the program itself computes it. [combinations.png](combinations.png) shows the "
        "same combinations as the screen draws them.",
        "",
        sixteen_way_rule(sound + worn),
        "",
        "Points are listed counter-clockwise from N; " + NONE_LIT + " means the rule lights "
        "nothing. `generators/chart.py` writes this file and the picture from the program's own "
        f"code; after changing a rule or a picture, run `{REGENERATE}` and commit the result.",
        "",
        "## What a stick can make",
        "",
        "Nothing, one contact, or two or three neighbouring contacts, counter-clockwise from Up.",
        "",
        *table_lines(sound),
        "",
        summary(sound),
        "",
        "## What only a worn stick gives",
        "",
        "Opposite contacts together, the four cardinals, the four diagonals, and all eight.",
        "",
        *table_lines(worn),
        "",
    ])


# The picture -------------------------------------------------------------

# Glyphs beyond those of the program's pictures, in the same 5x7 font.
GLYPHS = {
    **pictures.FONT,
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "+": [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    ",": [".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."],
}
GLYPH_HEIGHT = len(GLYPHS[" "])

SCALE = 2
MARGIN = 8
PANEL_GAP = 8
# A panel's crop of the frame: its plate from the top down to its title, and
# below it the plate's bottom with the title.
CROP_LEFT, CROP_TOP = 6, 4
CROP_WIDTH, CROP_HEIGHT = pictures.PANEL_SPAN + 12, pictures.PANEL_SPAN + 6
TITLE_HEIGHT = 21
HELD_WIDTH = 130
ROW_PADDING = 4
TEXT_GAP = 3
LINE_ADVANCE = pictures.LINE_ADVANCE
HEADER_HEIGHT = 58
BAND_HEIGHT = 19
LEGEND_BOX = (11, 9)
LEGEND_GAP = 16
# The first rows, for the README: nothing, each contact alone, the first pair.
FIRST_ROWS = 1 + 8 + 1

CHART_TITLE = "WHAT EACH RULE LIGHTS, COMBINATION BY COMBINATION"
SOUND_TITLE = "WHAT A STICK CAN MAKE"
WORN_TITLE = "WHAT ONLY A WORN STICK GIVES"

STRIPES = [pictures.BASE, (24, 29, 43)]
HELD_COLOUR = (120, 220, 255)
NONE_COLOUR = (240, 96, 96)
SEVERAL_COLOUR = (200, 130, 255)

# The stick's contacts, drawn round its centre, each a dot at its compass point.
DOT = ["..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."]
RING = ["..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."]
STICK_SIZE = 45
STICK_RADIUS = 18
# Unit steps towards each contact's compass point, screen y growing downwards.
CONTACT_STEPS = [(0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1)]


def draw_bitmap(image, left, top, bitmap, colour):
    for dy, row in enumerate(bitmap):
        for dx, bit in enumerate(row):
            if bit == "#":
                image.putpixel((left + dx, top + dy), colour)


def draw_text(image, left, top, text, colour):
    for i, char in enumerate(text):
        draw_bitmap(image, left + i * pictures.GLYPH_ADVANCE, top, GLYPHS[char], colour)


def outline(image, left, top, width, height, colour):
    for x in range(left, left + width):
        image.putpixel((x, top), colour)
        image.putpixel((x, top + height - 1), colour)
    for y in range(top, top + height):
        image.putpixel((left, y), colour)
        image.putpixel((left + width - 1, y), colour)


def draw_stick(image, left, top, held):
    """The eight contacts round the stick's centre, the held ones filled and
    joined to the centre."""
    centre = STICK_SIZE // 2
    half_dot = len(DOT) // 2
    for contact, (sx, sy) in enumerate(CONTACT_STEPS):
        diagonal = sx != 0 and sy != 0
        # A diagonal's unit step is longer by the square root of two.
        reach = STICK_RADIUS * 5 // 7 if diagonal else STICK_RADIUS
        x, y = left + centre + sx * reach, top + centre + sy * reach
        if contact in held:
            for step in range(reach - half_dot):
                image.putpixel((left + centre + sx * step, top + centre + sy * step), HELD_COLOUR)
            draw_bitmap(image, x - half_dot, y - half_dot, DOT, HELD_COLOUR)
        else:
            draw_bitmap(image, x - half_dot, y - half_dot, RING, pictures.DIM_TEXT)
    draw_bitmap(image, left + centre - 1, top + centre - 1, ["###"] * 3, pictures.TEXT)


def held_lines(held):
    """The held contacts' names, one a line, joined by a trailing +."""
    names = [CONTACTS[contact].upper() for contact in held] or [NOTHING.upper()]
    return [name + " +" for name in names[:-1]] + names[-1:]


def panel_left(panel):
    return MARGIN + HELD_WIDTH + panel * (CROP_WIDTH + PANEL_GAP)


def crop(frame, panel, top, height):
    ox, oy = pictures.PANEL_ORIGINS[panel]
    return frame.crop((ox - CROP_LEFT, oy + top, ox - CROP_LEFT + CROP_WIDTH, oy + top + height))


def row_height(combination):
    panels = ROW_PADDING + CROP_HEIGHT + TEXT_GAP + GLYPH_HEIGHT + ROW_PADDING
    names = 2 * ROW_PADDING + len(held_lines(combination.held)) * LINE_ADVANCE
    return max(panels, names)


def draw_row(image, top, combination, background):
    height = row_height(combination)
    pictures.fill(image, 0, top, image.width, height, background)
    stick_top = top + (height - STICK_SIZE) // 2
    draw_stick(image, MARGIN, stick_top, combination.held)
    names = held_lines(combination.held)
    names_top = top + (height - len(names) * LINE_ADVANCE + (LINE_ADVANCE - GLYPH_HEIGHT)) // 2
    for i, name in enumerate(names):
        draw_text(image, MARGIN + STICK_SIZE + 6, names_top + i * LINE_ADVANCE, name,
                  HELD_COLOUR if combination.held else pictures.DIM_TEXT)
    for panel, points in enumerate(combination.lit):
        left, crop_top = panel_left(panel), top + ROW_PADDING
        image.paste(crop(combination.frame, panel, -CROP_TOP, CROP_HEIGHT), (left, crop_top))
        if len(points) == 1:
            text, colour = points[0], pictures.TEXT
        else:
            text = " ".join(points) or "NONE"
            colour = SEVERAL_COLOUR if points else NONE_COLOUR
            outline(image, left - 2, crop_top - 2, CROP_WIDTH + 4, CROP_HEIGHT + 4, colour)
        draw_text(image, left + (CROP_WIDTH - pictures.text_width(text)) // 2,
                  crop_top + CROP_HEIGHT + TEXT_GAP, text, colour)
    return height


def draw_band(image, top, text):
    pictures.fill(image, 0, top, image.width, BAND_HEIGHT, pictures.BASE)
    draw_text(image, MARGIN, top + (BAND_HEIGHT - GLYPH_HEIGHT) // 2, text, pictures.DIM_TEXT)


def draw_legend(image, top):
    left = MARGIN
    for text, colour in [("LIGHTS NOTHING", NONE_COLOUR),
                         ("LIGHTS SEVERAL POINTS", SEVERAL_COLOUR)]:
        outline(image, left, top, *LEGEND_BOX, colour)
        draw_text(image, left + LEGEND_GAP, top + 1, text, colour)
        left += LEGEND_GAP + pictures.text_width(text) + LEGEND_GAP
    draw_bitmap(image, left, top + 1, DOT, HELD_COLOUR)
    draw_text(image, left + len(DOT) + 5, top + 1, "HELD CONTACT", HELD_COLOUR)


def draw_header(image, frame):
    pictures.fill(image, 0, 0, image.width, HEADER_HEIGHT, pictures.BASE)
    draw_text(image, MARGIN, 8, CHART_TITLE, pictures.TEXT)
    draw_legend(image, 20)
    titles_top = HEADER_HEIGHT - TITLE_HEIGHT - 2
    draw_text(image, MARGIN, titles_top + (TITLE_HEIGHT - GLYPH_HEIGHT) // 2, "HELD",
              pictures.TEXT)
    for panel in range(PANEL_COUNT):
        title = crop(frame, panel, CROP_HEIGHT - CROP_TOP, TITLE_HEIGHT)
        image.paste(title, (panel_left(panel), titles_top))


def chart_images(sound, worn):
    """The whole chart, and its top down to the end of row FIRST_ROWS."""
    width = panel_left(PANEL_COUNT) - PANEL_GAP + MARGIN
    height = (HEADER_HEIGHT + 2 * BAND_HEIGHT
              + sum(row_height(c) for c in sound + worn) + MARGIN)
    image = Image.new("RGB", (width, height), pictures.BASE)
    draw_header(image, sound[0].frame)
    top = HEADER_HEIGHT
    first_rows_end = None
    for title, combinations in [(SOUND_TITLE, sound), (WORN_TITLE, worn)]:
        draw_band(image, top, title)
        top += BAND_HEIGHT
        for i, combination in enumerate(combinations):
            top += draw_row(image, top, combination, STRIPES[i % 2])
            if combinations is sound and i + 1 == FIRST_ROWS:
                first_rows_end = top
    scaled = image.resize((width * SCALE, height * SCALE), Image.NEAREST)
    return scaled, scaled.crop((0, 0, width * SCALE, first_rows_end * SCALE))


# Writing and checking ------------------------------------------------------

def chart_files(combinations):
    """The files to write, with their contents, for the combinations of
    SOUND + WORN in that order."""
    sound, worn = combinations[:len(SOUND)], combinations[len(SOUND):]
    chart, first_rows = chart_images(sound, worn)
    return [(TABLE_FILE, markdown(sound, worn)), (CHART_FILE, chart),
            (FIRST_ROWS_FILE, first_rows)]


def differs(path, content):
    """Whether the file at `path` holds other text, or a picture of another
    size or other pixels, than `content`."""
    if not path.exists():
        return True
    if isinstance(content, str):
        return path.read_text(encoding="utf-8") != content
    with Image.open(path) as committed:
        return (committed.size != content.size
                or committed.convert("RGB").tobytes() != content.convert("RGB").tobytes())


def write(path, content):
    path.parent.mkdir(exist_ok=True)
    if isinstance(content, str):
        path.write_text(content, encoding="utf-8")
    else:
        content.save(path, optimize=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    parser.add_argument("--frames", nargs=argparse.REMAINDER, required=True, metavar="COMMAND",
                        help="runs chart_frames, with any emulator in front")
    args = parser.parse_args()
    if not args.frames:
        parser.error("--frames needs the command that runs chart_frames")
    files = chart_files(read_combinations(args.frames, SOUND + WORN))
    if not args.check:
        for path, content in files:
            write(path, content)
        return 0
    stale = [path for path, content in files if differs(path, content)]
    for path in stale:
        print(f"{path.relative_to(ROOT)} differs from what generators/chart.py writes now; "
              f"run `{REGENERATE}` (or generators/chart.py --frames {' '.join(args.frames)}) "
              "and commit the result", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
