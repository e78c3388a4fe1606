#!/usr/bin/python3
"""Writes the program's two pictures re-saved as palette PNGs, as PNG
optimisers save them, into OUT_DIR/data: the background with a palette of
its own colours, the marker with one too and a tRNS chunk that makes an
entry fully transparent. Palette entry 0, the colour the program keys, is
black, which neither picture uses, and is the transparent entry: both draw
as the RGB pictures do.

    palette_pictures.py DATA_DIR OUT_DIR
"""

import pathlib
import sys

from PIL import Image

BLACK = (0, 0, 0)


def as_palette(picture):
    """The RGB picture as a palette picture, black first."""
    colours = [BLACK] + sorted({colour for _, colour in picture.getcolors()} - {BLACK})
    index = {colour: i for i, colour in enumerate(colours)}
    result = Image.new("P", picture.size)
    result.putpalette([channel for colour in colours for channel in colour])
    result.putdata([index[colour] for colour in picture.getdata()])
    return result


def main():
    data, out = (pathlib.Path(arg) for arg in sys.argv[1:3])
    (out / "data").mkdir(parents=True, exist_ok=True)
    background = Image.open(data / "configs2ci.png").convert("RGB")
    as_palette(background).save(out / "data" / "configs2ci.png")
    marker = Image.open(data / "sel.png").convert("RGB")
    as_palette(marker).save(out / "data" / "sel.png", transparency=0)


if __name__ == "__main__":
    main()
