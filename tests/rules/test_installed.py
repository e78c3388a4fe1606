#!/usr/bin/python3
"""stickrules built alone and installed as make install does it, then used
by two games' builds outside the tree, against the installed copy alone: one
through pkg-config, one through CMake's find_package. Each must print what
COMMAND, the build's own answers, prints.

    test_installed.py SOURCE_DIR COMMAND...
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None
COMMAND = []
HERE = pathlib.Path(__file__).resolve().parent


def run(*command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = run(*COMMAND)
        cls.folder = tempfile.TemporaryDirectory()
        work = pathlib.Path(cls.folder.name)
        cls.prefix = work / "prefix"
        build = work / "build-rules"
        run("cmake", "-S", SOURCE_DIR / "rules", "-B", build, "-DCMAKE_BUILD_TYPE=Release")
        run("cmake", "--build", build)
        run("cmake", "--install", build, "--prefix", cls.prefix)
        # The game's sources, away from the tree and from the library's build.
        cls.game = work / "game"
        cls.game.mkdir()
        for name in ["answers.c", "consumer/CMakeLists.txt"]:
            shutil.copy(HERE / name, cls.game)
        shutil.rmtree(build)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_installs_the_header_library_and_package_files(self):
        installed = {str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*") if p.is_file()}
        for name in ["include/stickrules.h", "lib/libstickrules.a", "lib/pkgconfig/stickrules.pc",
                     "lib/cmake/stickrules/stickrulesConfig.cmake"]:
            self.assertIn(name, installed)

    def test_a_game_built_through_pkg_config(self):
        env = dict(os.environ, PKG_CONFIG_PATH=str(self.prefix / "lib" / "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "stickrules", env=env).split()
        program = self.game / "answers-pkg-config"
        run("cc", "-std=c89", "-Wall", "-Werror", self.game / "answers.c", *flags, "-o", program)
        self.assertEqual(run(program), self.expected)

    def test_a_game_built_through_find_package(self):
        build = self.game / "build"
        run("cmake", "-S", self.game, "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}")
        run("cmake", "--build", build)
        self.assertEqual(run(build / "answers"), self.expected)


if __name__ == "__main__":
    SOURCE_DIR = pathlib.Path(sys.argv[1])
    COMMAND.extend(sys.argv[2:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
