#!/usr/bin/python3
"""stickrules built alone and installed as make install does it, static
and shared (BUILD_SHARED_LIBS=ON), then used by two games' builds outside
the tree, against the installed copy alone: one through pkg-config, one
through CMake's find_package. Each must print what COMMAND, the build's own
answers, prints. The version the .pc and the CMake package give is the
header's; the shared library is named for its major version and exports the
functions the header declares, no more; the static one links into a game's
shared object built by a compiler that makes no position-independent code
by default, and is not exported from it.

    test_installed.py SOURCE_DIR COMMAND...
"""

import os
import pathlib
import re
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


def header_version():
    header = (SOURCE_DIR / "rules" / "stickrules.h").read_text()
    return ".".join(re.search(rf"^#define STICKRULES_VERSION_{part} (\d+)$", header, re.M)[1]
                    for part in ["MAJOR", "MINOR", "PATCH"])


def header_functions():
    """The functions the header declares, read from its declarations."""
    header = (SOURCE_DIR / "rules" / "stickrules.h").read_text()
    header = header[:header.index("#if defined(STICKRULES_IMPLEMENTATION)")]
    return sorted(set(re.findall(r"^STICKRULES_API [^;(]*?\b(stickrules_\w+)\(", header, re.M)))


def exported_functions(library):
    return sorted(line.split()[-1] for line in run("nm", "-D", "--defined-only", library).splitlines()
                  if line.split()[1] == "T")


class Installed:
    """Both builds' tests; SHARED says which."""

    SHARED = False

    @classmethod
    def setUpClass(cls):
        cls.expected = run(*COMMAND)
        cls.folder = tempfile.TemporaryDirectory()
        work = pathlib.Path(cls.folder.name)
        cls.prefix = work / "prefix"
        build = work / "build-rules"
        run("cmake", "-S", SOURCE_DIR / "rules", "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            f"-DBUILD_SHARED_LIBS={'ON' if cls.SHARED else 'OFF'}",
            # A compiler whose default is code that is not position-independent.
            "-DCMAKE_C_FLAGS=-fno-pie")
        run("cmake", "--build", build)
        run("cmake", "--install", build, "--prefix", cls.prefix)
        # The game's sources, away from the tree and from the library's build.
        cls.game = work / "game"
        cls.game.mkdir()
        for name in ["answers.c", "consumer/CMakeLists.txt", "consumer/plugin.c"]:
            shutil.copy(HERE / name, cls.game)
        shutil.rmtree(build)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def pkg_config(self, *args):
        env = dict(os.environ, PKG_CONFIG_PATH=str(self.prefix / "lib" / "pkgconfig"))
        return run("pkg-config", *args, "stickrules", env=env)

    def run_game(self, program):
        env = dict(os.environ, LD_LIBRARY_PATH=str(self.prefix / "lib"))
        return run(program, env=env)

    def test_a_game_built_through_pkg_config(self):
        flags = self.pkg_config("--cflags", "--libs").split()
        program = self.game / "answers-pkg-config"
        run("cc", "-std=c89", "-Wall", "-Werror", self.game / "answers.c", *flags, "-o", program)
        self.assertEqual(self.run_game(program), self.expected)

    def test_a_game_built_through_find_package(self):
        build = self.game / "build"
        configured = run("cmake", "-S", self.game, "-B", build,
                         f"-DCMAKE_PREFIX_PATH={self.prefix}")
        run("cmake", "--build", build)
        self.assertEqual(self.run_game(build / "answers"), self.expected)
        self.assertIn(f"stickrules {header_version()} found", configured)

    def test_the_pc_files_version_is_the_headers(self):
        self.assertEqual(self.pkg_config("--modversion").strip(), header_version())


class Static(Installed, unittest.TestCase):
    def test_installs_the_header_library_and_package_files(self):
        installed = {str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*") if p.is_file()}
        for name in ["include/stickrules.h", "lib/libstickrules.a", "lib/pkgconfig/stickrules.pc",
                     "lib/cmake/stickrules/stickrulesConfig.cmake"]:
            self.assertIn(name, installed)

    def test_links_into_a_shared_object_built_without_pie(self):
        plugin = self.game / "plugin.so"
        run("cc", "-fno-pie", "-fPIC", "-shared", "-Wall", "-Werror",
            f"-I{self.prefix / 'include'}", self.game / "plugin.c",
            self.prefix / "lib" / "libstickrules.a", "-o", plugin)
        self.assertEqual(exported_functions(plugin), ["plugin_answer"])


class Shared(Installed, unittest.TestCase):
    SHARED = True

    def test_named_for_its_major_version(self):
        major = header_version().split(".")[0]
        library = self.prefix / "lib" / f"libstickrules.so.{header_version()}"
        self.assertTrue(library.is_file())
        self.assertEqual(os.readlink(self.prefix / "lib" / f"libstickrules.so.{major}"),
                         library.name)
        self.assertIn(f"Library soname: [libstickrules.so.{major}]", run("readelf", "-d", library))
        self.assertFalse((self.prefix / "lib" / "libstickrules.a").exists())

    def test_exports_the_headers_functions_alone(self):
        functions = header_functions()
        self.assertGreaterEqual(len(functions), 7)
        library = self.prefix / "lib" / "libstickrules.so"
        self.assertEqual(exported_functions(library), functions)


if __name__ == "__main__":
    SOURCE_DIR = pathlib.Path(sys.argv[1])
    COMMAND.extend(sys.argv[2:])
    unittest.main(argv=sys.argv[:1], verbosity=2)
