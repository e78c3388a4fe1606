"""What the ARM builds are made from: fetching from Debian fails quickly and
says what it could not have, and a sysroot that was not made completely is
made anew rather than used."""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(os.environ["STICKSCOPE_SOURCE_DIR"])
DOWNLOADS = pathlib.Path(os.environ["STICKSCOPE_ARM_DOWNLOADS"])
TOOLS = SOURCE_DIR / "tools"
# Well beyond what a refused connection or a missing name takes.
QUICK_SECONDS = 60


def run(*command, env=None):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})), timeout=QUICK_SECONDS)


class Fetching(unittest.TestCase):
    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-fetch-"))
        self.addCleanup(shutil.rmtree, self.scratch)

    def assert_fails_naming(self, result, *names):
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        for name in names:
            self.assertIn(name, lines[0])

    def test_unreachable_archive(self):
        archive = "http://127.0.0.1:1/debian"
        result = run(TOOLS / "debian-archive", self.scratch / "apt", "sources",
                        self.scratch / "sources", "zlib",
                        env={"STICKSCOPE_DEBIAN_ARCHIVE": archive})
        self.assert_fails_naming(result, archive)
        self.assertFalse((self.scratch / "sources" / "zlib").exists())

    def test_missing_source_package(self):
        result = run(TOOLS / "debian-archive", DOWNLOADS / "apt", "sources",
                        self.scratch / "sources", "no-such-source-package")
        self.assert_fails_naming(result, "no-such-source-package")

    def test_missing_armel_package(self):
        result = run(TOOLS / "debian-archive", DOWNLOADS / "apt", "armel",
                        self.scratch / "debs", "libsdl1.2debian", "no-such-package")
        self.assert_fails_naming(result, "no-such-package")


class HalfMadeSysroot(unittest.TestCase):
    """The packages are in the downloads already, so no run downloads."""

    def setUp(self):
        self.sysroot = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-sysroot-")) / "sysroot"
        self.addCleanup(shutil.rmtree, self.sysroot.parent)

    def make(self):
        result = run(TOOLS / "make-armel-sysroot", self.sysroot, DOWNLOADS)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def assert_complete(self):
        self.assertTrue((self.sysroot / "lib" / "ld-linux.so.3").exists())
        self.assertTrue((self.sysroot / "usr" / "include" / "SDL" / "SDL_image.h").exists())

    def test_interrupted_runs_are_made_anew_and_complete_ones_kept(self):
        self.make()
        self.assert_complete()
        self.assertIn("up to date", self.make())

        # Cut off while unpacking: what was unpacked so far, and no mark of
        # completion.
        (self.sysroot / ".complete").unlink()
        shutil.rmtree(self.sysroot / "usr" / "include")
        self.assertNotIn("up to date", self.make())
        self.assert_complete()

        # Cut off before the finished sysroot took its place.
        shutil.move(self.sysroot, self.sysroot.with_name("sysroot.partial"))
        self.assertNotIn("up to date", self.make())
        self.assert_complete()
        self.assertFalse(self.sysroot.with_name("sysroot.partial").exists())


if __name__ == "__main__":
    unittest.main()
