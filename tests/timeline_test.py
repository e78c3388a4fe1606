#!/usr/bin/python3
"""tools/timeline.py and session_timeline against hand-written sessions: the
intervals, the summary's figures worked out by hand, what the picture shows
where at any length, and the one-line errors.

    timeline_test.py COMMAND...    COMMAND runs session_timeline
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOOLS = ROOT / "tools"
sys.path.insert(0, str(TOOLS))

import timeline  # noqa: E402

HELPER = []

# A roll from Up to Up-Left with a one-frame overlap, Up and exit held
# together, then nothing; the exit line at the end has no length.
ROLL = """# stickscope session
0 -
100 up
500 up+up_left
517 up_left
900 up+exit
1000 -
1200 exit
"""
# Written out by hand: start, end, held, then 16-WAY, CARDINAL FIRST,
# DIAGONAL FIRST, EXCLUSIVE, 4-WAY CW, 4-WAY CCW.
ROLL_TEXT = """0\t100\t-\t-\t-\t-\t-\t-\t-
100\t500\tup\tN\tN\tN\tN\tN\tN
500\t517\tup+up_left\tNNW\tN\tNW\t-\tN\tW
517\t900\tup_left\tNW\tNW\tNW\tNW\tN\tW
900\t1000\tup+exit\tN\tN\tN\tN\tN\tN
1000\t1200\t-\t-\t-\t-\t-\t-\t-
"""
# Each rule's heading, worked out by hand from the definitions: the columns
# above, then the six rules' headings, split where one changes.
HEADING_TEXTS = [
    # Settled 20 ms: the one-frame overlap's NNW, W and EXCLUSIVE's dark are
    # never taken; every change falls 20 ms after the line that made it.
    ("last:20", ROLL, """0\t100\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-
100\t120\tup\tN\tN\tN\tN\tN\tN\t-\t-\t-\t-\t-\t-
120\t500\tup\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN
500\t517\tup+up_left\tNNW\tN\tNW\t-\tN\tW\tN\tN\tN\tN\tN\tN
517\t520\tup_left\tNW\tNW\tNW\tNW\tN\tW\tN\tN\tN\tN\tN\tN
520\t537\tup_left\tNW\tNW\tNW\tNW\tN\tW\tN\tN\tNW\tN\tN\tW
537\t900\tup_left\tNW\tNW\tNW\tNW\tN\tW\tNW\tNW\tNW\tNW\tN\tW
900\t920\tup+exit\tN\tN\tN\tN\tN\tN\tNW\tNW\tNW\tNW\tN\tW
920\t1000\tup+exit\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN
1000\t1020\t-\t-\t-\t-\t-\t-\t-\tN\tN\tN\tN\tN\tN
1020\t1200\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-
"""),
    # A worn stick: Up, Up + Down, Up released. First input wins: N, N, S;
    # last: N, S, S; neutral: N, none, S.
    ("first", "0 up\n100 up+down\n200 down\n250 -\n", """0\t100\tup\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN
100\t200\tup+down\tN+S\tN+S\tN+S\tN+S\tN+S\tN+S\tN\tN\tN\tN\tN\tN
200\t250\tdown\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS
"""),
    ("last:0", "0 up\n100 up+down\n200 down\n250 -\n", """0\t100\tup\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN
100\t200\tup+down\tN+S\tN+S\tN+S\tN+S\tN+S\tN+S\tS\tS\tS\tS\tS\tS
200\t250\tdown\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS
"""),
    ("neutral", "0 up\n100 up+down\n200 down\n250 -\n", """0\t100\tup\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN\tN
100\t200\tup+down\tN+S\tN+S\tN+S\tN+S\tN+S\tN+S\t-\t-\t-\t-\t-\t-
200\t250\tdown\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS\tS
"""),
]
# The worked example's headings' figures, worked out by hand: per rule, dark
# while held (ms), transients, changes. Settled 50 ms, each heading starts
# 50 ms after Up closes, twice (100 ms dark), EXCLUSIVE's dark pairs of the
# slow roll shift by 50 ms and its one- and two-frame darks of the fast one
# are bridged, as are 16-WAY's; settled 17 ms, every state lasts long enough
# to be taken, 17 ms late, so the transients stay.
EXAMPLE = ROOT / "docs" / "timeline-example.txt"
EXAMPLE_HEADINGS = [
    ("last:50", [(100, 0, 16), (100, 0, 12), (100, 0, 12), (700, 0, 16), (100, 0, 8),
                 (100, 0, 8)]),
    ("first:17", [(34, 4, 20), (34, 0, 12), (34, 0, 12), (734, 4, 20), (34, 0, 8), (34, 0, 8)]),
]
# A policy or settle that cannot be read, and the one line that says so.
BAD_HEADINGS = [
    ("lastt", "unknown heading policy 'lastt' (neutral, last or first)"),
    ("", "unknown heading policy '' (neutral, last or first)"),
    ("first:1001", "heading settle '1001' is not a whole number of ms from 0 to 1000"),
    ("first:2.5", "heading settle '2.5' is not a whole number of ms from 0 to 1000"),
    ("last:", "heading settle '' is not a whole number of ms from 0 to 1000"),
]
RULES = ["16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW", "4-WAY CCW"]
UP, UP_LEFT, EXIT = 0, 1, 8
SIXTEEN_WAY, CARDINAL_FIRST, DIAGONAL_FIRST, EXCLUSIVE, FOUR_WAY_CW, FOUR_WAY_CCW = range(6)
NO_ROLLS = [0] * 11


def rolls_at(**bins):
    """The overlap histogram with `bins` (f1=2: two rolls of one frame)."""
    rolls = list(NO_ROLLS)
    for name, count in bins.items():
        rolls[int(name[1:])] = count
    return rolls


# Sessions made by hand, and their summary worked out by hand: length, time
# a direction is held, the frame taken (the shortest time between two
# lines if under 32 ms, else 16 ms), per rule (dark while held ms, states
# under 50 ms between two changes, changes), the overlaps' histogram by
# frames, (times, ms) opposite and apart contacts were held together, and
# bounces per direction.
SUMMARIES = [
    ("a clean roll", """0 -
