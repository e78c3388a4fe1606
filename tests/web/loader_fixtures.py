#!/usr/bin/python3
"""Writes the PNG kinds that the browser build's picture loader must refuse
or read, beside the display tests' fixtures, into the given folder."""

import pathlib
import struct
import sys
import zlib

from PIL import Image


def chunk(name, data):
    return (struct.pack(">I", len(data)) + name + data
            + struct.pack(">I", zlib.crc32(name + data) & 0xffffffff))


def png(width, height, depth, colour_type, rows):
    """A PNG built by hand: PIL writes no 16-bit RGB."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    data = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data))
            + chunk(b"IEND", b""))


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    image = Image.new("RGB", (3, 2), (10, 20, 30))
    image.save(folder / "trns.png", transparency=(10, 20, 30))
    (folder / "rgb16.png").write_bytes(png(2, 1, 16, 2, [bytes(range(12))]))
    # One pixel a row: (0, 0, 200) above (0, 1, 200).
    rgb = png(1, 2, 8, 2, [bytes([0, y, 200]) for y in range(2)])
    (folder / "rgb_hand.png").write_bytes(rgb)
    # Cut inside its image data.
    (folder / "truncated.png").write_bytes(rgb[:rgb.index(b"IDAT") + 8])
    # Cut inside a chunk's head and CRC, before any image data.
    (folder / "cut_before_image_data.png").write_bytes(rgb[:rgb.index(b"IDAT") - 4]
                                                         + b"\0\0\0\0tEXt\0\0")


if __name__ == "__main__":
    main()
