#!/usr/bin/env python3
"""make test-fresh: the README's commands, as written there, on a fresh
Debian 12 machine that has only what the README says it needs; and every
make target that the README and docs name, alone on such a machine.

The machine is a minimal root made by debootstrap, one a day, kept in a cache
outside the checkout and copied for each run. In each copy, as root in a
chroot: the README's apt line and a clone of the committed HEAD. In one,
then, `make test`, which must pass; then `make run`, which must show the
program's first frame on an X server started out here and end with status 0
on Escape, typed out here. In a copy of its own each, side by side with the
others, each target of ALONE, `make run` first among them. Each step has a
time limit. What the commands of each copy write goes to a log of its own
beside the cache's roots.

    test_fresh_machine.py [--jobs N] [--side-by-side N] [--only NAME ...]

--jobs N is passed to the machines' make commands as JOBS=N (by default
the cores shared among the machines side by side, at least two); --side-by-side
N runs that many machines at once (by default two, or a third of the cores
where that is more); --only runs only the named ones, README for the first
machine, or targets of ALONE."""

import argparse
import collections
import datetime
import fcntl
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.request

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
import harness  # noqa: E402
from PIL import Image  # noqa: E402

CACHE = pathlib.Path(os.environ.get("STICKSCOPE_FRESH_CACHE", "/var/cache/stickscope-fresh"))
# What the commands in each machine wrote, kept from the last run: the
# README machine's in last-run.log, each target's in last-run-TARGET.log.
README_MACHINE = "README"
LOGS = "last-run*.log"
# How much of a log a failure shows.
LOG_TAIL_LINES = 40
SUITE = "bookworm"
# Where the machine has the project, and the clone it is made from.
CHECKOUT = "/root/stickscope"
ORIGIN = "/srv/stickscope.git"
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# What the chroot sees of this machine; the X server's folder only where the
# program's window is to show, so that the X servers of the tests in the
# machine keep to its own /tmp.
BINDS = ["/proc", "/sys", "/dev", "/dev/pts"]
X_BIND = "/tmp/.X11-unix"
# Where Debian 12's installer has apt fetch from: the release, its updates
# and its security updates. debootstrap names the release alone.
APT_SOURCES = """Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
# Where update-ca-certificates finds authorities added to a Debian machine.
LOCAL_AUTHORITIES = "/usr/local/share/ca-certificates"
DPKG_UNSAFE_IO = "/etc/dpkg/dpkg.cfg.d/unsafe-io"

# The most seconds each step may take.
MAKE_ROOT_SECONDS = 900
COPY_SECONDS = 300
# A copy that a target's packages and builds grew to some GB: minutes on a
# busy disk mounted with discard.
REMOVE_SECONDS = 1800
APT_SECONDS = 900
CLONE_SECONDS = 120
# make run: its packages, the build and the window.
FIRST_FRAME_SECONDS = 900
END_SECONDS = 30
MAKE_TEST_SECONDS = 3600
KILL_SECONDS = 30
# A request to the page make web serves.
PAGE_SECONDS = 10
CORES = len(os.sched_getaffinity(0))
# How many machines run at once, by default: two, or a third of the cores
# where that is more.
SIDE_BY_SIDE = max(2, CORES // 3)

Alone = collections.namedtuple("Alone", "target command check seconds")


def ends(machine, alone):
    """The command ends with status 0."""
    return machine.run(alone.target, alone.command, CHECKOUT, alone.seconds)


def shows_the_first_frame(machine, alone):
    """The command shows the program's first frame and ends on Escape."""
    return run_shows_first_frame_and_ends_on_escape(machine, alone.command)