200 up
700 up+up_left
800 up_left
1300 up_left+left
1400 left
1900 -
2000 exit
""", dict(length=2000, held=1700, frame=(16, 16),
          # 16-WAY: - N NNW NW WNW W -. CARDINAL FIRST: - N NW W -.
          # DIAGONAL FIRST: - N NW W -. EXCLUSIVE: - N - NW - W -, dark in
          # both overlaps. 4-WAY CW: - N W -. 4-WAY CCW: - N W -.
          rules=[(0, 0, 6), (0, 0, 4), (0, 0, 4), (200, 0, 6), (0, 0, 3), (0, 0, 3)],
          # Two overlaps of 100 ms: 6.25 frames of 16 ms.
          rolls=rolls_at(f6=2), opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("a one-frame overlap", """0 -
100 up
500 up+up_left
517 up_left
900 -
""", dict(length=900, held=800, frame=(17, 17),
          # 16-WAY: - N NNW(17 ms) NW. EXCLUSIVE: - N -(17 ms, dark) NW.
          # 4-WAY CW: - N. 4-WAY CCW: - N W.
          rules=[(0, 1, 3), (0, 0, 2), (0, 0, 2), (17, 1, 3), (0, 0, 1), (0, 0, 2)],
          rolls=rolls_at(f1=1), opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("an overlap of 49 ms", """0 -
100 up
500 up+up_left
549 up_left
900 -
""", dict(length=900, held=800, frame=(16, 16),
          rules=[(0, 1, 3), (0, 0, 2), (0, 0, 2), (49, 1, 3), (0, 0, 1), (0, 0, 2)],
          rolls=rolls_at(f3=1), opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("an overlap of exactly 50 ms", """0 -
100 up
500 up+up_left
550 up_left
900 -
""", dict(length=900, held=800, frame=(16, 16),
          rules=[(0, 0, 3), (0, 0, 2), (0, 0, 2), (50, 0, 3), (0, 0, 1), (0, 0, 2)],
          rolls=rolls_at(f3=1), opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("a bounce", """0 -
100 up
400 -
420 up
800 -
850 up
1200 -
""", dict(length=1200, held=1030, frame=(20, 20),
          # Every rule: - N -(20 ms) N -(50 ms) N; only the 20 ms gap is a
          # bounce and a short state.
          rules=[(0, 1, 5)] * 6,
          rolls=NO_ROLLS, opposite=(0, 0), apart=(0, 0), bounces=[1, 0, 0, 0, 0, 0, 0, 0])),
    ("Up with Down, then Up with Left", """0 -
100 up
300 up+down
350 up+down+left
400 up
600 up+left
630 up
800 -
""", dict(length=800, held=700, frame=(30, 30),
          # Every rule: - N N+S N+S+W N N+W(30 ms) N. Up with Down once,
          # for 100 ms; Up or Down with Left twice, for 50 and 30 ms.
          rules=[(0, 1, 6)] * 6,
          rolls=NO_ROLLS, opposite=(1, 100), apart=(2, 80), bounces=[0] * 8)),
    ("exit, and states the session's ends cut", """0 up
30 -
300 exit
400 -
420 up+exit
450 up
""", dict(length=450, held=60, frame=(20, 20),
          # Every rule: N(30 ms, from the start) - N(30 ms, to the end), and
          # neither N is a transient; exit alone is no direction held, and
          # it closing again after 20 ms no bounce.
          rules=[(0, 0, 2)] * 6,
          rolls=NO_ROLLS, opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("a roll straight to the neighbour, and one that turns back", """0 -
100 up
300 up_left
500 up_left+left
520 up_left
700 -
""", dict(length=700, held=600, frame=(20, 20),
          # 16-WAY: - N NW WNW(20 ms) NW. CARDINAL FIRST: - N NW W NW.
          # DIAGONAL FIRST: - N NW. EXCLUSIVE: - N NW -(20 ms) NW.
          # 4-WAY CW: - N W N. 4-WAY CCW: - N W.
          rules=[(0, 1, 4), (0, 1, 4), (0, 0, 2), (20, 1, 4), (0, 1, 3), (0, 0, 2)],
          rolls=rolls_at(f0=1), opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("dark while held within a state of nothing lit", """0 -
100 up+up_left
120 -
400 up
500 -
""", dict(length=500, held=120, frame=(20, 20),
          # EXCLUSIVE: - (dark for 20 ms of it) N, one change. The others:
          # - NNW, N or NW or W for 20 ms, - N.
          rules=[(0, 1, 3), (0, 1, 3), (0, 1, 3), (20, 0, 1), (0, 1, 3), (0, 1, 3)],
          rolls=NO_ROLLS, opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("a release, then the neighbour closed: no roll", """0 -
100 up
300 -
320 up_left
500 -
""", dict(length=500, held=380, frame=(20, 20),
          # Every rule: - N -(20 ms, nothing held) NW, or N or W under the
          # 4-WAY rules; Up-Left is no bounce of Up.
          rules=[(0, 1, 3)] * 6,
          rolls=NO_ROLLS, opposite=(0, 0), apart=(0, 0), bounces=[0] * 8)),
    ("Up through Up-Left and Left at once to Up-Left: no roll", """0 -
