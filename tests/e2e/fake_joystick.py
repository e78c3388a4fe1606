"""A joystick for the program without a kernel device: the fake_joystick
library (tests/e2e/fake_joystick.cpp), preloaded into the program, makes a
path a joystick device node whose every open connects to a socket here. The
test then sends what the kernel's joydev or evdev driver would send.

    with FakeJoystick("evdev", axes=2, buttons=11, hats=1) as pad:
        program = start(env=pad.env)
        ...                       # once the program has opened joystick 0
        pad.stick(16384, 0)
        pad.hat(0, -1)
        pad.button(0, True)
        pad.open_connections()    # how many opens the program holds now
"""

import os
import pathlib
import select
import shutil
import socket
import struct
import tempfile
import threading

# The preloaded library, and the size of a C long in the program (a cross
# build's program has its own), which sets the layout of input_event.
SHIM = os.environ.get("STICKSCOPE_FAKE_JOYSTICK_SHIM", "")
LONG_BYTES = int(os.environ.get("STICKSCOPE_LONG_BYTES", struct.calcsize("l")))
# Set when the program runs under an emulator: the emulator's own process
# must not preload the program's library.
EMULATED = bool(os.environ.get("STICKSCOPE_EMULATOR", "").strip())

# linux/joystick.h: struct js_event {u32 time; s16 value; u8 type; u8 number}.
JS_EVENT = struct.Struct("=IhBB")
JS_EVENT_BUTTON, JS_EVENT_AXIS, JS_EVENT_INIT = 0x01, 0x02, 0x80
# linux/input.h: struct input_event {struct timeval; u16 type; u16 code; s32 value}.
INPUT_EVENT = struct.Struct("=%s" % ("qq" if LONG_BYTES == 8 else "ii") + "HHi")
EV_SYN, EV_KEY, EV_ABS = 0x00, 0x01, 0x03
SYN_REPORT = 0
ABS_X, ABS_Y, ABS_HAT0X = 0x00, 0x01, 0x10
# The buttons' codes in the order the library reports them (a pad's).
BUTTON_CODES = [0x130, 0x131, 0x133, 0x134, 0x136, 0x137, 0x13a, 0x13b, 0x13c, 0x13d, 0x13e,
                0x138, 0x139, 0x132, 0x135]