def serves_the_page(machine, alone):
    """The command prints the page's address on a line of its own within its
    seconds, and there serves the page's files as they were built into
    build-web/; then it is stopped."""
    what, command, seconds = alone.target, alone.command, alone.seconds
    machine.begin(what, command)
    started = time.monotonic()
    process = machine.start(command, CHECKOUT)
    page = machine.root / CHECKOUT.lstrip("/") / "build-web"
    # Not through a proxy that the environment may name.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        address = None
        while not address:
            if process.poll() is not None:
                raise Failed("%s ended with status %d before it printed the page's address"
                             % (what, process.returncode))
            if time.monotonic() > started + seconds:
                raise Failed("%s printed no address within %d s" % (what, seconds))
            time.sleep(0.5)
            machine.log.flush()
            address = re.findall(r"^http://127\.0\.0\.1:[0-9]+/$",
                                 machine.log_path.read_text(errors="replace"), re.MULTILINE)
        machine.say("serves %s" % address[0])
        for name, file in [("", "index.html"), ("stickscope.js", "stickscope.js"),
                           ("stickscope.wasm", "stickscope.wasm")]:
            with opener.open(address[0] + name, timeout=PAGE_SECONDS) as answer:
                if answer.read() != (page / file).read_bytes():
                    raise Failed("%s served another %s than build-web/ holds" % (what, file))
        if process.poll() is not None:
            raise Failed("%s ended with status %d while serving" % (what, process.returncode))
    finally:
        machine.stop(process)
    return time.monotonic() - started


# The Debian packages as make deb builds them, and the machine they are
# installed on, whose log is named for it; what it installs first to try
# them (a game's build, and man); what the program records there, relative
# to /, and the timeline it draws.
DEB_BUILD_DIR = "build-deb"
DEB_PACKAGES = ["stickscope", "libstickrules1", "libstickrules-dev"]
DEB_INSTALLED = "deb-installed"
DEB_TRY_PACKAGES = "man-db gcc libc6-dev cmake make pkg-config"
DEB_SESSION = "session.txt"
DEB_TIMELINE = "timeline.png"
# What a game's build against the installed library prints for Up alone:
# every rule points N.
UP_ALONE_ANSWERS = "set 0x01 N N N N N N"
QUICK_SECONDS = 120
# The installed program's first frame: no build before it.
INSTALLED_FIRST_FRAME_SECONDS = 60


def packages_work(machine, alone):
    """make deb builds the packages; then, on another fresh machine, apt
    installs the built files with Debian's packages alone besides them,
    and the packages work there and purge cleanly (packages_installed)."""
    built = ends(machine, alone)
    started = time.monotonic()
    installed = Machine(machine.fresh_root, machine.dir.parent, DEB_INSTALLED, machine.jobs)
    try:
        packages_installed(installed, machine.root / CHECKOUT.lstrip("/"))
    except Failed as error:
        raise Failed("%s (the output of the machine installed from the packages is in %s)"
                     % (error, installed.log_path))
    finally:
        installed.end()
        remove(installed.dir)
    installed.say("passed in %.0f s" % (time.monotonic() - started))
    return built