100 up
300 up+up_left+left
320 up_left
500 -
""", dict(length=500, held=400, frame=(20, 20),
          # 16-WAY: - N WNW(20 ms) NW. CARDINAL FIRST: - N N+W(20 ms) NW.
          # DIAGONAL FIRST: - N NW. EXCLUSIVE: - N -(20 ms, dark) NW.
          # 4-WAY CW: - N N+W(20 ms) N. 4-WAY CCW: - N W. Up with Left, two
          # steps apart, once for 20 ms.
          rules=[(0, 1, 3), (0, 1, 3), (0, 0, 2), (20, 1, 3), (0, 1, 3), (0, 0, 2)],
          rolls=NO_ROLLS, opposite=(0, 0), apart=(1, 20), bounces=[0] * 8)),
]


def made_figures(length, held=0, rule=(0, 0, 0), opposite=(0, 0), apart=(0, 0), bounces=0):
    """Figures as session_timeline would give them: each rule's (dark ms,
    short states, changes) the same, the bounces all Up's."""
    lines = [["transient_ms", "50"], ["sessions", "1", str(length), str(held)],
             ["frames", "17", "17"]]
    lines += [["rule", str(panel), name, *map(str, rule)] for panel, name in enumerate(RULES)]
    lines += [["overlap", str(bin), "0"] for bin in range(11)]
    lines += [["together", "opposite", *map(str, opposite)], ["together", "apart", *map(str, apart)]]
    lines += [["bounce", name, str(bounces if name == "up" else 0)]
              for name in ("up", "up_left", "left", "down_left", "down", "down_right", "right",
                           "up_right")]
    return timeline.Figures(lines)


# The summary's durations at their units' edges, and its rates, as the text
# says them (spaces aside): the figures, then what is said of them.
SUMMARY_WORDS = [
    (dict(length=9999), "s.txt: 9999 ms, a direction held 0 ms"),
    (dict(length=10000), "s.txt: 10.0 s,"),
    (dict(length=12599), "s.txt: 12.5 s,"),
    (dict(length=59999), "s.txt: 59.9 s,"),
    (dict(length=60000), "s.txt: 1 min 0 s,"),
    (dict(length=200000), "s.txt: 3 min 20 s,"),
    (dict(length=3599999), "s.txt: 59 min 59 s,"),
    (dict(length=3600000), "s.txt: 1 h 0 min,"),
    (dict(length=7500000, held=3599999), "s.txt: 2 h 5 min, a direction held 59 min 59 s;"),
    # Per rule: dark ms, its share of the held time, short states a minute,
    # changes a second.
    (dict(length=2000, held=1000, rule=(250, 1, 5)), "16-WAY 250 25.0 % 30.0 2.50"),
    (dict(length=90000, held=45000, rule=(45000, 3, 9)), "4-WAY CCW 45000 100.0 % 2.0 0.10"),
    (dict(length=0), "EXCLUSIVE 0 0.0 % 0.0 0.00"),
    (dict(length=120000, opposite=(3, 61000)),
     "opposite contacts held together: 3 times (1.5 a minute), 1 min 1 s in all"),
    (dict(length=30000, apart=(1, 10000)),
     "contacts two or three steps apart held together: 1 times (2.0 a minute), 10.0 s in all"),
    (dict(length=30000, bounces=3),
     "bounces, closed again within 50 ms of a release: 3 (6.0 a minute) by contact: Up 3"),
]
# How much time a column of the picture holds, as its scale says.
COLUMN_WORDS = [(0.004, "0.004 ms"), (1, "1.0 ms"), (4.1, "4.1 ms"), (9.94, "9.9 ms"),
                (9.96, "10 ms"), (10, "10 ms"), (999.4, "999 ms"), (999.6, "1000 ms"),
                (9999, "9999 ms"), (12500, "12.5 s"), (86400, "1 min 26 s")]


def figures_as_dict(figures):
    return dict(length=figures.length_ms, held=figures.held_ms, frame=figures.frame_ms,
                rules=figures.rules, rolls=[rolls for _, rolls in figures.overlaps],
                opposite=figures.together["opposite"], apart=figures.together["apart"],
                bounces=[count for _, count in figures.bounces])


class ToolCase(unittest.TestCase):
    fonts = None

    @classmethod
    def setUpClass(cls):
        cls.fonts = timeline.Fonts()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return pathlib.Path(self.dir.name) / name

    def session(self, text, name="s.txt"):
        path = self.path(name)
        path.write_text(text)
        return path

    def run_tool(self, *args, python=(sys.executable,), tool=TOOLS / "timeline.py"):
        return subprocess.run([*python, str(tool), *args, "--helper", *HELPER],
                              capture_output=True, text=True, timeout=20)

    def summary(self, *paths):
        lines = timeline.run_helper(HELPER, ["--summary", *map(str, paths)]).splitlines()
        return timeline.Figures(line.split("\t") for line in lines)

    def drawn(self, text):
        """The session's picture, and where it put things."""
        layout = timeline.picture(self.session(text), HELPER, self.fonts)
        return layout, layout.image


