#!/usr/bin/python3
"""make install on a machine that has CMake, make and a C compiler but not
Debian's tools (no dpkg, apt or sudo on its PATH): it installs the rules'
library without asking for packages. With CMake missing as well, it stops
with one line that names CMake, and installs nothing.

    test_make_install.py SOURCE_DIR
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None
# What a machine without Debian's package tools lacks.
DEBIAN_TOOLS = ("dpkg", "apt", "sudo")
SYSTEM_FOLDERS = ["/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"]


def path_without(folder, hidden):
    """A folder of links to every program on the system's PATH but those
    whose names begin with one of `hidden`."""
    folder.mkdir()
    for system in SYSTEM_FOLDERS:
        for program in sorted(pathlib.Path(system).iterdir()) if os.path.isdir(system) else []:
            link = folder / program.name
            if not program.name.startswith(hidden) and not link.exists() and \
                    os.access(program, os.X_OK):
                link.symlink_to(program)
    return str(folder)


class MakeInstall(unittest.TestCase):
    def make_install(self, work, hidden):
        path = path_without(work / "bin", hidden)
        env = {"PATH": path, "HOME": str(work), "LANG": "C.UTF-8"}
        return subprocess.run(
            [str(pathlib.Path(path) / "make"), "--no-print-directory", "-C", str(SOURCE_DIR),
             "install", f"RULES_BUILD_DIR={work / 'build-rules'}", f"PREFIX={work / 'prefix'}"],
            env=env, capture_output=True, text=True, timeout=240)

    def test_installs_without_debians_tools(self):
        with tempfile.TemporaryDirectory() as folder:
            work = pathlib.Path(folder)
            done = self.make_install(work, DEBIAN_TOOLS)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertNotIn("installing:", done.stdout)
            for name in ["include/stickrules.h", "lib/libstickrules.a",
                         "lib/pkgconfig/stickrules.pc"]:
                self.assertTrue((work / "prefix" / name).is_file(), name)

    def test_names_cmake_when_it_is_missing(self):
        with tempfile.TemporaryDirectory() as folder:
            work = pathlib.Path(folder)
            done = self.make_install(work, DEBIAN_TOOLS + ("cmake",))
            self.assertNotEqual(done.returncode, 0)
            said = [line for line in done.stderr.splitlines() if line.startswith("stickscope: ")]
            self.assertEqual(said, ["stickscope: make install needs cmake, make and a C compiler; "
                                    "not found here: cmake"], done.stderr)
            self.assertFalse((work / "prefix").exists())
            self.assertFalse((work / "build-rules").exists())


if __name__ == "__main__":
    SOURCE_DIR = pathlib.Path(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
