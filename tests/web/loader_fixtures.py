#!/usr/bin/python3
"""Writes the PNG kinds that the browser build's picture loader must read or
refuse, beside the display tests' fixtures, into the given folder: every
kind and depth, with and without tRNS, damaged files as a fuzzer finds them,
and sizes about its limit."""

import pathlib
import struct
import sys
import zlib

from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(name, data, crc=None):
    if crc is None:
        crc = zlib.crc32(name + data) & 0xffffffff
    return struct.pack(">I", len(data)) + name + data + struct.pack(">I", crc)


def header(width, height, depth, colour_type, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                      interlace))


def scanlines(rows):
    return b"".join(b"\0" + row for row in rows)


def png(width, height, depth, colour_type, rows, before_image_data=b""):
    """A PNG built by hand: PIL writes no 16-bit RGB."""
    return (SIGNATURE + header(width, height, depth, colour_type) + before_image_data
            + chunk(b"IDAT", zlib.compress(scanlines(rows))) + chunk(b"IEND", b""))


# Three entries, the palette fixtures' pixels one of each.
PALETTE = chunk(b"PLTE", bytes([10, 20, 30, 40, 50, 60, 70, 80, 90]))


def palette_png(alphas):
    """3 x 1, 8-bit palette, pixels 0, 1 and 2, with a tRNS of alphas if any."""
    transparency = chunk(b"tRNS", bytes(alphas)) if alphas is not None else b""
    return png(3, 1, 8, 3, [bytes([0, 1, 2])], before_image_data=PALETTE + transparency)


# Hand-made kinds: palettes and their tRNS, depths below 8 and of 16, and the
# tRNS of the kinds that are not palettes.
KINDS = {
    "palette_key.png": palette_png([255, 0]),
    "palette_opaque_trns.png": palette_png([255, 255, 255]),
    "palette_translucent.png": palette_png([255, 128]),
    "palette_two_transparent.png": palette_png([0, 0]),
    # Indices 3, 2, 1, 0 in one byte.
    "palette_2bit.png": png(4, 1, 2, 3, [bytes([0b11100100])],
                            before_image_data=chunk(b"PLTE", bytes(range(12)))),
    "grey_1bit.png": png(8, 1, 1, 0, [bytes([0b10110000])]),
    # 0, 5 and 15 of 15.
    "grey_4bit.png": png(3, 1, 4, 0, [bytes([0x05, 0xf0])]),
    "grey16.png": png(2, 1, 16, 0, [bytes([0x12, 0x34, 0xfe, 0x01])]),
    # Grey 7 is transparent.
    "grey_trns.png": png(2, 1, 8, 0, [bytes([7, 9])],
                         before_image_data=chunk(b"tRNS", bytes([0, 7]))),
    "rgb16_trns.png": png(1, 1, 16, 2, [bytes([0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc])],
                          before_image_data=chunk(b"tRNS", bytes([0x12, 0x34, 0x56, 0x78,
                                                                  0x9a, 0xbc]))),
}


def with_idat_length(picture, length):
    """The picture with its IDAT chunk claiming length bytes of data."""
    at = picture.index(b"IDAT") - 4
    return picture[:at] + struct.pack(">I", length) + picture[at + 4:]


def with_bad_crc(picture, name):
    """The picture with the named chunk's CRC wrong."""
    at = picture.index(name)
    length = struct.unpack(">I", picture[at - 4:at])[0]
    end = at + 4 + length
    crc = struct.unpack(">I", picture[end:end + 4])[0]
    return picture[:end] + struct.pack(">I", crc ^ 1) + picture[end + 4:]


