#!/usr/bin/python3
"""stickrules taken into games' builds outside the tree in the ways that
take its source: the header alone with its implementation switch (C and
C++, by GCC and Clang; two files, one with the switch, beside names a
game's maths header has); a private copy with every function static; and
CMake's add_subdirectory and FetchContent in C-only, C++-only and mixed
projects, none of which installs anything of stickrules. Each game must
print what COMMAND, the build's own answers, prints.

    test_consumers.py SOURCE_DIR COMMAND...
"""

import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

SOURCE_DIR = None
COMMAND = []
HERE = pathlib.Path(__file__).resolve().parent
WARNINGS = ["-pedantic", "-Wall", "-Wextra", "-Werror"]
COMPILERS = {"gcc": "C", "clang-14": "C", "g++": "C++", "clang++-14": "C++"}


def run(*command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def language_flags(compiler):
    return ["-x", "c++", "-std=c++98"] if COMPILERS[compiler] == "C++" else ["-std=c89"]


def global_symbols(path):
    return [line.split()[-1]
            for line in run("nm", "--defined-only", "--extern-only", path).splitlines()]


class Consumers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = run(*COMMAND)
        cls.folder = tempfile.TemporaryDirectory()
        cls.work = pathlib.Path(cls.folder.name)
        # The header alone, as a game that takes only it has it.
        cls.header_only = cls.work / "header-only"
        cls.header_only.mkdir()
        shutil.copy(SOURCE_DIR / "rules" / "stickrules.h", cls.header_only)
        for name in ["answers.c", "consumer/game_maths.h", "consumer/implementation.c",
                     "consumer/private_copy.c"]:
            shutil.copy(HERE / name, cls.header_only)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_header_alone_with_its_switch(self):
        folder = self.header_only
        for compiler in COMPILERS:
            with self.subTest(compiler=compiler):
                program = folder / f"answers-{compiler}"
                run(compiler, *language_flags(compiler), *WARNINGS, "-O2", folder / "answers.c",
                    folder / "implementation.c", "-o", program)
                self.assertEqual(run(program), self.expected)
                # C's names as C++ too, so that C and C++ files link together.
                self.assertIn("stickrules_answer", global_symbols(program))

    def test_a_private_copy_exports_nothing(self):
        folder = self.header_only
        for compiler in COMPILERS:
            with self.subTest(compiler=compiler):
                program = folder / f"private-{compiler}"
                run(compiler, *language_flags(compiler), *WARNINGS, "-O2",
                    folder / "private_copy.c", "-o", program)
                self.assertEqual(run(program), self.expected)
                self.assertEqual([s for s in global_symbols(program) if "stickrules" in s], [])

    def game(self, name, languages, source, fetch_url=None):
        """A game's CMake build with stickrules's source inside it, built and
        installed: its output and the files it installed."""
        game = self.work / name
        shutil.copytree(HERE / "consumer" / "subdirectory", game)
        shutil.copy(HERE / "answers.c", game / source)
        if not fetch_url:
            shutil.copytree(SOURCE_DIR / "rules", game / "stickrules")
        build, prefix = game / "build", game / "prefix"
        run("cmake", "-S", game, "-B", build, f"-DGAME_LANGUAGES={languages}",
            f"-DGAME_SOURCE={source}", f"-DGAME_FETCH_URL={fetch_url or ''}")
        run("cmake", "--build", build)
        run("cmake", "--install", build, "--prefix", prefix)
        installed = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file())
        return run(build / "answers"), installed

    def test_add_subdirectory_in_c_cxx_and_mixed_projects(self):
        for languages, source in [("C", "answers.c"), ("CXX", "answers.cpp"),
                                  ("C;CXX", "answers.c")]:
            with self.subTest(languages=languages):
                output, installed = self.game(f"game-{languages.replace(';', '-')}", languages,
                                              source)
                self.assertEqual(output, self.expected)
                self.assertEqual(installed, ["bin/answers"])

    def test_fetch_content_in_a_cxx_project(self):
        archive = self.work / "stickrules.tar.gz"
        with tarfile.open(archive, "w:gz") as tar:
            tar.add(SOURCE_DIR / "rules", arcname="stickrules")
        output, installed = self.game("game-fetched", "CXX", "answers.cpp", archive.as_uri())
        self.assertEqual(output, self.expected)
        self.assertEqual(installed, ["bin/answers"])


if __name__ == "__main__":
    SOURCE_DIR = pathlib.Path(sys.argv[1])
    COMMAND.extend(sys.argv[2:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
