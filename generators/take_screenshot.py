#!/usr/bin/python3
"""Captures the README's screenshot: the built program on Xvfb at depth 16,
with Up and Up-Left held.

    take_screenshot.py BUILT_PROGRAM OUTPUT.png
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402

HELD = ["w", "q"]


def main():
    program_path, output = sys.argv[1], sys.argv[2]
    with harness.Xvfb() as xvfb:
        program = harness.Program(xvfb, program_path, ROOT)
        try:
            xvfb.wait_for_screen(harness.expected_frame(ROOT / "data", []))
            xvfb.keys_down(HELD)
            harness.to_image(xvfb.capture()).save(output)
            xvfb.keys_up(HELD)
        finally:
            program.kill()


if __name__ == "__main__":
    main()