def interlaced():
    """2 x 2, Adam7: (0, 0) in pass 1, (1, 0) in pass 6, the second row in pass 7."""
    passes = scanlines([bytes([10, 20, 30])]) + scanlines([bytes([40, 50, 60])]) + scanlines(
        [bytes([70, 80, 90, 100, 110, 120])])
    return (SIGNATURE + header(2, 2, 8, 2, interlace=1) + chunk(b"IDAT", zlib.compress(passes))
            + chunk(b"IEND", b""))


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, picture in KINDS.items():
        (folder / name).write_bytes(picture)
    image = Image.new("RGB", (3, 2), (10, 20, 30))
    image.save(folder / "trns.png", transparency=(10, 20, 30))
    Image.new("LA", (2, 1), (90, 255)).save(folder / "grey_alpha.png")
    (folder / "rgb16.png").write_bytes(png(2, 1, 16, 2, [bytes(range(12))]))
    # One pixel a row: (0, 0, 200) above (0, 1, 200).
    rows = [bytes([0, y, 200]) for y in range(2)]
    rgb = png(1, 2, 8, 2, rows)
    (folder / "rgb_hand.png").write_bytes(rgb)
    (folder / "interlaced.png").write_bytes(interlaced())
    # Cut inside its image data.
    (folder / "truncated.png").write_bytes(rgb[:rgb.index(b"IDAT") + 8])
    # Cut inside a chunk's head and CRC, before any image data.
    (folder / "cut_before_image_data.png").write_bytes(rgb[:rgb.index(b"IDAT") - 4]
                                                         + b"\0\0\0\0tEXt\0\0")
    # Cut inside a chunk's data, before any image data.
    (folder / "cut_inside_chunk.png").write_bytes(rgb[:rgb.index(b"IDAT") - 4]
                                                    + struct.pack(">I", 100) + b"tEXtComment\0")
    # A comment of over 64 KiB before the image data: its length's second byte is 1.
    comment = chunk(b"tEXt", b"Comment\0" + b"x" * 70000)
    (folder / "long_comment.png").write_bytes(png(1, 2, 8, 2, rows, before_image_data=comment))
    # A comment of 3 MiB, more than the test leaves free in the heap.
    comment = chunk(b"tEXt", b"Comment\0" + b"x" * (3 << 20))
    (folder / "big_comment.png").write_bytes(png(1, 2, 8, 2, rows, before_image_data=comment))
    (folder / "signature_only.png").write_bytes(SIGNATURE)
    # Cut inside its first 16 bytes: the signature, then part of IHDR's head.
    for length in (9, 12, 15):
        (folder / f"cut_at_{length}.png").write_bytes(rgb[:length])
    (folder / "huge_idat_length.png").write_bytes(with_idat_length(rgb, 0x7ffffff0))
    (folder / "idat_length_2g.png").write_bytes(with_idat_length(rgb, 0x80000000))
    # zlib's header, then a final block of the reserved type 3.
    (folder / "deflate_type3.png").write_bytes(
        SIGNATURE + header(1, 2, 8, 2) + chunk(b"IDAT", b"\x78\x01\x07\0\0\0\0")
        + chunk(b"IEND", b""))
    (folder / "no_iend.png").write_bytes(rgb[:rgb.index(b"IEND") - 4])
    (folder / "unprintable_chunk_name.png").write_bytes(
        png(1, 2, 8, 2, rows, before_image_data=chunk(b"\x01b\x1b\xff", b"")))
    (folder / "bad_ihdr_crc.png").write_bytes(with_bad_crc(rgb, b"IHDR"))
    (folder / "bad_idat_crc.png").write_bytes(with_bad_crc(rgb, b"IDAT"))
    # The stream's Adler-32 wrong, the chunk's CRC right.
    stream = zlib.compress(scanlines(rows))
    bad_adler = stream[:-1] + bytes([stream[-1] ^ 1])
    (folder / "bad_adler.png").write_bytes(SIGNATURE + header(1, 2, 8, 2)
                                           + chunk(b"IDAT", bad_adler) + chunk(b"IEND", b""))
    # Stored uncompressed, the blue of the first pixel flipped after the CRC was made.
    stored = (SIGNATURE + header(1, 2, 8, 2) + chunk(b"IDAT", zlib.compress(scanlines(rows), 0))
              + chunk(b"IEND", b""))
    blue = stored.index(bytes([0, 0, 0, 200])) + 3
    (folder / "flipped_pixel.png").write_bytes(stored[:blue] + b"\x37" + stored[blue + 1:])
    # Apple's CgBI chunk first, before IHDR.
    (folder / "cgbi.png").write_bytes(SIGNATURE + chunk(b"CgBI", b"\x50\x00\x20\x02") + rgb[8:])
    # The loader's limit is 1024 x 1024 pixels; the largest surface is 32 bits.
    Image.new("RGBA", (1024, 1024), (1, 2, 3, 4)).save(folder / "at_limit.png")
    Image.new("RGB", (1400, 1000), (1, 2, 3)).save(folder / "over_limit.png")
    # 65537 x 65536 pixels, 65536 once wrapped to 32 bits; its image data is never read.
    (folder / "wrapping_size.png").write_bytes(SIGNATURE + header(65537, 65536, 8, 2)
                                               + chunk(b"IDAT", b"\0" * 16) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