class Intervals(ToolCase):
    def test_text_is_the_intervals(self):
        done = self.run_tool(str(self.session(ROLL)), "--text")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout, ROLL_TEXT)

    def test_text_with_headings_adds_each_rules_heading(self):
        for choice, text, expected in HEADING_TEXTS:
            done = self.run_tool(str(self.session(text)), "--text", "--heading", choice)
            self.assertEqual((done.returncode, done.stderr), (0, ""), choice)
            self.assertEqual(done.stdout, expected, choice)

    def test_bad_heading_is_one_line(self):
        path = self.session(ROLL)
        for choice, message in BAD_HEADINGS:
            for args in (["--text"], ["-o", str(path) + ".png"], ["--summary"]):
                done = self.run_tool(str(path), *args, "--heading", choice)
                self.assertEqual((done.returncode, done.stdout), (2, ""), (choice, args))
                self.assertEqual(done.stderr, "timeline: --heading: %s\n" % message)
                self.assertFalse(pathlib.Path(str(path) + ".png").exists())

    def test_empty_session_has_no_intervals(self):
        for text in ("", "# stickscope session\n", "0 up\n"):
            done = self.run_tool(str(self.session(text)), "--text")
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""), text)

    def test_bad_session_is_one_line(self):
        path = self.session("0 -\n10 up+upp\n")
        for args in (["--text"], ["-o", str(path) + ".png"], ["--summary", "-o", "s.png"]):
            done = self.run_tool(str(path), *args)
            self.assertEqual((done.returncode, done.stdout), (1, ""), args)
            self.assertEqual(done.stderr, "timeline: %s:2: unknown button 'upp'\n" % path)
            self.assertFalse(pathlib.Path(str(path) + ".png").exists())

    def test_output_that_cannot_be_written_fails(self):
        path = self.session(ROLL)
        for args in ([str(path)], ["--columns", "1000", str(path)], ["--summary", str(path)]):
            with open("/dev/full", "w") as full:
                done = subprocess.run([*HELPER, *args], stdout=full, stderr=subprocess.PIPE,
                                      text=True, timeout=10)
            self.assertEqual(done.returncode, 1, args)
            self.assertEqual(done.stderr,
                             "timeline: cannot write the output: No space left on device\n")


# Each lane's states as every timeline draws them: a session, a lane, then
# its states written out by hand (start, end, value, dark while held, the
# length of the transient it ends).
STATES = [
    (ROLL, UP, [(0, 100, "0", 0, 0), (100, 517, "1", 0, 0), (517, 900, "0", 0, 0),
                (900, 1000, "1", 0, 0), (1000, 1200, "0", 0, 0)]),
    # Dark while both are held, a transient of 17 ms.
    (ROLL, 9 + EXCLUSIVE, [(0, 100, "-", 0, 0), (100, 500, "N", 0, 0), (500, 517, "-", 1, 17),
                           (517, 900, "NW", 0, 0), (900, 1000, "N", 0, 0),
                           (1000, 1200, "-", 0, 0)]),
    # Dark while held, then not, in one state of nothing lit: no change.
    ("0 -\n100 up+up_left\n120 -\n400 up\n500 -\n", 9 + EXCLUSIVE,
     [(0, 100, "-", 0, 0), (100, 120, "-", 1, 0), (120, 400, "-", 0, 0), (400, 500, "N", 0, 0)]),
    # A transient of 30 ms whose last 20 are dark while held.
    ("0 up\n100 -\n110 up+up_left\n130 up\n300 -\n", 9 + EXCLUSIVE,
     [(0, 100, "N", 0, 0), (100, 110, "-", 0, 0), (110, 130, "-", 1, 30), (130, 300, "N", 0, 0)]),
    # A contact held for 20 ms is no transient; 16-WAY's NNW is.
    ("0 up\n100 up+up_left\n120 up\n300 -\n", UP_LEFT,
     [(0, 100, "0", 0, 0), (100, 120, "1", 0, 0), (120, 300, "0", 0, 0)]),
    ("0 up\n100 up+up_left\n120 up\n300 -\n", 9 + SIXTEEN_WAY,
     [(0, 100, "N", 0, 0), (100, 120, "NNW", 0, 20), (120, 300, "N", 0, 0)]),
]


class States(ToolCase):
    def test_states_by_hand(self):
        for text, lane, states in STATES:
            done = subprocess.run([*HELPER, "--states", str(self.session(text))],
                                  capture_output=True, text=True, timeout=10)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            seen = [(int(start), int(end), value, int(dark), int(ms))
                    for _, index, _, start, end, value, dark, ms in
                    (line.split("\t") for line in done.stdout.splitlines()) if int(index) == lane]
            self.assertEqual(seen, states, (text, lane))
        names = [line.split("\t")[2] for line in done.stdout.splitlines()
                 if line.split("\t")[3] == "0"]
        self.assertEqual(names, ["up", "up_left", "left", "down_left", "down", "down_right",
                                 "right", "up_right", "exit", *RULES])


