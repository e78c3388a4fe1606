#!/usr/bin/python3
"""Every link of README.md and docs/*.md leads somewhere: a file or folder of
the checkout, and, after a #, a heading of that page as GitHub names it.

    doc_links_test.py [SOURCE_DIR]

checks the pages at SOURCE_DIR (by default the checkout this file is in),
after checking the checker on pages of its own with one fault of each kind."""

import pathlib
import re
import sys
import tempfile
import unittest

LINK = re.compile(r"\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~).*?^\1", re.M | re.S)
CODE_SPAN = re.compile(r"(`+).+?\1", re.S)
HEADING = re.compile(r"^#{1,6}\s+(.+?)\s*#*\s*$", re.M)
ELSEWHERE = re.compile(r"^[a-z][a-z0-9+.-]*:", re.I)


def prose(text):
    """The page without its code: fenced blocks, indented blocks, code spans."""
    text = FENCE.sub("", text)
    text = "\n".join(line for line in text.split("\n") if not line.startswith("    "))
    return CODE_SPAN.sub("", text)


def anchors(page):
    """The #names of a page's headings, as GitHub makes them: lower case,
    but letters, digits, spaces, - and _ dropped, spaces as -, and -1, -2 on
    a name already taken."""
    names = set()
    for heading in HEADING.findall(prose(page.read_text())):
        name = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        taken, number = name, 0
        while taken in names:
            number += 1
            taken = "%s-%d" % (name, number)
        names.add(taken)
    return names


def broken_links(root):
    """Each link of the pages that leads nowhere: "PAGE: TARGET (why)"."""
    root = pathlib.Path(root).resolve()
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    found = []
    for page in pages:
        for target in LINK.findall(prose(page.read_text())):
            if ELSEWHERE.match(target):
                continue
            path, _, anchor = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            why = None
            if not linked.exists():
                why = "no such file"
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                why = "no such heading"
            if why:
                found.append("%s: %s (%s)" % (page.relative_to(root), target, why))
    return found


# Pages with a good link and a broken one of each kind.
PAGES = {
    "README.md": "# Top\n\n## The window's size\n\n## Run it, and test it\n\n## Top\n\n"
                 "[a](docs/a.md) [b](docs/a.md#a-heading) [c](#the-windows-size)\n"
                 "[d](#run-it-and-test-it) [e](#top-1) [f](LICENSE) [g](docs/)\n"
                 "[![h](docs/p.png)](docs/p.png) [i](https://example.org/x#y)\n"
                 "[gone](docs/gone.md) [lost](docs/a.md#no-heading) [here](#nowhere)\n"
                 "`[code](docs/code-span.md)`\n\n    [indented](docs/indented.md)\n\n"
                 "```\n[fenced](docs/fenced.md)\n```\n",
    "LICENSE": "",
    "docs/p.png": "",
    "docs/a.md": "# A heading\n\n[up](../README.md#top) [picture](missing.png)\n",
}
BROKEN = [
    "README.md: docs/gone.md (no such file)",
    "README.md: docs/a.md#no-heading (no such heading)",
    "README.md: #nowhere (no such heading)",
    "docs/a.md: missing.png (no such file)",
]

SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent


class DocLinks(unittest.TestCase):
    def test_the_check_finds_each_kind(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in PAGES.items():
                path = pathlib.Path(root) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            self.assertEqual(broken_links(root), BROKEN)

    def test_every_link_leads_somewhere(self):
        found = broken_links(SOURCE_DIR)
        if found:
            self.fail("links that lead nowhere:\n" + "\n".join(found))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        SOURCE_DIR = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
