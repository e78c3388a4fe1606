"""What the ARM builds are made from. Fetching, against a stand-in archive of
the tests' own on 127.0.0.1: nothing already there is fetched again, and
every failure ends within a bounded time with one line that says what could
not be had, keeping nothing half-downloaded; a source package whose unpacking
was killed is unpacked anew. And a sysroot that was not made completely is
made anew rather than used."""

import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import stand_in_archive
from stand_in_archive import CUT, GONE, SOURCE, STALL

SOURCE_DIR = pathlib.Path(os.environ["STICKSCOPE_SOURCE_DIR"])
DOWNLOADS = pathlib.Path(os.environ["STICKSCOPE_ARM_DOWNLOADS"])
SCRIPTS = SOURCE_DIR / "scripts"
# Well beyond what a refused connection or a missing name takes.
QUICK_SECONDS = 60
# What the fetching waits for a silent server here, instead of 30 seconds.
NETWORK_TIMEOUT = 2
# Two tries of connecting and waiting, and apt's pause between them.
SILENT_SERVER_SECONDS = 6 * NETWORK_TIMEOUT + 5
DAY_SECONDS = 24 * 60 * 60


def run(*command, env=None):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})), timeout=QUICK_SECONDS)


def setUpModule():
    stand_in_archive.private_network()