class Summary(ToolCase):
    def test_hand_made_sessions(self):
        for name, text, expected in SUMMARIES:
            with self.subTest(name):
                figures = self.summary(self.session(text))
                self.assertEqual(figures.sessions, 1)
                self.assertEqual(figures_as_dict(figures), expected)

    def test_durations_and_rates(self):
        for given, words in SUMMARY_WORDS:
            with self.subTest(given):
                text = " ".join(timeline.summary_text(made_figures(**given), "s.txt").split())
                self.assertIn(" ".join(words.split()), text)
        for ms, words in COLUMN_WORDS:
            self.assertEqual(timeline.column_text(ms), words, ms)

    def test_a_folder_of_sessions_is_summed_up(self):
        folder = self.path("sessions")
        folder.mkdir()
        (folder / "0001.txt").write_text(SUMMARIES[1][1])  # the one-frame overlap
        (folder / "0002.txt").write_text(SUMMARIES[4][1])  # the bounce
        (folder / "notes.md").write_text("not a session")
        done = self.run_tool("--summary", str(folder))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        lines = done.stdout.splitlines()
        # 900 + 1200 ms; the frames each session was taken at.
        self.assertEqual(lines[0], "2 sessions: 2100 ms, a direction held 1830 ms; "
                                   "a frame taken as 17 to 20 ms")
        # 16-WAY: 1 + 1 short states in 2.1 s, 3 + 5 changes.
        self.assertEqual(lines[4].split(), ["16-WAY", "0", "0.0", "%", "57.1", "3.81"])
        # EXCLUSIVE: dark 17 ms of 1830 held.
        self.assertEqual(lines[7].split(), ["EXCLUSIVE", "17", "0.9", "%", "57.1", "3.81"])
        self.assertEqual(lines[13].split(), ["rolls", "0", "1"] + ["0"] * 9)
        self.assertEqual(lines[-2:], ["bounces, closed again within 50 ms of a release: 1 "
                                      "(28.6 a minute)", "  by contact: Up 1"])
        empty = self.path("empty")
        empty.mkdir()
        done = self.run_tool("--summary", str(empty))
        self.assertEqual((done.returncode, done.stderr),
                         (1, "timeline: no session files (*.txt) in %s\n" % empty))

    def test_headings_of_the_worked_example(self):
        plain = self.summary(EXAMPLE)
        for choice, headings in EXAMPLE_HEADINGS:
            lines = timeline.run_helper(HELPER, ["--heading", choice, "--summary", str(EXAMPLE)])
            figures = timeline.Figures(line.split("\t") for line in lines.splitlines())
            self.assertEqual(figures.headings, headings, choice)
            self.assertEqual(figures.rules, plain.rules, choice)
        done = self.run_tool("--summary", str(EXAMPLE), "--heading", "last:50")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        lines = done.stdout.splitlines()
        at = lines.index("each rule's heading, last, settled 50 ms:")
        self.assertEqual(lines[at + 6].split(), ["EXCLUSIVE", "700", "21.9", "%", "0.0", "3.90"])
        self.assertEqual(lines[at + 8].split(), ["4-WAY", "CCW", "100", "3.1", "%", "0.0", "1.95"])

    def test_summary_picture(self):
        out = self.path("summary.png")
        path = self.session(SUMMARIES[0][1])
        done = self.run_tool("--summary", str(path), "-o", str(out))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        figures = self.summary(path)
        layout = timeline.SummaryPicture(figures, "s.txt", self.fonts)
        with Image.open(out) as picture:
            image = picture.convert("RGB")
        self.assertEqual(image.size, layout.image.size)
        # The two rolls of 6 frames: the one bar, full height; none at 5.
        six, five = layout.bar_left(6) + 5, layout.bar_left(5) + 5
        full = layout.histogram_bottom - timeline.HISTOGRAM_HEIGHT
        self.assertEqual(image.getpixel((six, full + 1)), timeline.LIT_COLOUR)
        self.assertEqual(image.getpixel((six, layout.histogram_bottom - 1)), timeline.LIT_COLOUR)
        self.assertEqual(image.getpixel((five, layout.histogram_bottom - 1)), timeline.BACKGROUND)

    def test_docs_show_the_example_summary(self):
        done = self.run_tool("--summary", str(ROOT / "docs" / "timeline-example.txt"))
        self.assertEqual(done.returncode, 0)
        block = "\n".join("    " + line if line else "" for line in done.stdout.splitlines())
        self.assertTrue(block + "\n" in (ROOT / "docs" / "sessions.md").read_text(),
                      "docs/sessions.md's summary of the worked example should read:\n" + block)


# What the helper marks in 16-WAY's lane at the edges of its rules: a
# separator where a lit state follows another and both are at least 4
# columns wide, a label on a lit state at least 8 wide, a transient's length
# under one that its own length makes at least 2 wide and that is the first
# transient in its column. Columns, session, then the separators' columns,
# the labels and the lengths, each (first, last, text).
MARKS = [
    ("two lit states 4 columns wide", 100, "0 up\n4 up_left\n8 -\n100 exit\n",
     [4], [], [(4, 7, "4")]),
    ("a lit state 3 columns wide, then 4", 100, "0 up\n3 up_left\n7 -\n100 exit\n",
     [], [], [(3, 6, "4")]),
    ("a lit state 4 columns wide, then 3", 100, "0 up\n4 up_left\n7 -\n100 exit\n",
     [], [], [(4, 6, "3")]),
    ("a state 8 columns wide", 100, "0 -\n10 up\n18 -\n100 exit\n",
     [], [(10, 17, "N")], [(10, 17, "8")]),
    ("a state 7 columns wide", 100, "0 -\n10 up\n17 -\n100 exit\n",
     [], [], [(10, 16, "7")]),
    # 10 ms a column: NW's 30 ms is three columns, its length under them.
    ("a transient 3 columns wide", 100, "0 -\n100 up\n300 up_left\n330 left\n600 -\n"
     "1000 exit\n", [], [(10, 29, "N"), (33, 59, "W")], [(30, 32, "30")]),
    # NNW's 1 ms, drawn 2 columns wide, is the first transient in column 30,
    # where NW's 29 ms begins too: its length would run into NNW's edge.
    ("two transients beginning in one column", 100, "0 -\n100 up\n300 up+up_left\n"
     "301 up_left\n330 left\n600 -\n1000 exit\n", [], [(10, 29, "N"), (33, 59, "W")], []),
]


