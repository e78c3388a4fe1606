#!/usr/bin/python3
"""Writes the small PNG fixtures of the display tests into the given folder."""

import pathlib
import sys

from PIL import Image

SCREEN_SIZE = (320, 240)
PLAIN = (40, 80, 120)


def strip(mode, pixels):
    image = Image.new(mode, (len(pixels), 1))
    image.putdata(pixels)
    return image


def palettised():
    # Entry 0 is the key colour; entry 2 has the same colour, entry 1 is black.
    image = Image.new("P", (4, 1))
    image.putpalette([200, 40, 40, 0, 0, 0, 200, 40, 40, 255, 255, 255] + [90] * (3 * 252))
    image.putdata([0, 1, 2, 3])
    return image


def gradient():
    # Every pixel tells where in the marker it lies, so the screen shows
    # which cell's marker covers which.
    image = Image.new("RGB", (100, 100))
    image.putdata([(2 * x, 2 * y, 255) for y in range(100) for x in range(100)])
    return image


def with_hole():
    image = Image.new("RGB", SCREEN_SIZE, PLAIN)
    image.paste((0, 0, 0), (120, 0, 200, 70))
    return image


FIXTURES = {
    "palette.png": palettised,
    "grey.png": lambda: strip("L", [0, 3, 4, 8, 255]),
    "rgb.png": lambda: strip("RGB", [(0, 0, 0), (7, 3, 7), (8, 0, 0), (0, 4, 0), (0, 0, 8),
                                     (255, 255, 255)]),
    "rgba.png": lambda: strip("RGBA", [(0, 0, 0, 255), (7, 3, 7, 0), (255, 255, 255, 0),
                                       (40, 200, 40, 128)]),
    "gradient.png": gradient,
    "plain.png": lambda: Image.new("RGB", SCREEN_SIZE, PLAIN),
    "hole.png": with_hole,
    "small_background.png": lambda: Image.new("RGB", (100, 50), PLAIN),
    "small_marker.png": lambda: Image.new("RGB", (5, 5), (255, 255, 0)),
}


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, draw in FIXTURES.items():
        draw().save(folder / name)
    (folder / "empty.png").write_bytes(b"")
    (folder / "not_a_picture.png").write_bytes(b"\x89PNG\r\n\x1a\nthis is no picture")


if __name__ == "__main__":
    main()