class FakeJoystick:
    """A device of `kind` "joydev" or "evdev" with `axes`, `buttons` and
    (evdev only) `hats`; the default is the console's kind: nine buttons."""

    def __init__(self, kind="joydev", axes=0, buttons=9, hats=0):
        assert kind in ("joydev", "evdev")
        self.kind, self.axes, self.buttons, self.hats = kind, axes, buttons, hats
        self.connections = []
        self.lock = threading.Lock()

    def __enter__(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="stickscope-joy-"))
        self.path = str(self.dir / ("event0" if self.kind == "evdev" else "js0"))
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.listener.bind(self.path)
        self.listener.listen(16)
        self.listener.setblocking(False)
        self.stop_read, self.stop_write = os.pipe()
        self.thread = threading.Thread(target=self.accept_all, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        os.write(self.stop_write, b"x")
        self.thread.join()
        for fd in (self.stop_read, self.stop_write):
            os.close(fd)
        self.listener.close()
        with self.lock:
            for connection in self.connections:
                connection.close()
        shutil.rmtree(self.dir)

    @property
    def env(self):
        """What the program's environment needs for the device to be its
        joystick 0."""
        env = {"SDL_JOYSTICK_DEVICE": self.path, "STICKSCOPE_FAKE_JOYSTICK": self.path,
               "STICKSCOPE_FAKE_JOYSTICK_KIND": self.kind,
               "STICKSCOPE_FAKE_JOYSTICK_AXES": str(self.axes),
               "STICKSCOPE_FAKE_JOYSTICK_BUTTONS": str(self.buttons),
               "STICKSCOPE_FAKE_JOYSTICK_HATS": str(self.hats)}
        if EMULATED:
            env["QEMU_SET_ENV"] = "LD_PRELOAD=" + SHIM
        else:
            env["LD_PRELOAD"] = SHIM
        return env

    def accept_all(self):
        """Takes up the program's opens as they come, so that its opens
        never wait for a full backlog."""
        while True:
            ready, _, _ = select.select([self.listener, self.stop_read], [], [])
            if self.stop_read in ready:
                return
            with self.lock:
                self.take_up_opens()

    def take_up_opens(self):
        """Takes up, with the lock held, every open of the program's not yet
        taken up. The program's open of an evdev node returns before this
        side takes it up, and what is sent in between must reach it too;
        one of a joydev node returns once joydev's initial state is there,
        as the kernel's does, since the program takes each button's state
        in it as a release."""
        while True:
            try:
                connection, _ = self.listener.accept()
            except BlockingIOError:
                return
            connection.setblocking(True)
            if self.kind == "joydev":
                self.send_initial_state(connection)
            self.connections.append(connection)

    def send_initial_state(self, connection):
        """What joydev sends on every open: each button and axis as it is."""
        records = [JS_EVENT.pack(0, 0, JS_EVENT_BUTTON | JS_EVENT_INIT, n)
                   for n in range(self.buttons)]
        records += [JS_EVENT.pack(0, 0, JS_EVENT_AXIS | JS_EVENT_INIT, n)
                    for n in range(self.axes)]
        self.send_to(connection, b"".join(records))

    @staticmethod
    def send_to(connection, packet):
        if not packet:
            return True
        try:
            connection.send(packet, socket.MSG_NOSIGNAL)
            return True
        except OSError:
            return False

    @staticmethod
    def is_open(connection):
        """Whether the program still holds its end of `connection`."""
        readable, _, _ = select.select([connection], [], [], 0)
        if not readable:
            return True
        try:
            return connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) != b""
        except OSError:
            return False

    def was_opened(self):
        """Whether the program has opened the device at all."""
        with self.lock:
            self.take_up_opens()
            return bool(self.connections)

    def open_connections(self):
        """How many of the program's opens of the device are still open."""
        with self.lock:
            self.take_up_opens()
            return sum(self.is_open(connection) for connection in self.connections)

    def send(self, packet):
        """`packet` to every open the program still holds; SDL probes the
        device with opens of its own that it closes again."""
        with self.lock:
            self.take_up_opens()
            for connection in self.connections:
                if self.is_open(connection):
                    self.send_to(connection, packet)

    # What the driver sends when the device changes: one packet, as the
    # kernel hands a whole report to a single read.

    def js(self, kind, number, value):
        return JS_EVENT.pack(0, value, kind, number)

    def ev(self, kind, code, value):
        return INPUT_EVENT.pack(0, 0, kind, code, value)

    def report(self, records):
        """evdev's records of one report, closed by its SYN_REPORT."""
        return b"".join(records) + self.ev(EV_SYN, SYN_REPORT, 0)

    def button(self, number, pressed):
        if self.kind == "joydev":
            self.send(self.js(JS_EVENT_BUTTON, number, int(pressed)))
        else:
            self.send(self.report([self.ev(EV_KEY, BUTTON_CODES[number], int(pressed))]))

    def stick(self, x, y):
        """Axes 0 and 1 at SDL's values, -32768 to 32767."""
        if self.kind == "joydev":
            self.send(self.js(JS_EVENT_AXIS, 0, x) + self.js(JS_EVENT_AXIS, 1, y))
        else:
            self.send(self.report([self.ev(EV_ABS, ABS_X, x), self.ev(EV_ABS, ABS_Y, y)]))

    def hat(self, x, y):
        """evdev's first hat: each of x and y -1, 0 or 1, y growing downwards."""
        self.hats_at((x, y))

    def hats_at(self, *positions):
        """evdev's first hats, at (x, y) positions as hat() takes them, all in
        one report."""
        assert self.kind == "evdev" and len(positions) <= self.hats
        self.send(self.report([self.ev(EV_ABS, ABS_HAT0X + 2 * number + axis, value)
                               for number, position in enumerate(positions)
                               for axis, value in enumerate(position)]))

    def axis(self, number, value):
        """One joydev axis: a pad's d-pad is axes 6 and 7 there."""
        assert self.kind == "joydev"
        self.send(self.js(JS_EVENT_AXIS, number, value))
