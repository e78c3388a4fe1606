"""Reads the screen of an X server at depth 16: the root window's pixels,
taken in a single GetImage request. Dumping with xwd walks the tree of
windows instead, one request per window, and fails on an X error when one
of them goes away meanwhile, as SDL 2's first windows do while it starts."""

import ctypes
import struct

ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value
MSB_FIRST = 1


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage, as far as the pixels."""
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
        ("data", ctypes.c_void_p)] + [
        (name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order",
                                          "bitmap_pad", "depth", "bytes_per_line",
                                          "bits_per_pixel")]


xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
xlib.XRootWindow.restype = ctypes.c_ulong
xlib.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]


def read_pixels(display):
    """The 16-bit pixel values of `display`'s screen, as rows of ints, top row first."""
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open the X display %s" % display)
    try:
        screen = xlib.XDefaultScreen(connection)
        width = xlib.XDisplayWidth(connection, screen)
        height = xlib.XDisplayHeight(connection, screen)
        image = xlib.XGetImage(connection, xlib.XRootWindow(connection, screen), 0, 0, width,
                               height, ALL_PLANES, ZPIXMAP)
        if not image:
            raise RuntimeError("cannot read the screen of %s" % display)
        try:
            return rows_of(image.contents)
        finally:
            xlib.XFree(image.contents.data)
            xlib.XFree(image)
    finally:
        xlib.XCloseDisplay(connection)


def rows_of(image):
    if image.bits_per_pixel != 16:
        raise ValueError("expected 16 bits per pixel, got %d" % image.bits_per_pixel)
    data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    row = "%s%dH" % (">" if image.byte_order == MSB_FIRST else "<", image.width)
    return [list(struct.unpack_from(row, data, y * image.bytes_per_line))
            for y in range(image.height)]