class Picture(ToolCase):
    def test_separators_labels_and_lengths_at_their_edges(self):
        for name, columns, text, separators, labels, shorts in MARKS:
            with self.subTest(name):
                lanes = timeline.Lanes(timeline.run_helper(
                    HELPER, ["--columns", str(columns), str(self.session(text))]))
                seen = [column for column, flags in enumerate(lanes.answers[SIXTEEN_WAY])
                        if flags & timeline.SEPARATOR]
                self.assertEqual(seen, separators)
                self.assertEqual(lanes.labels[SIXTEEN_WAY], labels)
                self.assertEqual(lanes.shorts[SIXTEEN_WAY], shorts)

    def test_contacts_answers_and_transients(self):
        out = self.path("roll.png")
        done = self.run_tool(str(self.session(ROLL)), "-o", str(out))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        layout, _ = self.drawn(ROLL)
        with Image.open(out) as picture:
            image = picture.convert("RGB")

        def contact(lane, ms):
            top = layout.contact_top(lane)
            return image.getpixel((layout.x(ms), top + timeline.CONTACT_LANE // 2))

        def rule(lane, x, y=timeline.EDGE + 1):
            return image.getpixel((x, layout.rule_top(lane) + y))

        self.assertEqual(contact(UP, 50), timeline.LANE)
        self.assertEqual(contact(UP, 300), timeline.LIT_COLOUR)
        self.assertEqual(contact(UP_LEFT, 300), timeline.LANE)
        self.assertEqual(contact(UP_LEFT, 700), timeline.LIT_COLOUR)
        self.assertEqual(contact(EXIT, 950), timeline.LIT_COLOUR)
        self.assertEqual(contact(EXIT, 1100), timeline.LANE)
        # EXCLUSIVE: lit N, dark while Up and Up-Left overlap (a transient,
        # edged), then lit NW; dark with nothing held.
        overlap = (layout.x(500) + layout.x(517)) // 2
        self.assertEqual(rule(EXCLUSIVE, layout.x(300)), timeline.LIT_COLOUR)
        self.assertEqual(rule(EXCLUSIVE, overlap), timeline.DARK_WHILE_HELD_COLOUR)
        self.assertEqual(rule(EXCLUSIVE, overlap, 0), timeline.TRANSIENT)
        self.assertEqual(rule(EXCLUSIVE, layout.x(300), 0), timeline.LANE)
        self.assertEqual(rule(EXCLUSIVE, layout.x(1100)), timeline.LANE)
        # 16-WAY lights NNW in the overlap; 4-WAY CW's N box spans it, no
        # transient, no separator.
        self.assertEqual(rule(SIXTEEN_WAY, overlap), timeline.LIT_COLOUR)
        self.assertEqual(rule(FOUR_WAY_CW, overlap, 0), timeline.LANE)
        for x in range(layout.x(490), layout.x(530)):
            self.assertEqual(rule(FOUR_WAY_CW, x), timeline.LIT_COLOUR)
        # A separator where NW follows NNW in 16-WAY, not in 4-WAY CW.
        self.assertEqual(rule(SIXTEEN_WAY, layout.x(517), 5), timeline.BACKGROUND)
        self.assertEqual(rule(SIXTEEN_WAY, layout.x(517) + 1, 5), timeline.LIT_COLOUR)

    def test_heading_lanes_of_the_worked_example(self):
        """Under the rules' lanes, each rule's heading: dark while held and
        transients marked as in the rules' lanes."""
        for choice in ("last:50", "first:17"):
            out = self.path("example.png")
            done = self.run_tool(str(EXAMPLE), "-o", str(out), "--heading", choice)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
            layout = timeline.picture(EXAMPLE, HELPER, self.fonts, ["--heading", choice])
            with Image.open(out) as picture:
                image = picture.convert("RGB")
            self.assertEqual(image.size, layout.image.size)

            def lane(panel, ms, y=timeline.EDGE + 1, heading=True):
                top = layout.rule_top(panel + 6 * heading)
                return image.getpixel((layout.x(ms), top + y))

            self.assertGreater(layout.rule_top(6), layout.rule_top(5) + timeline.RULE_LANE)
            # EXCLUSIVE is dark from 700 ms; its heading 50 or 17 ms later.
            self.assertEqual(lane(EXCLUSIVE, 720, heading=False), timeline.DARK_WHILE_HELD_COLOUR)
            settled = 750 if choice == "last:50" else 717
            self.assertEqual(lane(EXCLUSIVE, settled - 8), timeline.LIT_COLOUR)
            self.assertEqual(lane(EXCLUSIVE, settled + 8), timeline.DARK_WHILE_HELD_COLOUR)
            # Every heading is none while Up is first held.
            for panel in range(6):
                self.assertEqual(lane(panel, 305), timeline.DARK_WHILE_HELD_COLOUR, panel)
            # The fast roll's 17 ms NNW: a transient of the rule; of its
            # heading too when settled 17 ms (from 3200 to 3217), not 50.
            self.assertEqual(lane(SIXTEEN_WAY, 3191, 0, heading=False), timeline.TRANSIENT)
            self.assertEqual(lane(SIXTEEN_WAY, 3208, 0),
                             timeline.LANE if choice == "last:50" else timeline.TRANSIENT)

    def test_short_means_under_50_ms(self):
        for ms, short in ((49, True), (50, False)):
            layout, image = self.drawn(f"0 -\n100 up\n500 up+up_left\n{500 + ms} up_left\n900 -\n")
            edge = image.getpixel((layout.x(500 + ms // 2), layout.rule_top(SIXTEEN_WAY)))
            self.assertEqual(edge == timeline.TRANSIENT, short, ms)

    def test_narrow_stretches_show_two_columns_where_they_are(self):
        # 100 ms a column: a 1 ms Up-Left in the middle of Up and Left.
        text = "0 -\n10000 up\n50000 up_left\n50001 left\n90000 -\n100000 exit\n"
        layout, image = self.drawn(text)
        column = layout.x(50000)
        top = layout.contact_top(UP_LEFT) + timeline.CONTACT_LANE // 2
        seen = [image.getpixel((x, top)) for x in range(column - 1, column + 3)]
        self.assertEqual(seen, [timeline.LANE, timeline.LIT_COLOUR, timeline.LIT_COLOUR,
                                timeline.LANE])
        # DIAGONAL FIRST's NW: a transient, lit and edged in its two columns.
        top = layout.rule_top(DIAGONAL_FIRST)
        for x in (column, column + 1):
            self.assertEqual(image.getpixel((x, top + timeline.RULE_BOX // 2)),
                             timeline.LIT_COLOUR)
            self.assertEqual(image.getpixel((x, top)), timeline.TRANSIENT)
        self.assertEqual(image.getpixel((column - 1, top)), timeline.LANE)
        self.assertEqual(image.getpixel((column + 2, top)), timeline.LANE)

    def test_every_lit_stretch_of_a_long_session_shows(self):
        # Ten minutes at 600 ms a column: a roll every 20 s, each contact
        # held 250 ms, with a one-frame overlap.
        lines = ["0 -"]
        for start in range(10000, 600000, 20000):
            lines += ["%d up" % start, "%d up+up_left" % (start + 250),
                      "%d up_left" % (start + 267), "%d -" % (start + 517)]
        layout, image = self.drawn("\n".join(lines + ["600000 exit"]) + "\n")
        for start in range(10000, 600000, 20000):
            x = layout.x(start + 100)
            for panel in range(6):
                self.assertEqual(image.getpixel((x, layout.rule_top(panel) + 8)),
                                 timeline.LIT_COLOUR, (start, panel))

    def test_empty_and_one_line_sessions_are_drawn(self):
        for text in ("", "0 up\n"):
            out = self.path("empty.png")
            done = self.run_tool(str(self.session(text)), "-o", str(out))
            self.assertEqual((done.returncode, done.stderr), (0, ""), text)
            layout, image = self.drawn(text)
            middle = layout.plot_left + timeline.PLOT_WIDTH // 2
            self.assertEqual(image.getpixel((middle, layout.rule_top(0) + 8)), timeline.LANE)

    def test_axis_labels_never_overlap(self):
        fonts = self.fonts
        width = timeline.Canvas(1, 1, fonts).text_width
        for length in (0, 1, 7, 999, 4100, 27 * 60000, 3600000, 10 * 3600000, 2 ** 32 - 1):
            ticks, unit = timeline.axis_ticks(length, timeline.PLOT_WIDTH,
                                              lambda text: width(text, fonts.small))
            self.assertLessEqual(len(ticks), timeline.MOST_TICKS, length)
            spans = []
            for ms in ticks:
                centre = ms * timeline.PLOT_WIDTH / max(length, 1)
                half = width(timeline.tick_label(ms, unit), fonts.small) / 2
                spans.append((centre - half, centre + half))
            for (_, right), (left, _) in zip(spans, spans[1:]):
                self.assertLess(right, left, length)
            # The last label ends within the gap before the summary.
            self.assertLess(spans[-1][1], timeline.PLOT_WIDTH + timeline.SUMMARY_GAP, length)

    def test_check(self):
        path = self.session(ROLL)
        out = self.path("roll.png")
        self.assertEqual(self.run_tool(str(path), "-o", str(out)).returncode, 0)
        done = self.run_tool(str(path), "--check", str(out))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with Image.open(out) as picture:
            changed = picture.convert("RGB")
        changed.putpixel((changed.width // 2, changed.height // 2), (1, 2, 3))
        changed.save(out)
        done = self.run_tool(str(path), "--check", str(out))
        self.assertEqual(done.returncode, 1)
        self.assertIn("differs from what tools/timeline.py draws now", done.stderr)
        done = self.run_tool(str(path), "--check", str(self.path("none.png")))
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.count("\n"), 1)


USAGE = ("usage: session_timeline [--heading POLICY[:MS]] FILE | --states FILE | "
         "--columns N FILE | --summary FILE...\n")


# Each colour of the page's timeline (web/timeline.js), and the picture's it
# must be.
PAGE_COLOURS = {"base": timeline.BACKGROUND, "lane": timeline.LANE, "lit": timeline.LIT_COLOUR,
                "text": timeline.TEXT, "dimText": timeline.DIM_TEXT,
                "litText": timeline.BACKGROUND, "warning": timeline.DARK_WHILE_HELD_COLOUR,
                "transient": timeline.TRANSIENT}


class Page(unittest.TestCase):
    def test_the_pages_colours_are_the_pictures(self):
        script = (ROOT / "web" / "timeline.js").read_text()
        block = re.search(r"var COLOURS = \{(.*?)\};", script, re.S).group(1)
        colours = {name: tuple(map(int, rgb)) for name, *rgb in
                   re.findall(r'(\w+): "rgb\((\d+), ?(\d+), ?(\d+)\)"', block)}
        self.assertEqual(colours, PAGE_COLOURS)


class Errors(ToolCase):
    def assert_one_line(self, done, status, words):
        self.assertEqual(done.returncode, status, done.stderr)
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        self.assertTrue(done.stderr.startswith("timeline: "), done.stderr)
        self.assertIn(words, done.stderr)

    def test_helper_command_lines(self):
        path = str(self.session(ROLL))
        cases = [(["--summary"], 2), (["-x"], 2), (["--help"], 2), ([], 2), ([path, path], 2),
                 (["--states"], 2), (["--states", path, path], 2),
                 (["--columns", "10000", path], 0), (["--columns", "1", path], 0),
                 (["--columns", "10001", path], 2), (["--columns", "0", path], 2),
                 (["--columns", "12x", path], 2), (["--columns", "100"], 2)]
        for args, status in cases:
            done = subprocess.run([*HELPER, *args], capture_output=True, text=True, timeout=10)
            self.assertEqual(done.returncode, status, args)
            self.assertEqual(done.stderr, USAGE if status else "", args)
            if status == 0:
                self.assertEqual(len(timeline.Lanes(done.stdout).answers[0]), int(args[1]))

    def test_helper_status_passed_on(self):
        path = str(self.session(ROLL))
        cases = [("exit 2", 2, ""), ("exit 127", 127, ""), ("exit 1", 1, ""),
                 ("kill -TERM $$", 1, "timeline: sh was killed by SIGTERM\n")]
        for script, status, said in cases:
            for args in ([path, "--text"], [path, "-o", str(self.path("r.png"))],
                         ["--summary", path]):
                done = subprocess.run([sys.executable, str(TOOLS / "timeline.py"), *args,
                                       "--helper", "sh", "-c", script], capture_output=True,
                                      text=True, timeout=20)
                self.assertEqual((done.returncode, done.stderr), (status, said), (script, args))
        self.assertFalse(self.path("r.png").exists())

    def test_closed_output_is_one_line(self):
        path = str(self.session(ROLL))
        for args in ([path, "--text"], ["--summary", path]):
            command = [sys.executable, str(TOOLS / "timeline.py"), *args, "--helper", *HELPER]
            reading, writing = os.pipe()
            os.close(reading)
            with os.fdopen(writing, "w") as closed:
                done = subprocess.run(command, stdout=closed, stderr=subprocess.PIPE, text=True,
                                      timeout=20)
            self.assertEqual((done.returncode, done.stderr),
                             (1, "timeline: cannot write the output: Broken pipe\n"), args)
            # No standard output at all.
            done = subprocess.run(command, stderr=subprocess.PIPE, text=True, timeout=20,
                                  preexec_fn=lambda: os.close(1))
            self.assertEqual((done.returncode, done.stderr),
                             (1, "timeline: cannot write the output: Bad file descriptor\n"),
                             args)

    def test_a_picture_keeps_its_mode(self):
        path = self.session(ROLL)
        out = self.path("r.png")
        # The mode out had before, if any, the umask, the mode it has after.
        cases = [(0o640, 0o022, 0o640), (0o604, 0o077, 0o604), (None, 0o022, 0o644),
                 (None, 0o077, 0o600)]
        for before, umask, after in cases:
            for args in ([str(path)], ["--summary", str(path)]):
                if before is None:
                    out.unlink(missing_ok=True)
                else:
                    out.write_bytes(b"old")
                    out.chmod(before)
                done = subprocess.run([sys.executable, str(TOOLS / "timeline.py"), *args,
                                       "-o", str(out), "--helper", *HELPER],
                                      capture_output=True, text=True, timeout=20, umask=umask)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(out.stat().st_mode & 0o7777, after, (before, umask, args))

    def test_pictures_that_cannot_be_written(self):
        path = self.session(ROLL)
        folder = self.path("folder")
        folder.mkdir()
        cases = [(self.path("no/such/roll.png"), 1, "No such file or directory"),
                 (folder, 1, "Is a directory"),
                 (pathlib.Path("/dev/full"), 1, "No space left on device"),
                 (path, 2, "not written over")]
        for out, status, words in cases:
            for args in ([str(path)], ["--summary", str(path)]):
                done = self.run_tool(*args, "-o", str(out))
                self.assert_one_line(done, status, words)
        # Nothing left behind, and the session as it was.
        self.assertEqual(path.read_text(), ROLL)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["folder", "s.txt"])
        self.assertEqual(os.listdir(folder), [])

    def test_python_without_pil(self):
        # -S leaves Debian's site packages, where PIL is, out.
        done = self.run_tool(str(self.session(ROLL)), "-o", str(self.path("r.png")),
                             python=(sys.executable, "-S"))
        self.assert_one_line(done, 1, "cannot import PIL")
        self.assertIn("python3-pil", done.stderr)
        self.assertIn("scripts/install-deps timeline", done.stderr)

    def test_helper_not_built(self):
        # A checkout of the tool and the pictures' generator alone, with no
        # build beside them.
        tools = self.path("checkout/tools")
        generators = self.path("checkout/generators")
        for folder in (tools, generators):
            folder.mkdir(parents=True)
        shutil.copy(TOOLS / "timeline.py", tools)
        shutil.copy(ROOT / "generators" / "draw_pictures.py", generators)
        done = subprocess.run([sys.executable, str(tools / "timeline.py"),
                               str(self.session(ROLL)), "--text"],
                              capture_output=True, text=True, timeout=20)
        self.assert_one_line(done, 1, "build/session_timeline is not built: run "
                                      "`make session-timeline-helper`")
        done = self.run_tool(str(self.session(ROLL)), "--text", tool=tools / "timeline.py")
        self.assertEqual((done.returncode, done.stdout), (0, ROLL_TEXT))


if __name__ == "__main__":
    HELPER = sys.argv[1:]
    if not HELPER:
        sys.exit("usage: timeline_test.py COMMAND...")
    unittest.main(argv=sys.argv[:1])
