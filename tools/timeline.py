#!/usr/bin/python3
"""Draws a stick session over time through the program's six rules.

session_timeline (tools/session_timeline.cpp) reads the session with the
program's own session code and says what each rule lights, interval by
interval; this script prints or draws that.

    timeline.py FILE --text              the intervals, tab-separated: start_ms,
                                         end_ms, held, then each rule's points
    timeline.py FILE -o OUT.png          the picture
    timeline.py FILE --check OUT.png     fail if OUT.png differs from the
                                         picture drawn now

--helper COMMAND..., last, runs session_timeline another way (an emulator in
front, another build); by default it is the one `make compile` builds.
"""

import argparse
import pathlib
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

import draw_pictures as pictures

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_HELPER = ROOT / "build" / "tests" / "session_timeline"
REGENERATE = "make timeline-example"
NOTHING = "-"

# A state shorter than this is a transient: a frame or two of a roll.
TRANSIENT_MS = 50

# The screen's colours: its background, its dark panels and cells, its lit
# marker and its text; a warm red for a rule dark while a direction is held,
# and a bright cyan, which the screen never shows, for transients.
BACKGROUND = pictures.BASE
LANE = pictures.PLATE
GRID = pictures.CELL
LIT = pictures.LIT
TEXT = pictures.TEXT
DIM_TEXT = pictures.DIM_TEXT
DARK_WHILE_HELD = (214, 64, 52)
TRANSIENT = (70, 230, 255)

FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")
FONT = ImageFont.truetype(str(FONT_DIR / "DejaVuSans.ttf"), 12)
SMALL_FONT = ImageFont.truetype(str(FONT_DIR / "DejaVuSans.ttf"), 10)
BOLD_FONT = ImageFont.truetype(str(FONT_DIR / "DejaVuSans-Bold.ttf"), 12)
TITLE_FONT = ImageFont.truetype(str(FONT_DIR / "DejaVuSans-Bold.ttf"), 15)

MARGIN = 16
LABEL_WIDTH = 128
PLOT_WIDTH = 1000
SUMMARY_GAP = 24
SUMMARY_COLUMNS = [("changes", 64), ("dark while held", 100), ("under 50 ms", 80)]
TITLE_HEIGHT = 50
CONTACT_LANE = 16
RULE_BOX = 22
# Rows under each rule's boxes for the transients' lengths.
TRANSIENT_ROWS = 2
TRANSIENT_ROW = 12
RULE_LANE = RULE_BOX + TRANSIENT_ROWS * TRANSIENT_ROW
LANE_GAP = 3
SECTION_GAP = 18
AXIS_HEIGHT = 34
# The time axis's steps: the first that gives at most this many ticks.
TICK_STEPS = [10, 20, 50, 100, 200, 250, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000]
MOST_TICKS = 16


class Interval:
    def __init__(self, line):
        fields = line.split("\t")
        self.start, self.end = int(fields[0]), int(fields[1])
        self.held = set() if fields[2] == NOTHING else set(fields[2].split("+"))
        self.points = fields[3:]