def packages_installed(machine, checkout):
    """On `machine`, the packages built in `checkout`: apt installs them
    with only Debian's packages besides; the program started from / shows
    its first frame, records into a file named relative to /, and ends on
    Escape; stickscope-timeline draws that session; a game's build finds
    the library through pkg-config and through find_package, and links the
    static one; man opens the program's page; --version says the package's
    version; and a purge leaves none of the packages' files."""
    root = machine.root
    machine.use_debian_archive()
    machine.run("apt", "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "
                "--no-install-recommends " + DEB_TRY_PACKAGES, "/root", APT_SECONDS)
    files = []
    for package in DEB_PACKAGES:
        built = sorted((checkout / DEB_BUILD_DIR).glob(package + "_*.deb"))
        if len(built) != 1:
            raise Failed("make deb built %d files of %s" % (len(built), package))
        shutil.copy(built[0], root / "root")
        files.append("./" + built[0].name)
    game = root / "root" / "game"
    game.mkdir()
    for name in ["answers.c", "consumer/CMakeLists.txt"]:
        shutil.copy(checkout / "tests" / "rules" / name, game)
    machine.run("apt install", "dpkg-query -W -f '${Package}\\n' > before.txt && "
                "DEBIAN_FRONTEND=noninteractive apt-get install -y -q %s && "
                "dpkg-query -W -f '${Package}\\n' > after.txt && "
                "dpkg -L %s > files.txt" % (" ".join(files), " ".join(DEB_PACKAGES)),
                "/root", APT_SECONDS)
    only_debian_packages_added(machine)
    program_records_from_root(machine, checkout / "data")
    machine.run("stickscope-timeline", "stickscope-timeline %s --text > intervals.txt && "
                "stickscope-timeline %s -o %s" % (DEB_SESSION, DEB_SESSION, DEB_TIMELINE),
                "/", QUICK_SECONDS)
    intervals = [line.split("\t") for line in (root / "intervals.txt").read_text().splitlines()]
    if ["up"] + ["N"] * 6 not in [fields[2:] for fields in intervals]:
        raise Failed("stickscope-timeline --text shows no interval of Up alone lighting N in "
                     "every rule: %r" % intervals)
    with Image.open(root / DEB_TIMELINE) as picture:
        if picture.format != "PNG" or picture.width < harness.SCREEN_SIZE[0]:
            raise Failed("stickscope-timeline drew no timeline: %s %s"
                         % (picture.format, picture.size))
    machine.run("a game's build", "cc answers.c $(pkg-config --cflags --libs stickrules) "
                "-o answers && ./answers > pkg-config.txt && cmake -S . -B build -Wno-dev && "
                "cmake --build build && build/answers > find-package.txt && "
                "cc answers.c -l:libstickrules.a -o answers-static && "
                "./answers-static > static.txt", "/root/game", QUICK_SECONDS)
    through = [(game / name).read_text()
               for name in ["pkg-config.txt", "find-package.txt", "static.txt"]]
    if through.count(through[0]) != len(through) or UP_ALONE_ANSWERS not in through[0].split("\n"):
        raise Failed("the games built through pkg-config, find_package and the static library "
                     "print other answers")
    machine.run("man and --version", "man -P cat stickscope > man.txt && stickscope --version "
                "> version.txt && dpkg-query -W -f '${Version}' stickscope > package-version.txt",
                "/root", QUICK_SECONDS)
    if "--record" not in (root / "root" / "man.txt").read_text():
        raise Failed("man stickscope shows no page of the program's options")
    said, packaged = [(root / "root" / name).read_text()
                      for name in ["version.txt", "package-version.txt"]]
    if said != "stickscope %s\n" % packaged:
        raise Failed("stickscope --version says %r of package version %s" % (said, packaged))
    machine.run("apt remove --purge", "DEBIAN_FRONTEND=noninteractive apt-get remove --purge "
                "-y -q " + " ".join(DEB_PACKAGES), "/root", APT_SECONDS)
    nothing_left(machine)


def only_debian_packages_added(machine):
    """Each package the install added besides the built ones is installed
    in a version that Debian's archive has."""
    home = machine.root / "root"
    before, after = [set((home / name).read_text().split()) for name in ["before.txt",
                                                                          "after.txt"]]
    added = sorted(after - before - set(DEB_PACKAGES))
    if not set(DEB_PACKAGES) <= after:
        raise Failed("apt installed %s" % sorted(after - before))
    if not added:
        return
    machine.run("apt-cache policy", "apt-cache policy %s > policy.txt" % " ".join(added), "/root",
                QUICK_SECONDS)
    sources = {}
    package = None
    installed_version = False
    for line in (home / "policy.txt").read_text().splitlines():
        if not line.startswith(" "):
            package = line.rstrip(":")
            sources[package] = []
        elif line.startswith(" *** "):
            installed_version = True
        elif line.startswith("     ") and line.split()[0].isdigit() and installed_version:
            sources[package].append(line.split()[1])
        elif not line.startswith("     "):
            installed_version = False
    foreign = [name for name in added if not any(
        source.startswith("http://deb.debian.org/") for source in sources.get(name, []))]
    if foreign:
        raise Failed("apt installed packages that are not Debian's: %s" % foreign)


