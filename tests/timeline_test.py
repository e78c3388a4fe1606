#!/usr/bin/python3
"""tools/timeline.py against hand-written sessions: the intervals it prints,
the message of a bad file, what each rule's summary counts, and what the
picture shows where.

    timeline_test.py COMMAND...    COMMAND runs session_timeline
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

TOOLS = pathlib.Path(__file__).resolve().parent.parent / "tools"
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
# Per rule: how often its answer changed, how long it was dark while a
# direction was held, how many states were shorter than 50 ms.
ROLL_SUMMARIES = [(5, 0, 1), (4, 0, 0), (4, 0, 0), (5, 17, 1), (2, 0, 0), (4, 0, 0)]


class Timeline(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def session(self, text, name="s.txt"):
        path = pathlib.Path(self.dir.name) / name
        path.write_text(text)
        return path

    def run_tool(self, *args):
        return subprocess.run([sys.executable, str(TOOLS / "timeline.py"), *args, "--helper",
                               *HELPER], capture_output=True, text=True, timeout=20)

    def test_text_is_the_intervals(self):
        done = self.run_tool(str(self.session(ROLL)), "--text")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout, ROLL_TEXT)

    def test_empty_session_has_no_intervals(self):
        for text in ("", "# stickscope session\n", "0 up\n"):
            done = self.run_tool(str(self.session(text)), "--text")
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""), text)

    def test_bad_session_is_one_line(self):
        path = self.session("0 -\n10 up+upp\n")
        for args in (["--text"], ["-o", str(path) + ".png"]):
            done = self.run_tool(str(path), *args)
            self.assertEqual((done.returncode, done.stdout), (1, ""))
            self.assertEqual(done.stderr, "timeline: %s:2: unknown button 'upp'\n" % path)
            self.assertFalse(pathlib.Path(str(path) + ".png").exists())

    def rules(self, text):
        intervals = [timeline.Interval(line) for line in text.splitlines()]
        return timeline.Picture("t", intervals, self.buttons()).rules

    def buttons(self):
        lines = timeline.run_helper(HELPER, "--buttons").splitlines()
        return [tuple(line.split("\t")) for line in lines]

    def test_summaries(self):
        got = [(r.changes, r.dark_ms, r.transients) for r in self.rules(ROLL_TEXT)]
        self.assertEqual(got, ROLL_SUMMARIES)

    def test_dark_while_held_then_nothing_held_is_no_change(self):
        text = "0\t100\tup+up_left\tNNW\tN\tNW\t-\tN\tW\n100\t300\t-\t-\t-\t-\t-\t-\t-\n"
        exclusive = self.rules(text)[3]
        self.assertEqual((exclusive.changes, exclusive.dark_ms, exclusive.transients),
                         (0, 100, 0))
        # Exit alone is no direction.
        text = "0\t100\texit\t-\t-\t-\t-\t-\t-\n"
        self.assertEqual(self.rules(text)[0].dark_ms, 0)

    def test_picture_shows_contacts_answers_and_transients(self):
        out = pathlib.Path(self.dir.name) / "roll.png"
        done = self.run_tool(str(self.session(ROLL)), "-o", str(out))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        intervals = [timeline.Interval(line) for line in ROLL_TEXT.splitlines()]
        layout = timeline.Picture("t", intervals, self.buttons())
        with Image.open(out) as picture:
            image = picture.convert("RGB")

        def contact(lane, ms):
            top = layout.contacts_top + lane * (timeline.CONTACT_LANE + timeline.LANE_GAP)
            return image.getpixel((layout.x(ms), top + timeline.CONTACT_LANE // 2))

        def rule(lane, x):
            top = layout.rules_top + lane * (timeline.RULE_LANE + timeline.LANE_GAP)
            return image.getpixel((x, top + 3))

        up, up_left, exit_lane = 0, 1, 8
        self.assertEqual(contact(up, 50), timeline.LANE)
        self.assertEqual(contact(up, 300), timeline.LIT)
        self.assertEqual(contact(up_left, 300), timeline.LANE)
        self.assertEqual(contact(up_left, 700), timeline.LIT)
        self.assertEqual(contact(exit_lane, 950), timeline.LIT)
        self.assertEqual(contact(exit_lane, 1100), timeline.LANE)
        # EXCLUSIVE: lit N, dark while Up and Up-Left overlap (a transient,
        # outlined), then lit NW; dark with nothing held.
        overlap = round((layout.x(500) + layout.x(517)) / 2)
        self.assertEqual(rule(3, layout.x(300)), timeline.LIT)
        self.assertEqual(rule(3, overlap), timeline.DARK_WHILE_HELD)
        self.assertEqual(rule(3, layout.x(500) - 1), timeline.TRANSIENT)
        self.assertEqual(rule(3, layout.x(1100)), timeline.LANE)
        # 16-WAY lights NNW in the overlap; 4-WAY CW's N box spans it, no transient.
        self.assertEqual(rule(0, overlap), timeline.LIT)
        self.assertEqual(rule(4, layout.x(500) - 1), timeline.LIT)


if __name__ == "__main__":
    HELPER = sys.argv[1:]
    if not HELPER:
        sys.exit("usage: timeline_test.py COMMAND...")
    unittest.main(argv=sys.argv[:1])