def run_helper(helper, *args):
    """session_timeline's output, or its message and status passed on."""
    if not helper and not DEFAULT_HELPER.exists():
        sys.exit(f"timeline: no {DEFAULT_HELPER.relative_to(ROOT)}: run `make compile` first, "
                 "or give --helper")
    done = subprocess.run([*(helper or [str(DEFAULT_HELPER)]), *args], stdout=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        sys.exit(done.returncode)
    return done.stdout


def lane_label(name):
    """up_left is shown as Up-Left."""
    return "-".join(word.capitalize() for word in name.split("_"))


class Rule:
    """One rule's answers over the session: runs of the same points (split
    where a direction starts or stops being held while it lights nothing),
    and its summary."""

    def __init__(self, title, intervals, panel, directions):
        self.title = title
        self.runs = []  # [start, end, points, dark while held]
        for interval in intervals:
            points = interval.points[panel]
            dark_held = points == NOTHING and bool(interval.held & directions)
            if self.runs and self.runs[-1][2:] == [points, dark_held]:
                self.runs[-1][1] = interval.end
            else:
                self.runs.append([interval.start, interval.end, points, dark_held])
        answers = [points for _, _, points, _ in self.runs]
        self.changes = sum(a != b for a, b in zip(answers, answers[1:]))
        self.dark_ms = sum(end - start for start, end, _, dark in self.runs if dark)
        self.transients = sum(end - start < TRANSIENT_MS for start, end, _, _ in self.runs)


class Picture:
    def __init__(self, title, intervals, buttons):
        self.intervals = intervals
        self.buttons = buttons
        directions = {name for name, kind in buttons if kind == "direction"}
        titles = [" ".join(lines) for lines in pictures.PANEL_LABELS]
        self.rules = [Rule(t, intervals, panel, directions) for panel, t in enumerate(titles)]
        self.start = intervals[0].start if intervals else 0
        self.length = max((intervals[-1].end if intervals else 0) - self.start, 1)
        self.plot_left = MARGIN + LABEL_WIDTH
        summary_left = self.plot_left + PLOT_WIDTH + SUMMARY_GAP
        self.columns = []
        for heading, width in SUMMARY_COLUMNS:
            self.columns.append((heading, summary_left, width))
            summary_left += width
        width = summary_left + MARGIN
        self.contacts_top = MARGIN + TITLE_HEIGHT
        self.rules_top = self.contacts_top + len(buttons) * (CONTACT_LANE + LANE_GAP) + SECTION_GAP
        self.axis_top = self.rules_top + len(self.rules) * (RULE_LANE + LANE_GAP)
        height = self.axis_top + AXIS_HEIGHT + MARGIN
        self.image = Image.new("RGB", (width, height), BACKGROUND)
        self.draw = ImageDraw.Draw(self.image)
        self.title = title

    def x(self, ms):
        return self.plot_left + round((ms - self.start) * PLOT_WIDTH / self.length)

    def span(self, start, end):
        """The box's left and right, at least two pixels apart so that the
        shortest state still shows."""
        left = self.x(start)
        return left, max(self.x(end) - 1, left + 1)

    def text_width(self, text, font):
        return self.draw.textlength(text, font=font)

    def draw_all(self):
        self.draw_title()
        self.draw_grid()
        self.draw_contacts()
        self.draw_rules()
        self.draw_axis()
        return self.image

    def draw_title(self):
        self.draw.text((MARGIN, MARGIN), self.title, font=TITLE_FONT, fill=TEXT)
        legend = [(LIT, None, "held, or lit"), (DARK_WHILE_HELD, None, "dark while held"),
                  (LANE, TRANSIENT, "shorter than %d ms (its length in ms below)" % TRANSIENT_MS)]
        left, top = MARGIN, MARGIN + 24
        for fill, outline, words in legend:
            self.draw.rectangle([left, top + 1, left + 22, top + 12], fill=fill, outline=outline,
                                width=2)
            self.draw.text((left + 28, top), words, font=FONT, fill=DIM_TEXT)
            left += 28 + self.text_width(words, FONT) + 24

    def ticks(self):
        step = next((s for s in TICK_STEPS if self.length / s <= MOST_TICKS), TICK_STEPS[-1])
        first = -(-self.start // step) * step
        return range(first, self.start + self.length + 1, step)

    def draw_grid(self):
        for ms in self.ticks():
            x = self.x(ms)
            self.draw.line([x, self.contacts_top, x, self.axis_top], fill=GRID)

    def draw_lane_label(self, top, height, text, font):
        self.draw.text((MARGIN, top + height // 2), text, font=font, fill=TEXT, anchor="lm")

    def draw_contacts(self):
        for lane, (name, _) in enumerate(self.buttons):
            top = self.contacts_top + lane * (CONTACT_LANE + LANE_GAP)
            self.draw_lane_label(top, CONTACT_LANE, lane_label(name), FONT)
            self.draw.rectangle([self.plot_left, top, self.plot_left + PLOT_WIDTH - 1,
                                 top + CONTACT_LANE - 1], fill=LANE)
            for interval in self.intervals:
                if name in interval.held:
                    left, right = self.span(interval.start, interval.end)
                    self.draw.rectangle([left, top + 2, right, top + CONTACT_LANE - 3], fill=LIT)

    def draw_rules(self):
        for heading, left, width in self.columns:
            self.draw.text((left + width - 6, self.rules_top - 4), heading, font=SMALL_FONT,
                           fill=DIM_TEXT, anchor="rb")
        for lane, rule in enumerate(self.rules):
            top = self.rules_top + lane * (RULE_LANE + LANE_GAP)
            self.draw_lane_label(top, RULE_BOX, rule.title, BOLD_FONT)
            self.draw.rectangle([self.plot_left, top, self.plot_left + PLOT_WIDTH - 1,
                                 top + RULE_BOX - 1], fill=LANE)
            for start, end, points, dark in rule.runs:
                self.draw_box(top, start, end, points, dark)
            self.draw_transient_lengths(top + RULE_BOX, rule)
            self.draw_summary(top, rule)

    def draw_box(self, top, start, end, points, dark):
        left, right = self.span(start, end)
        box = [left, top + 1, right, top + RULE_BOX - 2]
        if points != NOTHING:
            self.draw.rectangle(box, fill=LIT, outline=BACKGROUND)
            font = next((f for f in (FONT, SMALL_FONT)
                         if self.text_width(points, f) + 4 <= right - left), None)
            if font:
                self.draw.text(((left + right) / 2, top + RULE_BOX / 2), points, font=font,
                               fill=BACKGROUND, anchor="mm")
        elif dark:
            self.draw.rectangle(box, fill=DARK_WHILE_HELD)
        if end - start < TRANSIENT_MS:
            self.draw.rectangle([left - 1, top, right + 1, top + RULE_BOX - 1],
                                outline=TRANSIENT, width=2)

    def draw_transient_lengths(self, top, rule):
        """Each transient's length under it, in the first row where it does
        not run into the one before."""
        row_ends = [float("-inf")] * TRANSIENT_ROWS
        for start, end, _, _ in rule.runs:
            if end - start >= TRANSIENT_MS:
                continue
            text = str(end - start)
            centre = (self.x(start) + self.x(end)) / 2
            half = self.text_width(text, SMALL_FONT) / 2
            row = next((r for r in range(TRANSIENT_ROWS) if row_ends[r] < centre - half - 2),
                       TRANSIENT_ROWS - 1)
            row_ends[row] = centre + half
            self.draw.text((centre, top + row * TRANSIENT_ROW + 1), text, font=SMALL_FONT,
                           fill=TRANSIENT, anchor="mt")

    def draw_summary(self, top, rule):
        values = [(str(rule.changes), TEXT),
                  ("%d ms" % rule.dark_ms, DARK_WHILE_HELD if rule.dark_ms else TEXT),
                  (str(rule.transients), TRANSIENT if rule.transients else TEXT)]
        for (text, colour), (_, left, width) in zip(values, self.columns):
            self.draw.text((left + width - 6, top + RULE_BOX / 2), text, font=FONT, fill=colour,
                           anchor="rm")

    def draw_axis(self):
        top = self.axis_top + 4
        self.draw.line([self.plot_left, top, self.plot_left + PLOT_WIDTH - 1, top], fill=DIM_TEXT)
        for ms in self.ticks():
            x = self.x(ms)
            self.draw.line([x, top, x, top + 5], fill=DIM_TEXT)
            self.draw.text((x, top + 7), str(ms), font=SMALL_FONT, fill=TEXT, anchor="mt")
        self.draw.text((MARGIN, top + 7), "time, ms", font=FONT, fill=DIM_TEXT)


def picture(session, helper):
    intervals = [Interval(line) for line in run_helper(helper, str(session)).splitlines()]
    buttons = [tuple(line.split("\t")) for line in run_helper(helper, "--buttons").splitlines()]
    length = intervals[-1].end - intervals[0].start if intervals else 0
    title = "%s: %d ms through the six rules" % (pathlib.Path(session).name, length)
    return Picture(title, intervals, buttons).draw_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("session", metavar="FILE", help="a stickscope session file")
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--text", action="store_true", help="print the intervals")
    what.add_argument("-o", dest="output", metavar="OUT.png", help="draw the picture into OUT.png")
    what.add_argument("--check", metavar="OUT.png",
                      help="fail if OUT.png is not the picture drawn now")
    parser.add_argument("--helper", nargs=argparse.REMAINDER, metavar="COMMAND",
                        help="runs session_timeline, with any emulator in front")
    args = parser.parse_args()
    if args.helper == []:
        parser.error("--helper needs the command that runs session_timeline")
    if args.text:
        sys.stdout.write(run_helper(args.helper, args.session))
        return 0
    image = picture(args.session, args.helper)
    if args.output:
        image.save(args.output)
        return 0
    with Image.open(args.check) as committed:
        if committed.size == image.size and committed.convert("RGB").tobytes() == image.tobytes():
            return 0
    print(f"{args.check} differs from what tools/timeline.py draws now; run `{REGENERATE}` "
          "and commit the result", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
