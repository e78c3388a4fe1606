#!/usr/bin/python3
"""Draws stick sessions over time through the program's six rules, and sums
up what a set of them says about each rule and about the stick.

session_timeline (tools/session_timeline.cpp) reads the sessions with the
program's own session code and works out what each rule lights and every
figure; this script prints or draws that.

    timeline.py FILE --text              the intervals, tab-separated: start_ms,
                                         end_ms, held, then each rule's points
    timeline.py FILE -o OUT.png          the picture
    timeline.py FILE --check OUT.png     fail if OUT.png differs from the
                                         picture drawn now
    timeline.py --summary FILE...        the sessions' summary as a table; a
                                         FOLDER stands for its *.txt files
    timeline.py --summary FILE... -o OUT.png    and as a picture

--helper COMMAND..., last, runs session_timeline another way (an emulator in
front, another build); by default it is the one `make session-timeline-helper`
builds.
"""

import argparse
import errno
import os
import pathlib
import signal
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_HELPER = ROOT / "build" / "session_timeline"
BUILD_HELPER = "make session-timeline-helper"
INSTALL_DRAWING = "scripts/install-deps timeline"
DEBIAN_PYTHON = "/usr/bin/python3"
REGENERATE = "make timeline-example"


def fail(message, status=1):
    print("timeline: " + message, file=sys.stderr)
    sys.exit(status)


# The pictures' colours and the panels' titles, as the program's pictures have them.
sys.path.insert(0, str(ROOT / "generators"))
try:
    from PIL import Image, ImageDraw, ImageFont

    import draw_pictures as pictures
except ImportError:
    if os.path.realpath(sys.executable) == os.path.realpath(DEBIAN_PYTHON):
        fail(f"{sys.executable} cannot import PIL: run `{INSTALL_DRAWING}`, which installs "
             "python3-pil and fonts-dejavu-core")
    fail(f"{sys.executable} cannot import PIL: run this with {DEBIAN_PYTHON} once "
         f"`{INSTALL_DRAWING}` has installed python3-pil, or install Pillow into this python3 "
         "(`python3 -m pip install Pillow`)")

# What session_timeline says of each column of a lane.
HELD = LIT = 1
DARK_WHILE_HELD = 2
SHORT = 4
SEPARATOR = 8

# The pictures' colours: the screen's background, its dark panels and cells,
# its lit marker and its text; the timelines' warning and transients.
BACKGROUND = pictures.BASE
LANE = pictures.PLATE
GRID = pictures.CELL
LIT_COLOUR = pictures.LIT
TEXT = pictures.TEXT
DIM_TEXT = pictures.DIM_TEXT
DARK_WHILE_HELD_COLOUR = pictures.WARNING
TRANSIENT = pictures.TRANSIENT

FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")
REGULAR_FONT = FONT_DIR / "DejaVuSans.ttf"
BOLD_FONT = FONT_DIR / "DejaVuSans-Bold.ttf"

MARGIN = 16
LABEL_WIDTH = 128
# One column of the session a pixel.
PLOT_WIDTH = 1000
SUMMARY_GAP = 24
# The widths of the figures beside the lanes: changes, dark while held,
# transients.
SUMMARY_WIDTHS = [64, 100, 80]
TITLE_HEIGHT = 50
CONTACT_LANE = 16
RULE_BOX = 22
# The cyan edge over and under a transient, and where lit and dark boxes sit.
EDGE = 2
# Rows under each rule's boxes for the transients' lengths.
TRANSIENT_ROWS = 2
TRANSIENT_ROW = 12
RULE_LANE = RULE_BOX + TRANSIENT_ROWS * TRANSIENT_ROW
LANE_GAP = 3
SECTION_GAP = 18
AXIS_HEIGHT = 34
LABEL_PADDING = 4