class Fetching(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-archive-"))
        top, cls.keyring = stand_in_archive.make_archive(cls.root, cls.root / "gnupg")
        cls.server = stand_in_archive.Server(top)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.root)

    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-fetch-"))
        self.addCleanup(shutil.rmtree, self.scratch)
        self.state = self.scratch / "apt"
        self.sources = self.scratch / "sources"
        self.debs = self.scratch / "debs"

    def command(self, *args):
        return [SCRIPTS / "debian-archive", self.state, *args]

    def env(self, archive=None):
        return {"STICKSCOPE_DEBIAN_ARCHIVE": archive or self.server.url,
                "STICKSCOPE_DEBIAN_KEYRING": str(self.keyring),
                "STICKSCOPE_NETWORK_TIMEOUT": str(NETWORK_TIMEOUT)}

    def fetch(self, *args, archive=None):
        """The result, and the paths that the stand-in was asked for."""
        asked_before = len(self.server.requests)
        result = run(*self.command(*args), env=self.env(archive))
        return result, self.server.requests[asked_before:]

    def fetched(self, *args):
        result, asked = self.fetch(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return asked

    def assert_index_fetched(self, asked, fetched):
        self.assertEqual(any(path.endswith("/InRelease") for path in asked), fetched, asked)

    def test_what_is_there_is_not_fetched_again(self):
        self.assertTrue(self.fetched("sources", self.sources, SOURCE))
        self.assertTrue((self.sources / SOURCE / "hello.c").exists())
        self.assertTrue(self.fetched("armel", self.debs, "libfoo1", "libbar1"))
        self.assertEqual(sorted(path.name for path in self.debs.iterdir()),
                         ["libbar1_1.0-1_armel.deb", "libfoo1_1.0-1_armel.deb"])
        # What libfoo1 needs to run: itself and what it depends on.
        result, _ = self.fetch("closure", "libfoo1")
        self.assertEqual(sorted(result.stdout.split()), ["libbar1", "libfoo1"], result.stderr)

        # Even with an index over a day old.
        stamp = self.state / "lists" / "fetched-from"
        old = time.time() - 2 * DAY_SECONDS
        os.utime(stamp, (old, old))
        self.assertEqual(self.fetched("sources", self.sources, SOURCE), [])
        self.assertEqual(self.fetched("armel", self.debs, "libfoo1", "libbar1"), [])

    def test_the_index_is_fetched_again_only_when_a_day_old_and_something_is_missing(self):
        self.assert_index_fetched(self.fetched("armel", self.debs, "libbar1"), True)
        self.assert_index_fetched(self.fetched("armel", self.debs, "libfoo1"), False)
        stamp = self.state / "lists" / "fetched-from"
        old = time.time() - 2 * DAY_SECONDS
        os.utime(stamp, (old, old))
        self.assert_index_fetched(self.fetched("sources", self.sources, SOURCE), True)
        # The index's date is that of the last fetch, changed or not.
        self.assertGreater(stamp.stat().st_mtime, time.time() - 60)

    def assert_fails_keeping_nothing(self, result, seconds, bound, *names):
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("debian-archive: "), lines[0])
        for name in names:
            self.assertIn(name, lines[0])
        self.assertLess(seconds, bound)
        for dest in (self.sources, self.debs):
            self.assertEqual(list(dest.iterdir()) if dest.exists() else [], [])

    def test_failures(self):
        silent = stand_in_archive.SilentServer()
        self.addCleanup(silent.stop)
        refused = stand_in_archive.unused_port_url()
        deb = "%s_1.0-1_armel.deb"
        # What is asked for, from where, what the one line names, and within
        # how many seconds it comes.
        cases = [
            ("a missing source package", ["sources", self.sources, "no-such-source-package"], None,
             ["cannot download the source package no-such-source-package",
              "Unable to find a source package for no-such-source-package"], QUICK_SECONDS),
            ("a missing armel package", ["armel", self.debs, "libfoo1", "no-such-package"], None,
             ["cannot download the armel packages", "Unable to locate package no-such-package"],
             QUICK_SECONDS),
            ("a package file the server does not have", ["armel", self.debs, "libfoo1", GONE],
             None, ["cannot download the armel packages", deb % GONE, " 404 "], QUICK_SECONDS),
            ("a download cut off halfway", ["armel", self.debs, "libfoo1", CUT], None,
             ["cannot download the armel packages", deb % CUT], QUICK_SECONDS),
            ("a download that stops halfway", ["armel", self.debs, "libfoo1", STALL], None,
             ["cannot download the armel packages", deb % STALL, "Connection timed out"],
             SILENT_SERVER_SECONDS),
            ("a server that does not answer", ["sources", self.sources, SOURCE], silent.url,
             ["cannot read the package index of " + silent.url, "Connection failed"],
             SILENT_SERVER_SECONDS),
            ("a server that refuses connections", ["armel", self.debs, "libfoo1"], refused,
             ["cannot read the package index of " + refused, "Connection refused"],
             QUICK_SECONDS),
        ]
        for what, args, archive, names, bound in cases:
            with self.subTest(what):
                shutil.rmtree(self.state, ignore_errors=True)
                started = time.monotonic()
                result, _ = self.fetch(*args, archive=archive)
                self.assert_fails_keeping_nothing(result, time.monotonic() - started, bound,
                                                  *names)

    def test_an_interrupted_download_keeps_nothing(self):
        process = subprocess.Popen([str(part) for part in self.command("armel", self.debs, STALL)],
                                   env=dict(os.environ, **self.env()), start_new_session=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        deadline = time.monotonic() + QUICK_SECONDS
        while not any(STALL in path for path in self.server.requests):
            self.assertLess(time.monotonic(), deadline, "the download did not start")
            time.sleep(0.05)
        # As Ctrl-C in a terminal: the whole process group.
        os.killpg(process.pid, signal.SIGINT)
        _, err = process.communicate(timeout=NETWORK_TIMEOUT)
        self.assertNotEqual(process.returncode, 0, err)
        self.assertEqual(list(self.debs.iterdir()), [])
        # And the next run fetches what it is asked for.
        self.fetched("armel", self.debs, "libfoo1")
        self.assertEqual([path.name for path in self.debs.iterdir()], ["libfoo1_1.0-1_armel.deb"])

    def test_a_run_killed_while_unpacking_is_unpacked_anew(self):
        # A dpkg-source that has made the package's folder and goes no further,
        # for the run to be killed outright there, as with a machine stopped.
        stalls = self.scratch / "stalls"
        stalls.mkdir()
        (stalls / "dpkg-source").write_text('#!/bin/sh\nmkdir -p "$3" && exec sleep 600\n')
        (stalls / "dpkg-source").chmod(0o755)
        env = dict(os.environ, **self.env(), PATH="%s:%s" % (stalls, os.environ["PATH"]))
        process = subprocess.Popen([str(part) for part in self.command("sources", self.sources,
                                                                       SOURCE)],
                                   env=env, start_new_session=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        deadline = time.monotonic() + QUICK_SECONDS
        while not (self.sources / SOURCE).exists():
            self.assertLess(time.monotonic(), deadline, "the unpacking did not start")
            time.sleep(0.05)
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=QUICK_SECONDS)
        # The half tree is not taken for the package.
        self.fetched("sources", self.sources, SOURCE)
        self.assertTrue((self.sources / SOURCE / "hello.c").exists())


class HalfMadeSysroot(unittest.TestCase):
    """The packages are in the downloads already, so no run downloads."""

    def setUp(self):
        self.sysroot = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-sysroot-")) / "sysroot"
        self.addCleanup(shutil.rmtree, self.sysroot.parent)

    def make(self):
        result = run(SCRIPTS / "make-armel-sysroot", self.sysroot, DOWNLOADS)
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
