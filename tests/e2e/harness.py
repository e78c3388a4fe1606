"""The end-to-end tests' harness: the X server and the program as
headless/xvfb.py runs them, and what only the tests need besides: the
stand-in menu, a file system of one page, a scaled window's frame and a
copy of the pictures."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "headless"))

from xvfb import (END_SECONDS, SCREEN_SIZE, SETTLE_SECONDS, Program, Xvfb,  # noqa: E402,F401
                  built, expected_frame)


class MenuStub:
    """The stand-in for the console's menu program that the build puts at
    `path` (tests/e2e/menu_stub.cpp). Started, it records its arguments, its
    working directory, a variable of the environment it was given and the
    files it was left open, in a file of this object's own."""

    PROBE = "passed on"

    def __init__(self, path):
        self.path = pathlib.Path(path)
        self.record = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-menu-")) / "record"
        # What the program must pass on to the menu unchanged.
        self.env = {"STICKSCOPE_PROBE": self.PROBE, "STICKSCOPE_RECORD": str(self.record)}

    def remove_record(self):
        shutil.rmtree(self.record.parent)

    def started(self):
        """What the menu recorded, one "name value" line each, if it was started."""
        return self.record.read_text().splitlines() if self.record.exists() else None

    def expected(self):
        """What it records when started as the console starts it: by its
        path alone, in its own folder, with no file of the program's open."""
        return ["argc 1", "argv[0] %s" % self.path,
                "cwd %s" % os.path.realpath(self.path.parent), "STICKSCOPE_PROBE " + self.PROBE]


# A file system of one page (4 KiB), which a namespace of the test's own
# mounts for the program alone.
SMALL_FILE_SYSTEM = "size=4k"
# What runs a program in a mount namespace of its own, by the user
# namespace that any user may make, or as root by the mount namespace alone.
NAMESPACES = (["unshare", "--user", "--map-root-user", "--mount"], ["unshare", "--mount"])


def small_file_system(mount_point, keep, full=False, read_only=False):
    """What to run a program under (a wrapper) so that a tmpfs of one page is
    mounted at `mount_point` for it alone: `full` fills the page first,
    `read_only` takes no file. Once the program has ended, and what it
    handed off to, what the program left there is copied into `keep`. None,
    and why, where this machine cannot make such a file system."""
    mount = 'mount -t tmpfs -o %s%s tmpfs "$0"' % (SMALL_FILE_SYSTEM, ",ro" if read_only else "")
    fill = 'head -c 4096 /dev/zero > "$0/filler" 2>/dev/null; ' if full else ""
    script = ('%s || exit 125; %skeep="$1"; shift; "$@"; status=$?; rm -f "$0/filler"; '
              'cp -a "$0/." "$keep/"; exit $status' % (mount, fill))
    reasons = []
    for namespaces in NAMESPACES:
        probe = subprocess.run([*namespaces, "sh", "-c", mount, mount_point],
                               capture_output=True, text=True)
        if probe.returncode == 0:
            return [*namespaces, "sh", "-c", script, mount_point, keep], None
        reasons.append("%s: %s" % (" ".join(namespaces), probe.stderr.strip()))
    return None, "no tmpfs of the test's own here (%s)" % "; ".join(reasons)


def scaled(frame, factor):
    """`frame` as a window scaled by `factor` with nearest-pixel scaling shows it."""
    if factor == 1:
        return frame
    return [[pixel for pixel in row for _ in range(factor)] for row in frame for _ in range(factor)]


def copy_of_data(source_dir):
    """A working directory with its own copy of the pictures."""
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-"))
    shutil.copytree(source_dir / "data", workdir / "data")
    return workdir
