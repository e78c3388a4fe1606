"""run-stickscope, which starts the cross-built desktop program under its
emulator: from the caller's working directory, with the caller's environment,
and replaced by the emulator, so that signals reach the program."""

import os
import pathlib
import signal
import sys
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(os.environ["STICKSCOPE_SOURCE_DIR"])
LAUNCHER = os.environ["STICKSCOPE_LAUNCHER"]

sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
import harness  # noqa: E402


class RunStickscope(unittest.TestCase):
    def setUp(self):
        self.xvfb = harness.Xvfb().__enter__()
        self.addCleanup(self.xvfb.__exit__)

    def start(self, workdir):
        """The program started with an argument of the caller's: the file it
        records its session into, which it makes before SDL starts, and
        removes again when its start-up fails."""
        records = tempfile.TemporaryDirectory()
        self.addCleanup(records.cleanup)
        self.record = pathlib.Path(records.name) / "session.txt"
        program = harness.Program(self.xvfb, LAUNCHER, workdir, args=["--record", str(self.record)])
        self.addCleanup(program.kill)
        return program

    def test_reads_the_pictures_from_the_working_directory(self):
        with tempfile.TemporaryDirectory() as empty:
            status, err = self.start(empty).finish()
        self.assertEqual(status, 1)
        self.assertRegex(err, r"\Astickscope: cannot load data/configs2ci.png: .+\n\Z")
        self.assertFalse(self.record.exists(), "a file made for a start-up that failed")

    def test_shows_the_program_and_signals_reach_it(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            program = self.start(SOURCE_DIR)
            first_frame = harness.expected_frame(SOURCE_DIR / "data", [])
            self.assertEqual(self.xvfb.wait_for_screen(first_frame), first_frame, sig.name)
            program.process.send_signal(sig)
            self.assertEqual(program.finish(), (0, ""), sig.name)
            self.assertEqual(self.record.read_text().splitlines()[:2],
                             ["# stickscope session", "0 -"], sig.name)


if __name__ == "__main__":
    unittest.main()
