#!/usr/bin/python3
"""stickrules.h and stickrules.c compiled as C89, C99, C++98 and C++17 by GCC
and by Clang, with warnings as errors, each build with answers.c in the same
language: every one must print what COMMAND, the build's own, prints, and
the same headings as the others (tests/rules/headings.c). The
library's file itself is held to more: as C++, GCC's warnings of what C++
has better ways for (old-style and useless casts, a zero as a null
pointer); and every warning Clang has, but for a struct's padding.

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
# What stickrules.c alone is compiled with besides WARNINGS, by compiler and
# language.
LIBRARY_WARNINGS = {
    ("GCC", "C"): [],
    ("GCC", "C++"): ["-Wold-style-cast", "-Wzero-as-null-pointer-constant", "-Wuseless-cast"],
    ("Clang", "C"): ["-Weverything", "-Wno-padded"],
    ("Clang", "C++"): ["-Weverything", "-Wno-padded"],
}


# A roll round the stick with two contacts at a time here and there, for the
# headings: "MS HELD" lines.
HEADINGS_INPUT = "".join(f"{16 * i} {(1 << (i % 8)) | ((i % 3 == 0) << ((i + 1) % 8)):x}\n"
                         for i in range(40)).encode()


class Languages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = subprocess.run(COMMAND, check=True, capture_output=True,
                                      timeout=60).stdout

    def test_every_language_and_compiler(self):
        rules = SOURCE_DIR / "rules"
        programs = [SOURCE_DIR / "tests" / "rules" / f"{name}.c" for name in ["answers", "headings"]]
        headings = {}
        with tempfile.TemporaryDirectory() as folder:
            for compiler_name, compilers in COMPILERS.items():
                for language, flags in LANGUAGES.items():
                    with self.subTest(compiler=compiler_name, language=language):
                        kind = "C++" if "c++" in flags else "C"
                        compiler = compilers[kind]
                        self.assertIsNotNone(shutil.which(compiler), f"{compiler} is missing: "
                                             "scripts/install-deps test installs it")
                        out = pathlib.Path(folder) / f"{compiler}-{language}"
                        strict = LIBRARY_WARNINGS[compiler_name, kind]
                        for source, extra in [(rules / "stickrules.c", strict),
                                              *((program, []) for program in programs)]:
                            built = subprocess.run(
                                [compiler, *flags, *WARNINGS, *extra, "-O2", f"-I{rules}", "-c",
                                 str(source), "-o", f"{out}-{source.stem}.o"],
                                capture_output=True, text=True, timeout=60)
                            self.assertEqual(built.returncode, 0, built.stderr)
                        for program in programs:
                            linked = subprocess.run(
                                [compiler, f"{out}-stickrules.o", f"{out}-{program.stem}.o", "-o",
                                 f"{out}-{program.stem}"], capture_output=True, text=True,
                                timeout=60)
                            self.assertEqual(linked.returncode, 0, linked.stderr)
                        ran = subprocess.run([f"{out}-answers"], capture_output=True, timeout=60)
                        self.assertEqual(ran.returncode, 0, ran.stderr)
                        self.assertEqual(ran.stdout, self.expected)
                        ran = subprocess.run([f"{out}-headings", "first", "17"], input=HEADINGS_INPUT,
                                             capture_output=True, timeout=60, check=True)
                        headings[compiler_name, language] = ran.stdout
        # Every build's headings the same, and some of them points.
        self.assertEqual(len(set(headings.values())), 1, headings)
        self.assertIn(b" NE ", headings["GCC", "C89"])

if __name__ == "__main__":
    SOURCE_DIR = pathlib.Path(sys.argv[1])
    COMMAND.extend(sys.argv[2:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
