#!/usr/bin/python3
"""Captures the README's screenshot: the built program on Xvfb at depth 16,
with Up and Up-Left held.

    take_screenshot.py BUILT_PROGRAM OUTPUT.png
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "headless"))

import xvfb  # noqa: E402

HELD = ["w", "q"]


def main():
    program_path, output = sys.argv[1], sys.argv[2]
    with xvfb.Xvfb() as server:
        program = xvfb.Program(server, program_path, ROOT)
        try:
            server.wait_for_screen(xvfb.expected_frame(ROOT / "data", []))
            server.keys_down(HELD)
            xvfb.to_image(server.capture()).save(output)
            server.keys_up(HELD)
        finally:
            program.kill()


if __name__ == "__main__":
    main()