def program_records_from_root(machine, data):
    """stickscope --record FILE, started from /, on an X server out here:
    its first frame, a screen of its own while Up is held on a key, the
    first again once it is let go, and the end on Escape; FILE is then
    where / puts it, and holds Up."""
    command = "stickscope --record " + DEB_SESSION
    machine.begin("the installed program", command)
    first = harness.expected_frame(data, [])
    with harness.Xvfb() as xvfb:
        process = machine.start(command, "/", display=xvfb.display)
        try:
            if not xvfb.watch(lambda screen: screen == first or process.poll() is not None,
                              INSTALLED_FIRST_FRAME_SECONDS)[1] or process.poll() is not None:
                raise Failed("the installed stickscope showed no first frame within %d s, "
                             "status %s" % (INSTALLED_FIRST_FRAME_SECONDS, process.poll()))
            xvfb.keys_down(["w"])
            if not xvfb.watch(lambda screen: screen != first, END_SECONDS)[1]:
                raise Failed("the installed stickscope showed nothing of Up held")
            xvfb.keys_up(["w"])
            if not xvfb.watch(lambda screen: screen == first, END_SECONDS)[1]:
                raise Failed("the installed stickscope did not show its first frame again "
                             "once Up was let go")
            xvfb.keys_down(["Escape"])
            xvfb.keys_up(["Escape"])
            status = process.wait(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failed("the installed stickscope did not end within %d s of Escape"
                         % END_SECONDS)
        finally:
            machine.stop(process)
    if status != 0:
        raise Failed("the installed stickscope ended with status %d on Escape" % status)
    session = machine.root / DEB_SESSION
    if not session.is_file():
        raise Failed("the installed stickscope, started from /, wrote no /" + DEB_SESSION)
    held = [line.split()[-1] for line in session.read_text().splitlines()
            if not line.startswith("#")]
    if "up" not in held or held[-1] != "exit":
        raise Failed("the installed stickscope recorded %s" % held)


def nothing_left(machine):
    """None of the files the packages installed is left, nor a folder of
    theirs that no other package has."""
    root = machine.root
    others = set()
    for listed in (root / "var/lib/dpkg/info").glob("*.list"):
        others.update(listed.read_text().splitlines())
    left = []
    # dpkg -L puts a blank line between two packages' files.
    for path in (root / "root" / "files.txt").read_text().split():
        there = root / path.lstrip("/")
        if (there.exists() or there.is_symlink()) and not (there.is_dir() and path in others):
            left.append(path)
    if left:
        raise Failed("apt remove --purge left %s" % left)


# Each target that the README and docs name, alone: on a machine of its own
# that had only the apt line and the clone before it. The target, its command,
# what shows that it works and the most seconds it may take, heaviest first,
# as that order ends soonest side by side, after the README machine. make
# test alone is the README machine's first step, make run after it there;
# make build and make web-page are the first halves of make run and make web,
# which run nothing else before them.
ALONE = [
    Alone("bench", "make bench", ends, 2400),
    Alone("test-arm", "make test-arm", ends, 2400),
    Alone("test-web", "make test-web", ends, 1800),
    Alone("web", "make web", serves_the_page, 1800),
    # Its point here is working alone, not finding flaky tests: one test, once.
    Alone("test-repeat",
          "make test-repeat REPEAT_ALONE=1 REPEAT_PARALLEL=1 REPEAT_TESTS=FollowsTheKeys", ends,
          1800),
    Alone("fuzz-loader", "make fuzz-loader FUZZ_SECONDS=30", ends, 1800),
    Alone("test-unit-sanitized", "make test-unit-sanitized", ends, 1800),
    # make deb, then its files installed on a machine of its own.
    Alone("deb", "make deb", packages_work, 1800),
    Alone("timeline", "make timeline SESSION=docs/timeline-example.txt OUT=timeline.png", ends,
          1800),
    Alone("timeline-example", "make timeline-example", ends, 1800),
    Alone("chart", "make chart", ends, 1800),
    Alone("console", "make console", ends, 900),
    Alone("run", "make run", shows_the_first_frame, FIRST_FRAME_SECONDS),
    Alone("install", "make install PREFIX=/tmp/stickrules", ends, 600),
    Alone("clean", "make clean", ends, 60),
    Alone("distclean", "make distclean", ends, 60),
]

# Set when the run is stopped: no machine starts another step.
stopping = threading.Event()


class Failed(Exception):
    pass


def log_path(name):
    return CACHE / ("last-run.log" if name == README_MACHINE else "last-run-%s.log" % name)


def say(text):
    print("test-fresh: " + text, flush=True)


def readme_commands():
    """The apt line and the two make commands of the committed README's
    section on running and testing, as written there."""
    readme = subprocess.run(["git", "-C", str(SOURCE_DIR), "show", "HEAD:README.md"],
                            check=True, capture_output=True, text=True,
                            timeout=CLONE_SECONDS).stdout
    section = readme.split("\n## Run it and test it\n", 1)[1].split("\n## ", 1)[0]
    code = [line[4:] for line in section.splitlines() if line.startswith("    ")]

    def first(start):
        # The command itself, not a longer one (make test, not make test-fresh).
        found = [line for line in code if line == start or line.startswith(start + " ")]
        if not found:
            raise Failed("the README's section on running and testing has no " + start)
        return found[0]

    return first("apt-get update"), first("make run"), first("make test")


def today_root():
    """Today's fresh root, made once a day; older ones are removed, and the
    copies of runs that were killed."""
    CACHE.mkdir(parents=True, exist_ok=True)
    with open(CACHE / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for copy in CACHE.glob("run-*"):
            if not pathlib.Path("/proc", copy.name[len("run-"):]).exists():
                remove(copy)
        name = "%s-%s" % (SUITE, datetime.date.today().isoformat())
        root, done = CACHE / name, CACHE / (name + ".complete")
        if not done.exists():
            partial = CACHE / (name + ".partial")
            for old in CACHE.glob(SUITE + "-*"):
                remove(old)
            say("making a fresh %s root in %s" % (SUITE, root))
            started = time.monotonic()
            run_quietly(["debootstrap", "--variant=minbase", SUITE, str(partial)],
                        MAKE_ROOT_SECONDS, CACHE / (name + ".log"))
            partial.rename(root)
            done.touch()
            say("made it in %.0f s" % (time.monotonic() - started))
        return root


def remove(path):
    if path.is_dir() and not path.is_symlink():
        subprocess.run(["rm", "-rf", "--one-file-system", str(path)], check=True,
                       timeout=REMOVE_SECONDS)
    elif path.exists():
        path.unlink()


def run_quietly(command, seconds, log):
    with open(log, "w") as out:
        result = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, timeout=seconds,
                                stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise Failed("%s failed with status %d; see %s" % (command[0], result.returncode, log))


class Machine:
    """A copy of the fresh root, and what runs in it; `name` tells its
    messages and its log from those of the machines beside it."""

    def __init__(self, fresh_root, run_dir, name, jobs):
        self.name = name
        self.fresh_root = fresh_root
        self.dir = run_dir / name
        self.root = self.dir / "root"
        self.jobs = jobs
        self.log_path = log_path(name)
        self.log = open(self.log_path, "w")
        self.started = []
        self.dir.mkdir()
        subprocess.run(["cp", "-a", str(fresh_root), str(self.root)], check=True,
                       timeout=COPY_SECONDS)
        # This machine's way onto the network: its name servers, and the
        # certificate authorities it was given beyond Debian's, which the
        # machine's ca-certificates takes in when apt installs it.
        shutil.copy("/etc/resolv.conf", self.root / "etc" / "resolv.conf")
        local_authorities = pathlib.Path(LOCAL_AUTHORITIES)
        if local_authorities.is_dir():
            shutil.copytree(local_authorities, self.root / LOCAL_AUTHORITIES.lstrip("/"),
                            dirs_exist_ok=True)
        (self.root / X_BIND.lstrip("/")).mkdir(mode=0o1777, exist_ok=True)
        # dpkg without a sync after each file, as in Debian's container
        # images: what it installs is the same, in a fraction of the time on
        # a busy disk.
        (self.root / DPKG_UNSAFE_IO.lstrip("/")).write_text("force-unsafe-io\n")

    def use_debian_archive(self):
        """apt fetches from where an installed Debian 12's does."""
        (self.root / "etc/apt/sources.list").unlink(missing_ok=True)
        (self.root / "etc/apt/sources.list.d/debian.sources").write_text(APT_SOURCES)

    def set_up(self, apt_line):
        """The README's apt line and a clone of the committed HEAD, on a
        machine whose apt fetches from where an installed Debian 12's does."""
        self.use_debian_archive()
        origin = self.root / ORIGIN.lstrip("/")
        subprocess.run(["git", "init", "-q", "--bare", str(origin)], check=True,
                       timeout=CLONE_SECONDS)
        subprocess.run(["git", "-C", str(SOURCE_DIR), "push", "-q", str(origin),
                        "HEAD:refs/heads/main"], check=True, timeout=CLONE_SECONDS)
        subprocess.run(["git", "-C", str(origin), "symbolic-ref", "HEAD", "refs/heads/main"],
                       check=True, timeout=CLONE_SECONDS)
        return {"apt line": self.run("the README's apt line", apt_line, "/root", APT_SECONDS),
                "clone": self.run("clone", "git clone -q %s %s" % (ORIGIN, CHECKOUT), "/root",
                                  CLONE_SECONDS)}

    def say(self, text):
        say("%s: %s" % (self.name, text))

    def begin(self, what, command):
        if stopping.is_set():
            raise Failed("stopped before " + what)
        self.say(command if what == self.name else "%s: %s" % (what, command))
        self.log.write("test-fresh: %s: %s\n" % (what, command))
        self.log.flush()

    def start(self, command, cwd, display=None):
        """`command` by sh in the machine, as root, from `cwd`, with only
        what a login would set; its output goes to the log."""
        binds = BINDS + ([X_BIND] if display else [])
        env = ["HOME=/root", "PATH=" + PATH, "TERM=dumb"]
        if display:
            env.append("DISPLAY=" + display)
        if self.jobs:
            env.append("MAKEFLAGS=JOBS=%d" % self.jobs)
        mounts = "".join('mount --bind %s "$1"%s && ' % (path, path) for path in binds)
        script = mounts + 'root=$1 && shift && exec chroot "$root" env -i "$@"'
        inner = ["sh", "-c", 'cd "$1" && shift && eval "$1"', "sh", cwd, command]
        process = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script, "sh",
             str(self.root), *env, *inner],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        self.started.append(process)
        return process

    def run(self, what, command, cwd, seconds):
        self.begin(what, command)
        started = time.monotonic()
        process = self.start(command, cwd)
        try:
            status = process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failed("%s did not end within %d s" % (what, seconds))
        finally:
            self.stop(process)
        if status != 0:
            raise Failed("%s ended with status %d" % (what, status))
        return time.monotonic() - started

    def stop(self, process):
        """Ends `process` and whatever was started in the machine."""
        if process.poll() is None:
            os.killpg(process.pid, 9)
            process.wait(timeout=KILL_SECONDS)
        self.end_all()

    def end_all(self):
        for process in self.started:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
        for pid in self.processes_inside():
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass

    def processes_inside(self):
        root = str(self.root.resolve())
        pids = []
        for entry in pathlib.Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    if os.readlink(entry / "root") == root:
                        pids.append(int(entry.name))
                except OSError:
                    pass
        return pids

    def log_tail(self):
        self.log.flush()
        return self.log_path.read_text(errors="replace").splitlines()[-LOG_TAIL_LINES:]

    def end(self):
        """Ends all that runs in the machine; its copy is left to remove."""
        self.end_all()
        for process in self.started:
            process.wait(timeout=KILL_SECONDS)
        self.log.close()


def run_shows_first_frame_and_ends_on_escape(machine, command):
    """`command` in the checkout: the program's window must show its first
    frame, nothing held, on an X server out here, and the program end with
    status 0 on Escape."""
    machine.begin("make run, until the first frame", command)
    expected = harness.expected_frame(machine.root / CHECKOUT.lstrip("/") / "data", [])
    started = time.monotonic()
    with harness.Xvfb() as xvfb:
        process = machine.start(command, CHECKOUT, display=xvfb.display)
        try:
            deadline = started + FIRST_FRAME_SECONDS
            while xvfb.capture() != expected:
                if process.poll() is not None:
                    raise Failed("make run ended with status %d before the first frame showed"
                                 % process.returncode)
                if time.monotonic() > deadline:
                    raise Failed("make run showed no first frame within %d s"
                                 % FIRST_FRAME_SECONDS)
                time.sleep(0.1)
            shown = time.monotonic() - started
            machine.say("the first frame showed after %.0f s; pressing Escape" % shown)
            xvfb.keys_down(["Escape"])
            xvfb.keys_up(["Escape"])
            try:
                status = process.wait(timeout=END_SECONDS)
            except subprocess.TimeoutExpired:
                raise Failed("make run did not end within %d s of Escape" % END_SECONDS)
            if status != 0:
                raise Failed("make run ended with status %d on Escape" % status)
        finally:
            machine.stop(process)
    return shown


def readme_steps(machine, make_run, make_test):
    """make test, then make run, as the README gives them."""
    times = {"make test": machine.run("make test", make_test, CHECKOUT, MAKE_TEST_SECONDS)}
    started = time.monotonic()
    run_shows_first_frame_and_ends_on_escape(machine, make_run)
    times["make run after make test"] = time.monotonic() - started
    return times


class Run:
    """The machines of one run, each made, used and removed in a thread of
    its own."""

    def __init__(self, fresh_root, run_dir, jobs, apt_line):
        self.fresh_root = fresh_root
        self.run_dir = run_dir
        self.jobs = jobs
        self.apt_line = apt_line
        self.machines = []
        self.lock = threading.Lock()
        # The copies being removed, each by a thread of its own, so that the
        # next machine need not wait for the disk; what failed, by name.
        self.removals = []
        self.removal_errors = {}

    def on_machine(self, name, steps):
        """The times of `steps`, done on a machine set up with the apt line
        and the clone; or what failed, with the log's end."""
        if stopping.is_set():
            return name, None, "stopped before it started", []
        machine = None
        try:
            machine = Machine(self.fresh_root, self.run_dir, name, self.jobs)
            with self.lock:
                self.machines.append(machine)
            times = machine.set_up(self.apt_line)
            times.update(steps(machine))
            machine.say("passed: " + ", ".join("%s %.0f s" % item for item in times.items()))
            outcome = name, times, None, []
        except (Failed, subprocess.SubprocessError, OSError) as error:
            say("%s: failed: %s" % (name, error))
            outcome = name, None, str(error), machine.log_tail() if machine else []
        if machine:
            try:
                machine.end()
                self.remove_later(name, machine.dir)
            except (subprocess.SubprocessError, OSError) as error:
                outcome = name, None, "what ran in it could not be ended: %s" % error, []
        return outcome

    def remove_later(self, name, path):
        def removal():
            try:
                remove(path)
            except (subprocess.SubprocessError, OSError) as error:
                self.removal_errors[name] = "its copy could not be removed: %s" % error

        thread = threading.Thread(target=removal)
        thread.start()
        self.removals.append(thread)

    def stop(self):
        stopping.set()
        with self.lock:
            for machine in self.machines:
                machine.end_all()

    def on_machines(self, steps, side_by_side):
        """The outcomes of on_machine for each of `steps` (names in order, and
        their steps), at most `side_by_side` at once: a place that comes free
        takes the first machine waiting. Stopped, the run ends what runs and
        waits for it."""
        waiting = list(steps)
        outcomes = {}
        turn = threading.Lock()

        def place():
            while True:
                with turn:
                    if not waiting:
                        return
                    name = waiting.pop(0)
                try:
                    outcomes[name] = self.on_machine(name, steps[name])
                except BaseException as error:
                    outcomes[name] = error
                    self.stop()

        places = [threading.Thread(target=place) for _ in range(side_by_side)]
        for thread in places:
            thread.start()
        try:
            for thread in places:
                thread.join()
        except BaseException:
            self.stop()
            for thread in places:
                thread.join()
            raise
        finally:
            for thread in self.removals:
                thread.join()
        for outcome in outcomes.values():
            if isinstance(outcome, BaseException):
                raise outcome
        # A copy left behind fails a machine that passed; one that failed
        # keeps its own failure.
        for name, error in self.removal_errors.items():
            if not outcomes[name][2]:
                outcomes[name] = name, None, error, []
        return [outcomes[name] for name in steps]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, help="JOBS for the machine's make commands")
    parser.add_argument("--side-by-side", type=int, default=SIDE_BY_SIDE,
                        help="how many machines run at once")
    names = [README_MACHINE] + [alone.target for alone in ALONE]
    parser.add_argument("--only", nargs="+", choices=names, default=names,
                        help="the machines to run")
    args = parser.parse_args()
    if os.geteuid() != 0:
        say("running as root through sudo (debootstrap, chroot and mounts need it)")
        os.execvp("sudo", ["sudo", sys.executable, __file__, *sys.argv[1:]])

    apt_line, make_run, make_test = readme_commands()
    if subprocess.run(["git", "-C", str(SOURCE_DIR), "status", "--porcelain"], check=True,
                      capture_output=True, text=True, timeout=CLONE_SECONDS).stdout:
        say("note: uncommitted changes are not tested, only the committed HEAD")
    # A run that is stopped cleans up after itself, as one that fails does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    fresh_root = today_root()
    run_dir = CACHE / ("run-%d" % os.getpid())
    remove(run_dir)
    run_dir.mkdir()
    for old in CACHE.glob(LOGS):
        old.unlink()
    # The machines side by side share the cores rather than each take them all.
    jobs = args.jobs or max(2, CORES // args.side_by_side)
    run = Run(fresh_root, run_dir, jobs, apt_line)
    steps = {README_MACHINE: lambda machine: readme_steps(machine, make_run, make_test)}
    for alone in ALONE:
        steps[alone.target] = lambda machine, alone=alone: {
            "make " + alone.target: alone.check(machine, alone)}
    started = time.monotonic()
    try:
        results = run.on_machines({name: steps[name] for name in names if name in args.only},
                                  args.side_by_side)
    finally:
        remove(run_dir)
    failed = [(name, error, tail) for name, _, error, tail in results if error]
    for name, error, tail in failed:
        print("\n".join(tail), flush=True)
        print("test-fresh: %s: %s; the machine's output is in %s" % (name, error, log_path(name)),
              file=sys.stderr, flush=True)
    say("%s in %.0f s, %d machines side by side" % ("failed" if failed else "passed",
                                                   time.monotonic() - started,
                                                   args.side_by_side))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
