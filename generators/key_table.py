#!/usr/bin/python3
"""The desktop's key table, read from KEY_BINDINGS in platform/controls.cpp,
the one place the bindings are written: the page shows it beside the screen,
docs/using.md's "Keys", under "Controls", shows it too, and so does the man
page's KEYS.

    key_table.py --page PAGE OUTPUT   write PAGE with the table's rows where
                                      its ROWS_MARK line is
    key_table.py --check-docs         fail if docs/using.md's table differs
    key_table.py --check-man          fail if the man page's KEYS differs
"""

import argparse
import html
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CONTROLS_FILE = ROOT / "platform" / "controls.cpp"
DOCS_FILE = ROOT / "docs" / "using.md"
ROWS_MARK = "<!-- the key table's rows -->"

BINDING = re.compile(r"\{SDLK_(\w+), BTN_(\w+)\}")
ARROWS = {"UP": "↑", "LEFT": "←", "DOWN": "↓", "RIGHT": "→"}
# docs/using.md's table: its header, then a row a button.
DOCS_HEADER = "| button | letters | keypad (Num Lock on or off) | arrows |"
# The man page's KEYS: after its first line, a tagged paragraph a button, up
# to the next paragraph; the arrows as groff names them.
MAN_FILE = ROOT / "docs" / "stickscope.1"
MAN_SECTION = ".SH KEYS"
MAN_END = ".PP"
MAN_ARROWS = {"↑": "\\(ua", "←": "\\(<-", "↓": "\\(da", "→": "\\(->"}


def key_cell(sym):
    """The column (letters, keypad, arrows) a key is shown in, and its name."""
    if re.fullmatch(r"[a-z]", sym):
        return 0, sym.upper()
    if re.fullmatch(r"KP[0-9]", sym):
        return 1, sym[2]
    if sym in ARROWS:
        return 2, ARROWS[sym]
    if sym == "ESCAPE":
        return 0, "Escape"
    raise SystemExit(f"generators/key_table.py: no place in the table for SDLK_{sym}")


def button_name(button):
    """BTN_UP_LEFT is "Up-Left", BTN_EXIT "exit"."""
    if button == "EXIT":
        return "exit"
    return "-".join(word.capitalize() for word in button.split("_"))


def rows():
    """[button, letters, keypad, arrows] for each button, in the order of
    their first key in KEY_BINDINGS."""
    bindings = BINDING.findall(CONTROLS_FILE.read_text())
    if not bindings:
        raise SystemExit(f"generators/key_table.py: no bindings found in {CONTROLS_FILE}")
    table = {}
    for sym, button in bindings:
        cells = table.setdefault(button_name(button), [[], [], []])
        column, name = key_cell(sym)
        cells[column].append(name)
    return [[button] + [", ".join(names) for names in cells] for button, cells in table.items()]


def page_rows():
    return "\n".join("      <tr>" + "".join(f"<td>{html.escape(c)}</td>" for c in row) + "</tr>"
                     for row in rows())


def docs_rows():
    return ["|" + "".join(f" {c} |" if c else " |" for c in row) for row in rows()]


def man_lines():
    lines = []
    for button, letters, keypad, arrows in rows():
        keys = [letters, keypad and "keypad " + keypad, MAN_ARROWS.get(arrows, arrows)]
        lines += [".TP", ".B " + button.replace("-", "\\-"), ", ".join(key for key in keys if key)]
    return lines


def check_block(path, first, skip, wanted, end, shown_first):
    """Fails, saying what it should read, unless `path` has the line `first`,
    then `skip` lines, then `wanted` and `end`."""
    lines = path.read_text().split("\n")
    if first not in lines:
        raise SystemExit(f"generators/key_table.py: {path.relative_to(ROOT)} has no line {first}")
    start = lines.index(first) + 1 + skip
    if lines[start:start + len(wanted) + 1] != wanted + [end]:
        print(f"{path.relative_to(ROOT)}'s key table is not KEY_BINDINGS of platform/controls.cpp; "
              "it should read:", *shown_first, *wanted, end, sep="\n", file=sys.stderr)
        sys.exit(1)


def check_man():
    check_block(MAN_FILE, MAN_SECTION, 1, man_lines(), MAN_END, [MAN_SECTION, "..."])


def write_page(page, output):
    text = pathlib.Path(page).read_text()
    if text.count(ROWS_MARK) != 1:
        raise SystemExit(f"generators/key_table.py: {page} must have one line {ROWS_MARK}")
    lines = [page_rows() if line.strip() == ROWS_MARK else line for line in text.split("\n")]
    pathlib.Path(output).write_text("\n".join(lines))


def check_docs():
    check_block(DOCS_FILE, DOCS_HEADER, 1, docs_rows(), "", [DOCS_HEADER, "|---|---|---|---|"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--page", nargs=2, metavar=("PAGE", "OUTPUT"))
    group.add_argument("--check-docs", action="store_true")
    group.add_argument("--check-man", action="store_true")
    args = parser.parse_args()
    if args.page:
        write_page(*args.page)
    elif args.check_docs:
        check_docs()
    else:
        check_man()


if __name__ == "__main__":
    main()
