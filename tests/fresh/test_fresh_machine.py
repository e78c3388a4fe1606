#!/usr/bin/env python3
"""make test-fresh: the README's commands, as written there, on a fresh
Debian 12 machine that has only what the README says it needs.

The machine is a minimal root made by debootstrap, one a day, kept in a cache
outside the checkout and copied for each run. In it, as root in a chroot: the
README's apt line, a clone of the committed HEAD, then `make run`, which must
show the program's first frame on an X server started out here and end with
status 0 on Escape, typed out here; then `make test`, which must pass; then
`make run` once more. Each step has a time limit. What the commands write
goes to a log beside the cache's roots.

    test_fresh_machine.py [--jobs N]

--jobs N is passed to the machine's make commands as JOBS=N."""

import argparse
import datetime
import fcntl
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
import harness  # noqa: E402

CACHE = pathlib.Path(os.environ.get("STICKSCOPE_FRESH_CACHE", "/var/cache/stickscope-fresh"))
# What the commands in the machine wrote, kept from the last run.
LOG = CACHE / "last-run.log"
# How much of it a failure shows.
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
# Where update-ca-certificates finds authorities added to a Debian machine.
LOCAL_AUTHORITIES = "/usr/local/share/ca-certificates"

# The most seconds each step may take.
MAKE_ROOT_SECONDS = 900
COPY_SECONDS = 300
APT_SECONDS = 900
CLONE_SECONDS = 120
# make run: its packages, the build and the window.
FIRST_FRAME_SECONDS = 900
END_SECONDS = 30
MAKE_TEST_SECONDS = 3600
KILL_SECONDS = 30


class Failed(Exception):
    pass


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
                       timeout=COPY_SECONDS)
    elif path.exists():
        path.unlink()


def run_quietly(command, seconds, log):
    with open(log, "w") as out:
        result = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, timeout=seconds,
                                stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise Failed("%s failed with status %d; see %s" % (command[0], result.returncode, log))


class Machine:
    """A copy of the fresh root, and what runs in it."""

    def __init__(self, fresh_root, run_dir, jobs, log):
        self.root = run_dir / "root"
        self.jobs = jobs
        self.log = log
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
        return subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script, "sh",
             str(self.root), *env, *inner],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)

    def run(self, what, command, cwd, seconds):
        say("%s: %s" % (what, command))
        self.log.write("test-fresh: %s: %s\n" % (what, command))
        self.log.flush()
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


def run_shows_first_frame_and_ends_on_escape(machine, command):
    """`command` in the checkout: the program's window must show its first
    frame, nothing held, on an X server out here, and the program end with
    status 0 on Escape."""
    say("make run, until the first frame: " + command)
    machine.log.write("test-fresh: " + command + "\n")
    machine.log.flush()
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
            say("the first frame showed after %.0f s; pressing Escape" % shown)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, help="JOBS for the machine's make commands")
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
    times = {}
    log = open(LOG, "w")
    machine = None
    try:
        machine = Machine(fresh_root, run_dir, args.jobs, log)
        origin = machine.root / ORIGIN.lstrip("/")
        subprocess.run(["git", "init", "-q", "--bare", str(origin)], check=True,
                       timeout=CLONE_SECONDS)
        subprocess.run(["git", "-C", str(SOURCE_DIR), "push", "-q", str(origin),
                        "HEAD:refs/heads/main"], check=True, timeout=CLONE_SECONDS)
        subprocess.run(["git", "-C", str(origin), "symbolic-ref", "HEAD", "refs/heads/main"],
                       check=True, timeout=CLONE_SECONDS)

        times["apt line"] = machine.run("the README's apt line", apt_line, "/root", APT_SECONDS)
        times["clone"] = machine.run("clone", "git clone -q %s %s" % (ORIGIN, CHECKOUT),
                                     "/root", CLONE_SECONDS)
        started = time.monotonic()
        times["make run, to the first frame"] = run_shows_first_frame_and_ends_on_escape(
            machine, make_run)
        times["make run"] = time.monotonic() - started
        times["make test"] = machine.run("make test", make_test, CHECKOUT, MAKE_TEST_SECONDS)
        started = time.monotonic()
        run_shows_first_frame_and_ends_on_escape(machine, make_run)
        times["make run after make test"] = time.monotonic() - started
    except (Failed, subprocess.SubprocessError) as error:
        log.close()
        tail = LOG.read_text(errors="replace").splitlines()[-LOG_TAIL_LINES:]
        print("\n".join(tail), flush=True)
        print("test-fresh: %s; the machine's output is in %s" % (error, LOG), file=sys.stderr,
              flush=True)
        return 1
    finally:
        if machine:
            machine.end_all()
        log.close()
        remove(run_dir)
    say("passed: " + ", ".join("%s %.0f s" % item for item in times.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
