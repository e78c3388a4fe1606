#!/usr/bin/python3
"""Nothing outside tests/ includes or imports a file under tests/: what the
tests share with the program, the tools, the generators and the benchmarks
lives outside tests/, and tests may use it from there.

    source_tree_test.py [SOURCE_DIR]

checks the tree at SOURCE_DIR (by default the one this file is in), after
checking the checker on a tree of its own with one fault of each kind.
Looked at: a C or C++ #include "...", found beside the file or from the top
of the tree; a JavaScript import or require of a relative path; a Python
import of tests.*, or a folder under tests/ put on sys.path; a shell script
sourcing a file under tests/."""

import ast
import os
import pathlib
import re
import sys
import tempfile
import unittest

# What a checkout holds besides its sources: build folders, installed
# packages, caches.
SKIPPED = re.compile(r"^(build.*|node_modules|__pycache__|\.git)$")
C_SOURCES = {".c", ".cpp", ".h"}
JS_SOURCES = {".js", ".mjs"}
C_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
JS_IMPORT = re.compile(r'''(?:\bfrom\s*|\bimport\s*\(?\s*|\brequire\s*\(\s*)["'](\.{1,2}/[^"']+)["']''')
SHELL_SOURCE = re.compile(r'^\s*(?:source|\.)\s+"?([^"\s;]+)', re.M)


def kind(path):
    """"c", "js", "python", "shell" or None, by the name or the first line."""
    if path.suffix in C_SOURCES:
        return "c"
    if path.suffix in JS_SOURCES:
        return "js"
    if path.suffix == ".py":
        return "python"
    if path.suffix:
        return None
    try:
        with open(path, "rb") as script:
            first = script.readline()
    except OSError:
        return None
    if first.startswith(b"#!") and b"python" in first:
        return "python"
    if first.startswith(b"#!") and re.search(rb"\b(ba)?sh\b", first):
        return "shell"
    return None


def sources(root):
    """Every file outside tests/ that may include or import another."""
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(name for name in folders if not SKIPPED.match(name)
                            and not (pathlib.Path(folder) == root and name == "tests"))
        for name in sorted(files):
            path = pathlib.Path(folder) / name
            file_kind = kind(path)
            if file_kind:
                yield path, file_kind


def under(path, folder):
    try:
        pathlib.Path(os.path.normpath(path)).relative_to(folder)
        return True
    except ValueError:
        return False


def mentions_tests(node):
    """Whether an expression names the tests folder: a string "tests" or one
    with tests/ in it, as sys.path is given a folder."""
    return any(isinstance(part, ast.Constant) and isinstance(part.value, str)
               and (part.value == "tests" or re.search(r"(^|/)tests(/|$)", part.value))
               for part in ast.walk(node))


def python_uses(text):
    """What a Python file takes from tests/: an import of tests.*, or a
    change of sys.path that names the tests folder."""
    try:
        tree = ast.parse(text)
    except SyntaxError as error:
        return ["cannot be read as Python: %s" % error]
    found = []
    for node in ast.walk(tree):
        names = []
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.module and not node.level:
            names = [node.module]
        found += ["imports %s" % name for name in names if name.split(".")[0] == "tests"]
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
                and ast.unparse(node.func.value) == "sys.path" and mentions_tests(node)):
            found.append("puts tests/ on sys.path: %s" % ast.unparse(node))
    return found


def uses_of_tests(root, path, file_kind):
    """Each way the file at `path` uses a file under root/tests, in words."""
    text = path.read_text(errors="replace")
    tests = root / "tests"
    if file_kind == "python":
        return python_uses(text)
    if file_kind == "c":
        return ["includes %s" % name for name in C_INCLUDE.findall(text)
                if any(under(base / name, tests) and (base / name).exists()
                       for base in (path.parent, root))]
    if file_kind == "js":
        return ["imports %s" % name for name in JS_IMPORT.findall(text)
                if under(path.parent / name, tests)]
    return ["sources %s" % name for name in SHELL_SOURCE.findall(text)
            if re.search(r"(^|/)tests/", name)]


def faults(root):
    """Every use of tests/ from outside it, one line each."""
    root = pathlib.Path(root).resolve()
    return ["%s %s" % (path.relative_to(root), use)
            for path, file_kind in sources(root) for use in uses_of_tests(root, path, file_kind)]


# A tree with a file under tests/ of each kind, and outside it one file that
# uses it (the fault) and one that uses a file of the same name outside
# tests/ (no fault), each named for what it does.
TREE = {
    "tests/shared.h": "",
    "tests/e2e/shared.py": "",
    "tests/shared.mjs": "",
    "tests/shared.sh": "",
    "headless/shared.h": "",
    "generators/include_tests.cpp": '#include "tests/shared.h"\n',
    "tests_beside/include_beside.cpp": '#include "../tests/shared.h"\n',
    "generators/include_headless.cpp": '#include "headless/shared.h"\n#include <tests/x.h>\n',
    "generators/path_tests.py": 'import sys\nsys.path.insert(0, str(ROOT / "tests" / "e2e"))\n',
    "generators/path_tests_slash.py": 'import sys\nsys.path.append("../tests/e2e")\n',
    "generators/import_tests.py": "from tests.e2e import shared\n",
    "generators/path_headless.py": 'import sys\nsys.path.insert(0, str(ROOT / "headless"))\n'
                                   'import shared\ntests = 1\n',
    "generators/script_tests": '#!/usr/bin/python3\nimport tests.e2e.shared\n',
    "bench/import_tests.mjs": 'import { a } from "../tests/shared.mjs";\n',
    "bench/dynamic_tests.mjs": 'const a = await import("../tests/shared.mjs");\n',
    "bench/require_tests.js": 'const a = require("../tests/shared.mjs");\n',
    "bench/import_headless.mjs": 'import { a } from "../headless/shared.mjs";\n'
                                 'import fs from "node:fs";\n',
    "scripts/source_tests": '#!/usr/bin/env bash\nsource "$dir/tests/shared.sh"\n',
    "scripts/source_scripts": '#!/bin/sh\n. "$dir/scripts/png-libraries"\necho tests/\n',
    "build/in_a_build.cpp": '#include "tests/shared.h"\n',
}
FAULTS = [
    "bench/dynamic_tests.mjs imports ../tests/shared.mjs",
    "bench/import_tests.mjs imports ../tests/shared.mjs",
    "bench/require_tests.js imports ../tests/shared.mjs",
    "generators/import_tests.py imports tests.e2e",
    "generators/include_tests.cpp includes tests/shared.h",
    "generators/path_tests.py puts tests/ on sys.path: "
    "sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))",
    "generators/path_tests_slash.py puts tests/ on sys.path: sys.path.append('../tests/e2e')",
    "generators/script_tests imports tests.e2e.shared",
    "scripts/source_tests sources $dir/tests/shared.sh",
    "tests_beside/include_beside.cpp includes ../tests/shared.h",
]

SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent


class SourceTree(unittest.TestCase):
    def test_the_check_finds_each_kind(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in TREE.items():
                path = pathlib.Path(root) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            self.assertEqual(sorted(faults(root)), FAULTS)

    def test_nothing_outside_tests_uses_tests(self):
        found = faults(SOURCE_DIR)
        if found:
            self.fail("outside tests/, what uses a file under tests/ (move what is shared "
                      "out of tests/):\n" + "\n".join(found))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        SOURCE_DIR = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
