#!/usr/bin/python3
"""The page's line for each rule, read from the README's table of rules (under
"What it shows"), the one place their words are written.

    rule_lines.py PAGE OUTPUT   write PAGE with a list item for each rule
                                where its LINES_MARK line is
"""

import html
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
README_FILE = ROOT / "README.md"
LINES_MARK = "<!-- the rules' lines -->"
README_HEADER = "| panel | rule |"


def rules():
    """[panel, rule] for each row of the README's table of rules."""
    lines = README_FILE.read_text().split("\n")
    if README_HEADER not in lines:
        raise SystemExit(f"generators/rule_lines.py: README.md has no line {README_HEADER}")
    rows = []
    for line in lines[lines.index(README_HEADER) + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split(" | ")]
        if len(cells) != 2:
            raise SystemExit(f"generators/rule_lines.py: README.md's row {line[:60]!r} is not two cells")
        rows.append(cells)
    if not rows:
        raise SystemExit("generators/rule_lines.py: README.md's table of rules has no rows")
    return rows


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    page, output = sys.argv[1:]
    text = pathlib.Path(page).read_text()
    if text.count(LINES_MARK) != 1:
        raise SystemExit(f"generators/rule_lines.py: {page} must have one line {LINES_MARK}")
    items = "\n".join(f"    <li><b>{html.escape(panel)}</b>: {html.escape(rule)}</li>"
                      for panel, rule in rules())
    lines = [items if line.strip() == LINES_MARK else line for line in text.split("\n")]
    pathlib.Path(output).write_text("\n".join(lines))


if __name__ == "__main__":
    main()
