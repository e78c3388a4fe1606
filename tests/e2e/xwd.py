"""Reads the 16-bit screen dumps that xwd writes."""

import struct

HEADER_FIELDS = 25


def read_pixels(data):
    """The dump's 16-bit pixel values, as rows of ints, top row first."""
    header = struct.unpack(">%dI" % HEADER_FIELDS, data[:HEADER_FIELDS * 4])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    ncolors = header[19]
    if bits_per_pixel != 16:
        raise ValueError("expected a 16-bit dump, got %d bits per pixel" % bits_per_pixel)
    start = header_size + ncolors * 12
    order = ">" if byte_order else "<"
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 2]
        rows.append(list(struct.unpack("%s%dH" % (order, width), line)))
    return rows
