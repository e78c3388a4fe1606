"""Runs the built program on a private Xvfb at depth 16, as a person would:
keys go in through xdotool, the screen is read from the root window. The
end-to-end tests (tests/e2e/harness.py) and the README's screenshot
(generators/take_screenshot.py) share it."""

import io
import os
import pathlib
import select
import shlex
import signal
import subprocess
import time

from PIL import Image

import root_window

SCREEN_SIZE = (320, 240)
# Long enough for several frames: a press and release taken in one frame
# cancel out, as the stick's do.
SETTLE_SECONDS = 0.1
# How long a started program may take to show its first frame (some 3 s
# under memcheck here, 0.3 s under qemu-arm), and how long any later screen
# may take once it has shown one (0.15 s here): a few times the slowest
# measured, for a loaded machine, and short enough that a broken screen
# fails within a minute. Once a first frame never came, the screen is
# broken for every program of the run: each later one gets the short wait.
FIRST_FRAME_SECONDS = 20
SCREEN_SECONDS = 5
# How long a program may take to end by itself (under 2 s under memcheck).
END_SECONDS = 10
# What the built programs run under when they were built for another
# machine, such as "qemu-arm -L SYSROOT"; nothing for this one.
EMULATOR = shlex.split(os.environ.get("STICKSCOPE_EMULATOR", ""))


def built(binary, *args):
    """The command line that runs a program of the build."""
    return [*EMULATOR, binary, *args]


def default_sigint():
    """A job started in the background by a script has SIGINT ignored, and
    SDL would keep that; the program gets the default, as from a terminal."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class Xvfb:
    """A private X server of `size`; -noreset keeps it from resetting whenever
    its last client leaves, which would refuse a program started at that moment."""

    # Set once a program's first frame did not come in time.
    first_frame_missed = False

    def __init__(self, size=SCREEN_SIZE):
        self.size = size
        self.awaiting_first_frame = False

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx16" % self.size,
             "-noreset", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()

    def run(self, *command):
        subprocess.run(command, env=self.env, check=True)

    def keys_down(self, keys):
        for key in keys:
            self.run("xdotool", "keydown", key)
        time.sleep(SETTLE_SECONDS)

    def keys_up(self, keys):
        for key in keys:
            self.run("xdotool", "keyup", key)
        time.sleep(SETTLE_SECONDS)

    def capture(self):
        return root_window.read_pixels(self.display)

    def wait_for_screen(self, expected):
        """The screen once it shows `expected`, or the last capture at the timeout."""
        return self.wait_for(lambda screen: screen == expected)

    def wait_for(self, condition):
        """The first capture that meets `condition`, or the last at the timeout:
        the long one while the last program started has not yet shown a
        screen that met a condition, the short one after."""
        first = self.awaiting_first_frame and not Xvfb.first_frame_missed
        screen, met = self.watch(condition, FIRST_FRAME_SECONDS if first else SCREEN_SECONDS)
        if met:
            self.awaiting_first_frame = False
        else:
            Xvfb.first_frame_missed |= self.awaiting_first_frame
        return screen

    def watch(self, condition, seconds):
        """The first capture within `seconds` that meets `condition`, and
        True; or the last capture, and False."""
        deadline = time.monotonic() + seconds
        while True:
            screen = self.capture()
            if condition(screen):
                return screen, True
            if time.monotonic() > deadline:
                return screen, False
            time.sleep(0.02)


class Program:
    """The program started on `xvfb` in `workdir`, its standard error kept;
    `env` adds to the environment, and a value of None removes a variable."""

    def __init__(self, xvfb, binary, workdir, args=(), env=None, wrapper=()):
        environment = {name: value for name, value in dict(xvfb.env, **(env or {})).items()
                       if value is not None}
        self.process = subprocess.Popen([*wrapper, *built(binary, *args)], cwd=workdir,
                                        env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, preexec_fn=default_sigint)
        xvfb.awaiting_first_frame = True

    def finish(self):
        """Exit status and standard error, once the program has ended by itself."""
        try:
            _, err = self.process.communicate(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise AssertionError("the program did not end")
        return self.process.returncode, self.said + err

    # What wait_for_report has read of standard error.
    said = ""

    def wait_for_report(self, text, seconds=SCREEN_SECONDS):
        """Until the running program has written `text` on standard error,
        or `seconds` have passed; whether it has. What it read, finish()
        returns too."""
        deadline = time.monotonic() + seconds
        stream = self.process.stderr.fileno()
        while text not in self.said:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([stream], [], [], left)[0]:
                return False
            block = os.read(stream, 4096)
            if not block:
                return False
            self.said += block.decode()
        return True

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def mapped_files(self):
        """The files mapped into the running program: its libraries among them."""
        with open("/proc/%d/maps" % self.process.pid) as maps:
            return {line.split(None, 5)[5].strip() for line in maps if len(line.split()) == 6}


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


# Each picture's pixels by the file's bytes, decoded once however many
# expected frames are made of it: a test makes hundreds.
decoded_pictures = {}


def picture_565(path):
    """The picture's pixels as 16-bit screen values, rows top first: a copy
    of its own for each call."""
    data = pathlib.Path(path).read_bytes()
    if data not in decoded_pictures:
        with Image.open(io.BytesIO(data)) as image:
            rgb = image.convert("RGB")
            pixels = [rgb565(*pixel) for pixel in rgb.getdata()]
        decoded_pictures[data] = [pixels[y * rgb.width:(y + 1) * rgb.width]
                                  for y in range(rgb.height)]
    return [row[:] for row in decoded_pictures[data]]


def expected_frame(data_dir, cells):
    """The screen with the background and a marker at each (x, y, size)."""
    frame = picture_565(data_dir / "configs2ci.png")
    marker = picture_565(data_dir / "sel.png")
    for left, top, size in cells:
        for y in range(size):
            for x in range(size):
                if marker[y][x] != 0:
                    frame[top + y][left + x] = marker[y][x]
    return frame


def to_image(pixels):
    image = Image.new("RGB", SCREEN_SIZE)
    image.putdata([((p >> 11) << 3, ((p >> 5) & 0x3f) << 2, (p & 0x1f) << 3)
                   for row in pixels for p in row])
    return image
