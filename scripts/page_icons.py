#!/usr/bin/env python3
"""Draws the page's icons, each that the web app manifest lists, from the
program's own pictures: the marker, the lit cell, scaled up with sharp
pixels and centred on the background picture's backdrop colour, small
enough to stay whole within the circle that a maskable icon is cut to.

    page_icons.py MANIFEST DATA_DIR OUT_DIR
"""

import json
import os
import sys

from PIL import Image

MARKER = "sel.png"
BACKGROUND = "configs2ci.png"
# A maskable icon keeps the circle of 80 % of its width: the marker's
# corners stay inside it.
MARKER_SHARE = 0.8 / 2 ** 0.5


def draw(size, marker, backdrop):
    scale = int(size * MARKER_SHARE) // marker.width
    shown = marker.resize((marker.width * scale, marker.height * scale), Image.NEAREST)
    icon = Image.new("RGB", (size, size), backdrop)
    icon.paste(shown, ((size - shown.width) // 2, (size - shown.height) // 2))
    return icon


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: page_icons.py MANIFEST DATA_DIR OUT_DIR")
    manifest, data_dir, out_dir = sys.argv[1:]
    with open(manifest, encoding="utf-8") as file:
        icons = json.load(file)["icons"]
    marker = Image.open(os.path.join(data_dir, MARKER)).convert("RGB")
    with Image.open(os.path.join(data_dir, BACKGROUND)) as background:
        backdrop = background.convert("RGB").getpixel((0, 0))
    for name in sorted({icon["src"] for icon in icons}):
        sizes = {icon["sizes"] for icon in icons if icon["src"] == name}
        width, height = map(int, sizes.pop().split("x"))
        if sizes or width != height:
            sys.exit(f"page_icons.py: {name} is given more than one size, or is not square")
        draw(width, marker, backdrop).save(os.path.join(out_dir, name), optimize=True)


if __name__ == "__main__":
    main()
