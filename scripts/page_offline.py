#!/usr/bin/env python3
"""Writes the page's service worker into the page's folder: web's
service-worker.js after the build's name, a digest of the files it keeps,
and the list of them: every file at the top of the folder but itself, and
the folder ("./"), by whose address the page is opened.

    page_offline.py SERVICE_WORKER PAGE_DIR
"""

import hashlib
import json
import os
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: page_offline.py SERVICE_WORKER PAGE_DIR")
    template, page_dir = sys.argv[1:]
    out = os.path.join(page_dir, "service-worker.js")
    files = sorted(entry.name for entry in os.scandir(page_dir)
                   if entry.is_file() and entry.path != out and not entry.name.endswith(".new"))
    digest = hashlib.sha256()
    for name in files:
        with open(os.path.join(page_dir, name), "rb") as file:
            content = file.read()
        digest.update(f"{name}\0{len(content)}\0".encode())
        digest.update(content)
    with open(template, encoding="utf-8") as file:
        code = file.read()
    head = (f"const BUILD = {json.dumps(digest.hexdigest()[:16])};\n"
            f"const FILES = {json.dumps(['./'] + files)};\n")
    with open(out + ".new", "w", encoding="utf-8") as file:
        file.write(head + code)
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main()
