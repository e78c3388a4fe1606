#!/usr/bin/python3
"""stickrules.h and stickrules.c compiled as C89, C99, C++98 and C++17 by GCC
and by Clang, with warnings as errors, each build with answers.c in the same
language: every one must print what COMMAND, the build's own, prints.

    test_languages.py SOURCE_DIR COMMAND...
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None
COMMAND = []

WARNINGS = ["-pedantic", "-Wall", "-Wextra", "-Werror"]
# (compiler, flags): the C++ builds compile the C files as C++, as a C++ game
# that drops them in would.
LANGUAGES = {
    "C89": ["-std=c89"],
    "C99": ["-std=c99"],
    "C++98": ["-x", "c++", "-std=c++98"],
    "C++17": ["-x", "c++", "-std=c++17"],
}
COMPILERS = {"GCC": {"C": "gcc", "C++": "g++"}, "Clang": {"C": "clang-14", "C++": "clang++-14"}}


class Languages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = subprocess.run(COMMAND, check=True, capture_output=True,
                                      timeout=60).stdout

    def test_every_language_and_compiler(self):
        rules = SOURCE_DIR / "rules"
        sources = [rules / "stickrules.c", SOURCE_DIR / "tests" / "rules" / "answers.c"]
        with tempfile.TemporaryDirectory() as folder:
            for compiler_name, compilers in COMPILERS.items():
                for language, flags in LANGUAGES.items():
                    with self.subTest(compiler=compiler_name, language=language):
                        compiler = compilers["C++" if "c++" in flags else "C"]
                        self.assertIsNotNone(shutil.which(compiler), f"{compiler} is missing: "
                                             "scripts/install-deps test installs it")
                        program = pathlib.Path(folder) / f"answers-{compiler}-{language}"
                        built = subprocess.run(
                            [compiler, *flags, *WARNINGS, "-O2", f"-I{rules}", *map(str, sources),
                             "-o", str(program)], capture_output=True, text=True, timeout=60)
                        self.assertEqual(built.returncode, 0, built.stderr)
                        ran = subprocess.run([str(program)], capture_output=True, timeout=60)
                        self.assertEqual(ran.returncode, 0, ran.stderr)
                        self.assertEqual(ran.stdout, self.expected)


if __name__ == "__main__":
    SOURCE_DIR = pathlib.Path(sys.argv[1])
    COMMAND.extend(sys.argv[2:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