SECOND = 1000
MINUTE = 60 * SECOND
HOUR = 60 * MINUTE
DAY = 24 * HOUR
# The time axis's steps, each with the unit its labels are in: the first
# that gives at most MOST_TICKS ticks whose labels keep TICK_GAP apart.
TICK_UNITS = [(1, "ms"), (SECOND, "s"), (MINUTE, "min"), (HOUR, "h")]
TICK_STEPS = [1, 2, 5, 10, 20, 50, 100, 200, 250, 500,
              SECOND, 2 * SECOND, 5 * SECOND, 10 * SECOND, 15 * SECOND, 30 * SECOND,
              MINUTE, 2 * MINUTE, 5 * MINUTE, 10 * MINUTE, 15 * MINUTE, 30 * MINUTE,
              HOUR, 2 * HOUR, 3 * HOUR, 6 * HOUR, 12 * HOUR, DAY, 2 * DAY, 7 * DAY, 14 * DAY]
MOST_TICKS = 16
TICK_GAP = 8


# ---- The helper ----

def helper_command(helper):
    if helper:
        return helper
    if not DEFAULT_HELPER.exists():
        fail(f"{DEFAULT_HELPER.relative_to(ROOT)} is not built: run `{BUILD_HELPER}`, which "
             "installs what it needs and builds it, or give --helper")
    return [str(DEFAULT_HELPER)]


def run_helper(helper, args, capture=True):
    """session_timeline's output; its message and status passed on."""
    command = [*helper_command(helper), *args]
    # Writing straight to a closed output, it is told so (EPIPE) and says it
    # in its one line, rather than being killed by SIGPIPE without a word.
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE if capture else None, text=True,
                              restore_signals=capture)
    except OSError as error:
        fail(f"cannot run {command[0]}: {error.strerror}")
    if done.returncode < 0:
        fail(f"{command[0]} was killed by {signal.Signals(-done.returncode).name}")
    if done.returncode != 0:
        sys.exit(done.returncode)
    return done.stdout


class Figures:
    """The summary as session_timeline works it out."""

    def __init__(self, lines):
        self.titles = []  # the rules' names, as the rules' library gives them
        self.rules = []  # (dark ms, short states, changes)
        self.overlaps = []
        self.together = {}
        self.bounces = []
        for fields in lines:
            kind, values = fields[0], fields[1:]
            if kind == "transient_ms":
                self.transient_ms = int(values[0])
            elif kind == "sessions":
                self.sessions, self.length_ms, self.held_ms = map(int, values)
            elif kind == "frames":
                self.frame_ms = tuple(map(int, values))
            elif kind == "rule":
                self.titles.append(values[1])
                self.rules.append(tuple(map(int, values[2:])))
            elif kind == "overlap":
                self.overlaps.append((values[0], int(values[1])))
            elif kind == "together":
                self.together[values[0]] = tuple(map(int, values[1:]))
            elif kind == "bounce":
                self.bounces.append((values[0], int(values[1])))

    def per_minute(self, count):
        return count * MINUTE / self.length_ms if self.length_ms else 0.0

    def per_second(self, count):
        return count * SECOND / self.length_ms if self.length_ms else 0.0

    def share(self, ms):
        return 100.0 * ms / self.held_ms if self.held_ms else 0.0


class Lanes:
    """What session_timeline says the picture shows, column by column."""

    def __init__(self, text):
        self.contacts = []  # (name, flags)
        self.titles = []
        self.answers = []
        self.labels = []  # per rule, (first, last, points)
        self.shorts = []  # per rule, (first, last, ms)
        summary = []
        for line in text.splitlines():
            fields = line.split("\t")
            kind = fields[0]
            if kind == "columns":
                self.columns, self.length_ms = int(fields[1]), int(fields[2])
            elif kind == "contact":
                self.contacts.append((fields[1], flags_of(fields[2])))
            elif kind == "answers":
                self.titles.append(fields[2])
                self.answers.append(flags_of(fields[3]))
                self.labels.append([])
                self.shorts.append([])
            elif kind in ("label", "short"):
                marks = self.labels if kind == "label" else self.shorts
                marks[int(fields[1])].append((int(fields[2]), int(fields[3]), fields[4]))
            else:
                summary.append(fields)
        self.figures = Figures(summary)


