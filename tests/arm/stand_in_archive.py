"""A stand-in for Debian's archive, made and served on 127.0.0.1 by the tests
of the fetching: a few armel packages and a source package, an index signed
with a key of its own, and files that the server answers for badly on
purpose."""

import ctypes
import datetime
import fcntl
import hashlib
import http.server
import os
import socket
import struct
import subprocess
import threading

# armel packages: name, then what it depends on.
PACKAGES = [
    ("libfoo1", "libbar1"),
    ("libbar1", None),
    # Listed in the index, but the server has no file for it.
    ("libgone1", None),
    # The server sends half of it, then closes the connection.
    ("libcut1", None),
    # The server sends half of it, then says nothing more.
    ("libstall1", None),
]
GONE, CUT, STALL = "libgone1", "libcut1", "libstall1"
SOURCE = "foo"
# Large enough that half of it is a real part of a download.
PAYLOAD_BYTES = 256 * 1024


CLONE_NEWUSER, CLONE_NEWNET = 0x10000000, 0x40000000
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
# struct ifreq: the interface's name, then its flags, in 40 bytes.
IFREQ = "16sh22x"


def private_network():
    """Moves this process, and all it starts from now on, into a network of
    its own that has only a loopback: the stand-in can be reached, with or
    without a network outside, and Debian's archive cannot. Without root, in
    a user namespace of its own too, as root of that namespace."""
    libc = ctypes.CDLL(None, use_errno=True)
    uid, gid = os.geteuid(), os.getegid()
    if libc.unshare(CLONE_NEWNET if uid == 0 else CLONE_NEWUSER | CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "cannot make a network namespace for the stand-in")
    if uid != 0:
        for name, text in (("setgroups", "deny"), ("uid_map", "0 %d 1" % uid),
                           ("gid_map", "0 %d 1" % gid)):
            with open("/proc/self/" + name, "w") as map_file:
                map_file.write(text)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        flags = struct.unpack(IFREQ, fcntl.ioctl(control, SIOCGIFFLAGS,
                                                 struct.pack(IFREQ, b"lo", 0)))[1]
        fcntl.ioctl(control, SIOCSIFFLAGS, struct.pack(IFREQ, b"lo", flags | IFF_UP))


def run(*command, cwd=None, env=None, stdout=subprocess.DEVNULL):
    return subprocess.run([str(part) for part in command], cwd=cwd, env=env, check=True,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=60).stdout


def make_deb(pool, name, depends):
    tree = pool / ("%s-tree" % name)
    (tree / "DEBIAN").mkdir(parents=True)
    (tree / "usr" / "share" / name).mkdir(parents=True)
    (tree / "usr" / "share" / name / "payload").write_bytes(os.urandom(PAYLOAD_BYTES))
    control = ["Package: %s" % name, "Version: 1.0-1", "Architecture: armel",
               "Maintainer: Stand-in <stand-in@invalid>", "Description: stand-in package"]
    if depends:
        control.append("Depends: %s" % depends)
    (tree / "DEBIAN" / "control").write_text("\n".join(control) + "\n")
    run("dpkg-deb", "--root-owner-group", "-Zgzip", "--build", tree,
        pool / ("%s_1.0-1_armel.deb" % name))
    run("rm", "-rf", tree)


def make_source(pool):
    tree = pool / ("%s-1.0" % SOURCE)
    (tree / "debian" / "source").mkdir(parents=True)
    (tree / "hello.c").write_text("int main(void) { return 0; }\n")
    (tree / "debian" / "source" / "format").write_text("3.0 (native)\n")
    (tree / "debian" / "control").write_text(
        "Source: %s\nMaintainer: Stand-in <stand-in@invalid>\n\n"
        "Package: %s\nArchitecture: any\nDescription: stand-in\n" % (SOURCE, SOURCE))
    (tree / "debian" / "changelog").write_text(
        "%s (1.0) bookworm; urgency=low\n\n  * Stand-in.\n\n"
        " -- Stand-in <stand-in@invalid>  Sun, 20 Dec 2026 12:00:00 +0000\n" % SOURCE)
    run("dpkg-source", "-b", tree.name, cwd=pool)
    run("rm", "-rf", tree)


def release(dists, files):
    lines = ["Origin: Stand-in", "Suite: bookworm", "Codename: bookworm",
             "Date: " + datetime.datetime.now(datetime.timezone.utc).strftime(
                 "%a, %d %b %Y %H:%M:%S UTC"),
             "Architectures: armel", "Components: main", "SHA256:"]
    for path in files:
        data = (dists / path).read_bytes()
        lines.append(" %s %d %s" % (hashlib.sha256(data).hexdigest(), len(data), path))
    return "\n".join(lines) + "\n"


def make_archive(root, gnupg_home):
    """The archive in root/debian, and the keyring that its index is signed
    with, root/keyring.gpg."""
    top = root / "debian"
    pool = top / "pool" / "main"
    pool.mkdir(parents=True)
    for name, depends in PACKAGES:
        make_deb(pool, name, depends)
    make_source(pool)
    dists = top / "dists" / "bookworm"
    (dists / "main" / "binary-armel").mkdir(parents=True)
    (dists / "main" / "source").mkdir(parents=True)
    (dists / "main" / "binary-armel" / "Packages").write_bytes(
        run("dpkg-scanpackages", "pool", cwd=top, stdout=subprocess.PIPE))
    (dists / "main" / "source" / "Sources").write_bytes(
        run("dpkg-scansources", "pool", cwd=top, stdout=subprocess.PIPE))
    (dists / "Release").write_text(
        release(dists, ["main/binary-armel/Packages", "main/source/Sources"]))
    (pool / ("%s_1.0-1_armel.deb" % GONE)).unlink()

    gnupg_home.mkdir(mode=0o700)
    env = dict(os.environ, GNUPGHOME=str(gnupg_home))
    gpg = ["gpg", "--batch", "--quiet", "--passphrase", "", "--pinentry-mode", "loopback"]
    try:
        run(*gpg, "--quick-generate-key", "Stand-in archive <stand-in@invalid>", "ed25519",
            "sign", "never", env=env)
        run(*gpg, "--output", root / "keyring.gpg", "--export", env=env)
        run(*gpg, "--output", dists / "InRelease", "--clearsign", dists / "Release", env=env)
    finally:
        subprocess.run(["gpgconf", "--kill", "all"], env=env, timeout=60)
    return top, root / "keyring.gpg"


class Server:
    """Serves `top` on 127.0.0.1 as /debian, answering badly for CUT and
    STALL, and records the paths asked for."""

    def __init__(self, top):
        self.requests = []
        self.release_stalled = threading.Event()
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(top.parent), **kwargs)

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append(self.path)
                name = self.path.rsplit("/", 1)[-1].split("_", 1)[0]
                if name in (CUT, STALL):
                    return self.send_half(name == STALL)
                return super().do_GET()

            def send_half(self, stall):
                data = (top.parent / self.path.lstrip("/")).read_bytes()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[:len(data) // 2])
                self.wfile.flush()
                if stall:
                    server.release_stalled.wait(120)
                self.close_connection = True

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/debian" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.release_stalled.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class SilentServer:
    """Takes connections on 127.0.0.1 and never answers."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.url = "http://127.0.0.1:%d/debian" % self.socket.getsockname()[1]

    def stop(self):
        self.socket.close()


def unused_port_url():
    """An address where nothing listens: connections are refused."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d/debian" % probe.getsockname()[1]