def flags_of(text):
    return [int(digit, 16) for digit in text]


# ---- Words and numbers ----

def duration_text(ms):
    """4100 ms, 12.5 s, 3 min 20 s, 2 h 5 min: each cut, not rounded, to
    its last unit, so that 59999 ms is 59.9 s, not 60.0 s."""
    if ms < 10 * SECOND:
        return "%d ms" % ms
    if ms < MINUTE:
        return "%d.%d s" % (ms // SECOND, ms % SECOND // 100)
    if ms < HOUR:
        return "%d min %d s" % (ms // MINUTE, ms % MINUTE // SECOND)
    return "%d h %d min" % (ms // HOUR, ms % HOUR // MINUTE)


def column_text(ms):
    """How much time one column holds, its unit chosen once it is rounded:
    0.004 ms, 4.1 ms, 10 ms (never 10.0 ms), 1000 ms, 12.5 s."""
    if ms < 0.05:
        return "%.1g ms" % ms
    if round(ms, 1) < 10:
        return "%.1f ms" % ms
    return duration_text(round(ms))


def contact_label(name):
    """up_left is shown as Up-Left."""
    return "-".join(word.capitalize() for word in name.split("_"))


def frame_text(figures):
    """The frames the sessions were counted in: 17 ms, or 17 to 22 ms."""
    shortest, longest = figures.frame_ms
    return "%d ms" % shortest if shortest == longest else "%d to %d ms" % (shortest, longest)


def summary_text(figures, what):
    """The summary table, as text."""
    lines = [f"{what}: {duration_text(figures.length_ms)}, a direction held "
             f"{duration_text(figures.held_ms)}; a frame taken as {frame_text(figures)}", "",
             "%-16s %16s %16s %10s" % ("", "dark while held", "states under", "changes"),
             "%-16s %7s %8s %16s %10s" % ("rule", "ms", "share",
                                          "%d ms a minute" % figures.transient_ms, "a second")]
    for title, (dark, short, changes) in zip(figures.titles, figures.rules):
        lines.append("%-16s %7d %6.1f %% %16.1f %10.2f" % (
            title, dark, figures.share(dark), figures.per_minute(short),
            figures.per_second(changes)))
    lines += ["", "rolls to a neighbouring contact, by frames the two are held together:",
              "  frames " + "".join("%5s" % frames for frames, _ in figures.overlaps),
              "  rolls  " + "".join("%5d" % rolls for _, rolls in figures.overlaps), ""]
    return "\n".join(lines + stick_lines(figures)) + "\n"


def stick_lines(figures):
    """What else the stick did: contacts held together that a sound stick
    never closes together, and bounces."""
    lines = []
    for kind, words in (("opposite", "opposite contacts"),
                        ("apart", "contacts two or three steps apart")):
        times, ms = figures.together[kind]
        lines.append(f"{words} held together: {times} times "
                     f"({figures.per_minute(times):.1f} a minute), {duration_text(ms)} in all")
    bounces = sum(count for _, count in figures.bounces)
    which = ", ".join(f"{contact_label(name)} {count}" for name, count in figures.bounces if count)
    lines.append(f"bounces, closed again within {figures.transient_ms} ms of a release: {bounces} "
                 f"({figures.per_minute(bounces):.1f} a minute)")
    return lines + ([f"  by contact: {which}"] if which else [])


# ---- Pictures ----

class Fonts:
    def __init__(self):
        try:
            self.text = ImageFont.truetype(str(REGULAR_FONT), 12)
            self.small = ImageFont.truetype(str(REGULAR_FONT), 10)
            self.bold = ImageFont.truetype(str(BOLD_FONT), 12)
            self.title = ImageFont.truetype(str(BOLD_FONT), 15)
        except OSError:
            fail(f"no DejaVu Sans in {FONT_DIR}: run `{INSTALL_DRAWING}`, which installs "
                 "fonts-dejavu-core")


class Canvas:
    def __init__(self, width, height, fonts):
        self.image = Image.new("RGB", (width, height), BACKGROUND)
        self.draw = ImageDraw.Draw(self.image)
        self.fonts = fonts

    def text_width(self, text, font):
        return self.draw.textlength(text, font=font)

    def box(self, left, top, right, bottom, colour):
        self.draw.rectangle([left, top, right, bottom], fill=colour)


def runs(values):
    """(first, last, value) for each run of equal values."""
    first = 0
    for i in range(1, len(values) + 1):
        if i == len(values) or values[i] != values[first]:
            yield first, i - 1, values[first]
            first = i


def tick_label(ms, unit):
    return str(ms // unit)


def axis_ticks(length_ms, columns, text_width):
    """The step and unit of the axis: the finest whose labels do not crowd."""
    length = max(length_ms, 1)
    for step in TICK_STEPS:
        unit = next(size for size, _ in reversed(TICK_UNITS) if step >= size)
        ticks = range(0, length + 1, step)
        if len(ticks) > MOST_TICKS and step != TICK_STEPS[-1]:
            continue
        widest = max(text_width(tick_label(ms, unit)) for ms in ticks)
        if step * columns / length >= widest + TICK_GAP or step == TICK_STEPS[-1]:
            return ticks, unit


class Picture(Canvas):
    def __init__(self, title, lanes, fonts):
        self.lanes = lanes
        self.title = title
        self.plot_left = MARGIN + LABEL_WIDTH
        summary_left = self.plot_left + lanes.columns + SUMMARY_GAP
        headings = ["changes", "dark while held", "under %d ms" % lanes.figures.transient_ms]
        self.columns = []
        for heading, width in zip(headings, SUMMARY_WIDTHS):
            self.columns.append((heading, summary_left, width))
            summary_left += width
        self.contacts_top = MARGIN + TITLE_HEIGHT
        self.rules_top = (self.contacts_top + len(lanes.contacts) * (CONTACT_LANE + LANE_GAP) +
                          SECTION_GAP)
        self.axis_top = self.rules_top + len(lanes.titles) * (RULE_LANE + LANE_GAP)
        super().__init__(summary_left + MARGIN, self.axis_top + AXIS_HEIGHT + MARGIN, fonts)

    def x(self, ms):
        """The column that holds `ms`, as session_timeline counts them."""
        return self.plot_left + ms * self.lanes.columns // max(self.lanes.length_ms, 1)

    def contact_top(self, lane):
        return self.contacts_top + lane * (CONTACT_LANE + LANE_GAP)

    def rule_top(self, lane):
        return self.rules_top + lane * (RULE_LANE + LANE_GAP)

    def draw_all(self):
        ticks, unit = axis_ticks(self.lanes.length_ms, self.lanes.columns,
                                 lambda text: self.text_width(text, self.fonts.small))
        self.draw_title()
        self.draw_grid(ticks)
        self.draw_contacts()
        self.draw_rules()
        self.draw_axis(ticks, unit)

    def draw_title(self):
        fonts = self.fonts
        self.draw.text((MARGIN, MARGIN), self.title, font=fonts.title, fill=TEXT)
        legend = [(LIT_COLOUR, "held, or lit"), (DARK_WHILE_HELD_COLOUR, "dark while held"),
                  (TRANSIENT, "edged: shorter than %d ms (its length in ms below)" %
                   self.lanes.figures.transient_ms)]
        left, top = MARGIN, MARGIN + 24
        for colour, words in legend:
            if colour == TRANSIENT:
                self.box(left, top, left + 22, top + 13, TRANSIENT)
                self.box(left, top + EDGE, left + 22, top + 13 - EDGE, LIT_COLOUR)
            else:
                self.box(left, top + 1, left + 22, top + 12, colour)
            self.draw.text((left + 28, top), words, font=fonts.text, fill=DIM_TEXT)
            left += 28 + self.text_width(words, fonts.text) + 24
        length = self.lanes.length_ms
        scale = "a pixel: %s, all that happened in it shown" % column_text(
            max(length, 1) / self.lanes.columns)
        self.draw.text((self.plot_left + self.lanes.columns, top), scale, font=fonts.text,
                       fill=DIM_TEXT, anchor="ra")

    def draw_grid(self, ticks):
        for ms in ticks:
            x = self.x(ms)
            self.draw.line([x, self.contacts_top, x, self.axis_top], fill=GRID)

    def draw_lane(self, top, height, text, font):
        self.draw.text((MARGIN, top + height // 2), text, font=font, fill=TEXT, anchor="lm")
        self.box(self.plot_left, top, self.plot_left + self.lanes.columns - 1, top + height - 1,
                 LANE)

    def draw_contacts(self):
        for lane, (name, flags) in enumerate(self.lanes.contacts):
            top = self.contact_top(lane)
            self.draw_lane(top, CONTACT_LANE, contact_label(name), self.fonts.text)
            for first, last, held in runs([f & HELD for f in flags]):
                if held:
                    self.box(self.plot_left + first, top + 2, self.plot_left + last,
                             top + CONTACT_LANE - 3, LIT_COLOUR)

    def draw_rules(self):
        for heading, left, width in self.columns:
            self.draw.text((left + width - 6, self.rules_top - 4), heading,
                           font=self.fonts.small, fill=DIM_TEXT, anchor="rb")
        for panel, title in enumerate(self.lanes.titles):
            top = self.rule_top(panel)
            self.draw_lane(top, RULE_BOX, title, self.fonts.bold)
            flags = self.lanes.answers[panel]
            self.draw_answers(top, flags)
            self.draw_separators(top, flags)
            self.draw_labels(top, self.lanes.labels[panel])
            self.draw_transient_lengths(top + RULE_BOX, self.lanes.shorts[panel])
            self.draw_summary(top, self.lanes.figures.rules[panel])

    def draw_answers(self, top, flags):
        """Lit, dark while held, or both halved; a transient edged in cyan."""
        inside_top, inside_bottom = top + EDGE, top + RULE_BOX - 1 - EDGE
        middle = (inside_top + inside_bottom) // 2
        for first, last, shown in runs([f & (LIT | DARK_WHILE_HELD | SHORT) for f in flags]):
            left, right = self.plot_left + first, self.plot_left + last
            if shown & SHORT:
                self.box(left, top, right, top + RULE_BOX - 1, TRANSIENT)
            if shown & LIT:
                bottom = middle if shown & DARK_WHILE_HELD else inside_bottom
                self.box(left, inside_top, right, bottom, LIT_COLOUR)
            if shown & DARK_WHILE_HELD:
                upper = middle + 1 if shown & LIT else inside_top
                self.box(left, upper, right, inside_bottom, DARK_WHILE_HELD_COLOUR)
            if shown == SHORT:
                self.box(left, inside_top, right, inside_bottom, LANE)

    def draw_separators(self, top, flags):
        """A line of background where a lit box follows another."""
        for column, column_flags in enumerate(flags):
            if column_flags & SEPARATOR:
                x = self.plot_left + column
                self.draw.line([x, top + EDGE, x, top + RULE_BOX - 1 - EDGE], fill=BACKGROUND)

    def draw_labels(self, top, labels):
        for first, last, points in labels:
            room = last - first + 1 - LABEL_PADDING
            font = next((f for f in (self.fonts.text, self.fonts.small)
                         if self.text_width(points, f) <= room), None)
            if font:
                centre = self.plot_left + (first + last + 1) / 2
                self.draw.text((centre, top + RULE_BOX / 2), points, font=font,
                               fill=BACKGROUND, anchor="mm")

    def draw_transient_lengths(self, top, shorts):
        """Each transient's length under it, in the first row where it does
        not run into the one before; where no row has room, it is left out."""
        row_ends = [float("-inf")] * TRANSIENT_ROWS
        for first, last, ms in shorts:
            centre = self.plot_left + (first + last + 1) / 2
            half = self.text_width(ms, self.fonts.small) / 2
            row = next((r for r in range(TRANSIENT_ROWS) if row_ends[r] < centre - half - 2),
                       None)
            if row is None:
                continue
            row_ends[row] = centre + half
            self.draw.text((centre, top + row * TRANSIENT_ROW + 1), ms, font=self.fonts.small,
                           fill=TRANSIENT, anchor="mt")

    def draw_summary(self, top, rule):
        dark, short, changes = rule
        values = [(str(changes), TEXT),
                  ("{:,} ms".format(dark), DARK_WHILE_HELD_COLOUR if dark else TEXT),
                  (str(short), TRANSIENT if short else TEXT)]
        for (text, colour), (_, left, width) in zip(values, self.columns):
            self.draw.text((left + width - 6, top + RULE_BOX / 2), text, font=self.fonts.text,
                           fill=colour, anchor="rm")

    def draw_axis(self, ticks, unit):
        top = self.axis_top + 4
        self.draw.line([self.plot_left, top, self.plot_left + self.lanes.columns - 1, top],
                       fill=DIM_TEXT)
        for ms in ticks:
            x = self.x(ms)
            self.draw.line([x, top, x, top + 5], fill=DIM_TEXT)
            self.draw.text((x, top + 7), tick_label(ms, unit), font=self.fonts.small, fill=TEXT,
                           anchor="mt")
        name = next(name for size, name in TICK_UNITS if size == unit)
        self.draw.text((MARGIN, top + 7), "time, " + name, font=self.fonts.text, fill=DIM_TEXT)


def picture(session, helper, fonts):
    """The session's picture, drawn."""
    lanes = Lanes(run_helper(helper, ["--columns", str(PLOT_WIDTH), str(session)]))
    title = "%s: %s through the six rules" % (pathlib.Path(session).name,
                                              duration_text(lanes.length_ms))
    drawn = Picture(title, lanes, fonts)
    drawn.draw_all()
    return drawn


# ---- The summary's picture ----

SUMMARY_WIDTH = 800
SUMMARY_ROW = 22
SHARE_BAR = 120
HISTOGRAM_HEIGHT = 110
HISTOGRAM_BAR = 32
HISTOGRAM_STEP = 52
# Below the histogram: opposite contacts, contacts apart, bounces, and
# bounces by contact.
STICK_LINES = 4


class SummaryPicture(Canvas):
    def __init__(self, figures, what, fonts):
        self.figures = figures
        self.what = what
        self.table_top = MARGIN + 64
        self.histogram_top = self.table_top + (len(figures.titles) + 1) * SUMMARY_ROW + 56
        self.histogram_bottom = self.histogram_top + HISTOGRAM_HEIGHT
        height = self.histogram_bottom + 48 + STICK_LINES * SUMMARY_ROW + MARGIN
        super().__init__(SUMMARY_WIDTH, height, fonts)
        # Columns of the rules' table: the right edge of each figure.
        self.share_left = MARGIN + 250
        self.figure_rights = [MARGIN + 200, self.share_left + SHARE_BAR + 60, MARGIN + 560,
                              MARGIN + 690]

    def bar_left(self, bin):
        return MARGIN + 90 + bin * HISTOGRAM_STEP

    def bar_top(self, rolls):
        most = max((r for _, r in self.figures.overlaps), default=0)
        return self.histogram_bottom - round(HISTOGRAM_HEIGHT * rolls / most) if most else \
            self.histogram_bottom

    def draw_all(self):
        self.draw_title()
        self.draw_rules()
        self.draw_histogram()
        self.draw_stick()

    def draw_title(self):
        figures, fonts = self.figures, self.fonts
        self.draw.text((MARGIN, MARGIN), "%s: %s" % (self.what, duration_text(figures.length_ms)),
                       font=fonts.title, fill=TEXT)
        self.draw.text((MARGIN, MARGIN + 24), "a direction held %s; a frame taken as %s" % (
            duration_text(figures.held_ms), frame_text(figures)), font=fonts.text, fill=DIM_TEXT)

    def draw_rules(self):
        fonts, top = self.fonts, self.table_top
        headings = ["dark while held, ms", "share of the held time",
                    "under %d ms a minute" % self.figures.transient_ms, "changes a second"]
        for heading, right in zip(headings, self.figure_rights):
            self.draw.text((right, top), heading, font=fonts.small, fill=DIM_TEXT, anchor="ra")
        for lane, (title, (dark, short, changes)) in enumerate(zip(self.figures.titles,
                                                                   self.figures.rules)):
            middle = top + (lane + 1) * SUMMARY_ROW + SUMMARY_ROW // 2
            share = self.figures.share(dark)
            self.draw.text((MARGIN, middle), title, font=fonts.bold, fill=TEXT, anchor="lm")
            self.box(self.share_left, middle - 6, self.share_left + SHARE_BAR - 1, middle + 6, LANE)
            if dark:
                width = max(round(SHARE_BAR * share / 100), 2)
                self.box(self.share_left, middle - 6, self.share_left + width - 1, middle + 6,
                         DARK_WHILE_HELD_COLOUR)
            values = ["%d" % dark, "%.1f %%" % share, "%.1f" % self.figures.per_minute(short),
                      "%.2f" % self.figures.per_second(changes)]
            colours = [DARK_WHILE_HELD_COLOUR if dark else TEXT] * 2 + \
                [TRANSIENT if short else TEXT, TEXT]
            for text, colour, right in zip(values, colours, self.figure_rights):
                self.draw.text((right, middle), text, font=fonts.text, fill=colour, anchor="rm")

    def draw_histogram(self):
        fonts = self.fonts
        self.draw.text((MARGIN, self.histogram_top - 30),
                       "rolls to a neighbouring contact, by frames the two are held together",
                       font=fonts.bold, fill=TEXT)
        self.draw.line([MARGIN + 80, self.histogram_bottom, SUMMARY_WIDTH - MARGIN,
                        self.histogram_bottom], fill=DIM_TEXT)
        for bin, (frames, rolls) in enumerate(self.figures.overlaps):
            left = self.bar_left(bin)
            centre = left + HISTOGRAM_BAR / 2
            top = self.bar_top(rolls)
            if rolls:
                self.box(left, top, left + HISTOGRAM_BAR - 1, self.histogram_bottom - 1,
                         LIT_COLOUR)
            self.draw.text((centre, top - 3), str(rolls), font=fonts.small, fill=TEXT,
                           anchor="mb")
            self.draw.text((centre, self.histogram_bottom + 4), frames, font=fonts.text,
                           fill=TEXT, anchor="mt")
        self.draw.text((MARGIN, self.histogram_bottom + 4), "frames", font=fonts.text,
                       fill=DIM_TEXT)
        self.draw.text((MARGIN, self.histogram_bottom - HISTOGRAM_HEIGHT), "rolls",
                       font=fonts.text, fill=DIM_TEXT)

    def draw_stick(self):
        lines = stick_lines(self.figures)
        top = self.histogram_bottom + 40
        for row, line in enumerate(lines):
            self.draw.text((MARGIN, top + row * SUMMARY_ROW), line, font=self.fonts.text,
                           fill=TEXT)


# ---- Files ----

def session_files(paths):
    """Each FILE, and each FOLDER's *.txt files in name order."""
    files = []
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            found = sorted(path.glob("*.txt"))
            if not found:
                fail(f"no session files (*.txt) in {path}")
            files += found
        else:
            files.append(path)
    return files


def write_whole(path, sessions, save):
    """Writes through `save(file)` into a new file beside `path` (beside
    what it links to), then puts it in place, so that `path` is written whole
    or not at all; never over a session being read."""
    path = pathlib.Path(path)
    target = pathlib.Path(os.path.realpath(path))
    for session in sessions:
        if target.exists() and session.exists() and target.samefile(session):
            fail(f"{path} is the session {session}: not written over", 2)
    try:
        if target.exists() and not target.is_file() and not target.is_dir():
            with open(target, "wb") as out:  # a device or a pipe: written as it is
                save(out)
            return
        mask = os.umask(0)
        os.umask(mask)
        mode = target.stat().st_mode & 0o7777 if target.is_file() else 0o666 & ~mask
        handle, temporary = tempfile.mkstemp(dir=target.parent, prefix="." + target.name + ".")
    except OSError as error:
        fail(f"cannot write {path}: {error.strerror}")
    try:
        with os.fdopen(handle, "wb") as out:
            save(out)
        os.chmod(temporary, mode)
        os.replace(temporary, target)
    except OSError as error:
        os.unlink(temporary)
        fail(f"cannot write {path}: {error.strerror}")


def write_picture(image, path, sessions):
    write_whole(path, sessions, lambda out: image.save(out, format="PNG"))


def print_text(text):
    if sys.stdout is None:  # started with its standard output closed
        fail(f"cannot write the output: {os.strerror(errno.EBADF)}")
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as error:
        # Nothing more is written there, not even at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        fail(f"cannot write the output: {error.strerror}")


def check(image, path):
    try:
        with Image.open(path) as committed:
            same = committed.size == image.size and \
                committed.convert("RGB").tobytes() == image.tobytes()
    except OSError as error:
        fail(f"cannot read {path}: {error.strerror or error}")
    if same:
        return 0
    print(f"{path} differs from what tools/timeline.py draws now; run `{REGENERATE}` "
          "and commit the result", file=sys.stderr)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", metavar="FILE", help="stickscope session files")
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--text", action="store_true", help="print the intervals")
    what.add_argument("--check", metavar="OUT.png",
                      help="fail if OUT.png is not the picture drawn now")
    what.add_argument("--summary", action="store_true",
                      help="sum the sessions up, as a table, and with -o as a picture")
    parser.add_argument("-o", dest="output", metavar="OUT.png",
                        help="draw the picture into OUT.png")
    parser.add_argument("--helper", nargs=argparse.REMAINDER, metavar="COMMAND",
                        help="runs session_timeline, with any emulator in front")
    args = parser.parse_args()
    if args.helper == []:
        parser.error("--helper needs the command that runs session_timeline")
    if args.summary:
        files = session_files(args.files)
        figures = Figures(line.split("\t") for line in run_helper(
            args.helper, ["--summary", *map(str, files)]).splitlines())
        what = files[0].name if len(files) == 1 else "%d sessions" % len(files)
        print_text(summary_text(figures, what))
        if args.output:
            drawn = SummaryPicture(figures, what, Fonts())
            drawn.draw_all()
            write_picture(drawn.image, args.output, files)
        return 0
    if len(args.files) != 1:
        parser.error("one FILE at a time, except with --summary")
    if (args.text, args.output is not None, args.check is not None).count(True) != 1:
        parser.error("one of --text, -o and --check is required")
    session = pathlib.Path(args.files[0])
    if args.text:
        run_helper(args.helper, [str(session)], capture=False)
        return 0
    image = picture(session, args.helper, Fonts()).image
    if args.output:
        write_picture(image, args.output, [session])
        return 0
    return check(image, args.check)


if __name__ == "__main__":
    sys.exit(main())
