#!/usr/bin/env python3
"""tools/serve-web as a static host: what it compresses, and its
validators. It serves a folder made here, of a page, a script, a
WebAssembly file and a picture, and each case asks for one file as a
browser would.

    serve_web_test.py
"""

import email.utils
import gzip
import http.client
import os
import subprocess
import sys
import tempfile
import time
import unittest

SERVE_WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                         "serve-web")

# The page's kinds of file; the .wasm holds every byte value, as a binary
# that gzip must not spoil.
FILES = {
    "index.html": b"<!doctype html><title>t</title>" + b"<p>words words words</p>" * 200,
    "page.js": b"var a = 1;\n" * 500,
    "program.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 64,
    "picture.png": b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8,
}
COMPRESSED = {"index.html", "page.js", "program.wasm"}


class ServeWeb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        for name, content in FILES.items():
            with open(os.path.join(cls.dir.name, name), "wb") as file:
                file.write(content)
        cls.server = subprocess.Popen([SERVE_WEB, cls.dir.name], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        address = cls.server.stdout.readline().strip()
        cls.port = int(address.rsplit(":", 1)[1].rstrip("/"))

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()
        cls.dir.cleanup()

    def get(self, path, method="GET", **headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request(method, path, headers=headers)
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_gzip_where_accepted_decodes_to_the_file(self):
        for name, content in FILES.items():
            # A coding's name is taken in any case.
            for accepted, wanted in [("gzip, deflate, br", name in COMPRESSED), ("br", False),
                                     ("GZIP", name in COMPRESSED), ("gzip;q=0", False),
                                     ("", False)]:
                with self.subTest(name=name, accepted=accepted):
                    response, body = self.get("/" + name, **{"Accept-Encoding": accepted})
                    self.assertEqual(response.status, 200)
                    encoding = response.getheader("Content-Encoding")
                    self.assertEqual(encoding, "gzip" if wanted else None)
                    self.assertEqual(gzip.decompress(body) if encoding else body, content)
                    self.assertEqual(int(response.getheader("Content-Length")), len(body))
                    if wanted:
                        self.assertLess(len(body), len(content))
                    if name in COMPRESSED:
                        self.assertEqual(response.getheader("Vary"), "Accept-Encoding")

    def test_types(self):
        for name, kind in [("index.html", "text/html"), ("page.js", "text/javascript"),
                           ("program.wasm", "application/wasm"), ("picture.png", "image/png")]:
            with self.subTest(name=name):
                self.assertEqual(self.get("/" + name)[0].getheader("Content-Type"), kind)

    def test_validators_give_304(self):
        for name in FILES:
            for accepted in ["gzip", ""]:
                with self.subTest(name=name, accepted=accepted):
                    first, _ = self.get("/" + name, **{"Accept-Encoding": accepted})
                    etag = first.getheader("ETag")
                    modified = first.getheader("Last-Modified")
                    self.assertEqual(first.getheader("Cache-Control"), "no-cache")
                    for headers, status in [({"If-None-Match": etag}, 304),
                                            ({"If-None-Match": "*"}, 304),
                                            ({"If-None-Match": f'"other", W/{etag}'}, 304),
                                            ({"If-None-Match": '"other"'}, 200),
                                            ({"If-Modified-Since": modified}, 304),
                                            ({"If-Modified-Since": "Thu, 01 Jan 2004 00:00:00 GMT"},
                                             200),
                                            # The tag decides where both are given.
                                            ({"If-None-Match": '"other"', "If-Modified-Since": modified},
                                             200)]:
                        response, body = self.get("/" + name, **{"Accept-Encoding": accepted},
                                                  **headers)
                        self.assertEqual(response.status, status, headers)
                        self.assertEqual(body == b"", status == 304)
                        if status == 304:
                            self.assertEqual(response.getheader("ETag"), etag)

    def test_compressed_and_plain_have_their_own_tags(self):
        plain = self.get("/page.js")[0].getheader("ETag")
        packed = self.get("/page.js", **{"Accept-Encoding": "gzip"})[0].getheader("ETag")
        self.assertNotEqual(plain, packed)
        response, _ = self.get("/page.js", **{"If-None-Match": packed})
        self.assertEqual(response.status, 200)

    def test_a_changed_file_is_sent_again(self):
        path = os.path.join(self.dir.name, "changing.js")
        with open(path, "wb") as file:
            file.write(b"var before;\n")
        first, _ = self.get("/changing.js")
        with open(path, "wb") as file:
            file.write(b"var after, and longer;\n")
        later = time.time() + 2
        os.utime(path, (later, later))
        response, body = self.get("/changing.js", **{"If-None-Match": first.getheader("ETag")})
        self.assertEqual((response.status, body), (200, b"var after, and longer;\n"))
        self.assertNotEqual(response.getheader("ETag"), first.getheader("ETag"))
        self.assertEqual(response.getheader("Last-Modified"),
                         email.utils.formatdate(int(later), usegmt=True))

    # An address with a query is the file without it, sent the same way.
    def test_a_query_is_the_file_without_it(self):
        for path, name in [("/?x=1", "index.html"), ("/index.html?x=1", "index.html"),
                           ("/page.js?v=2", "page.js")]:
            with self.subTest(path=path):
                plain, _ = self.get(path.split("?")[0], **{"Accept-Encoding": "gzip"})
                response, body = self.get(path, **{"Accept-Encoding": "gzip"})
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Encoding"), "gzip")
                self.assertEqual(gzip.decompress(body), FILES[name])
                self.assertEqual(response.getheader("ETag"), plain.getheader("ETag"))
                self.assertEqual(response.getheader("Cache-Control"), "no-cache")
                response, body = self.get(path, **{"If-None-Match": plain.getheader("ETag"),
                                                   "Accept-Encoding": "gzip"})
                self.assertEqual((response.status, body), (304, b""))

    def test_folder_missing_file_and_head(self):
        response, body = self.get("/", **{"Accept-Encoding": "gzip"})
        self.assertEqual((response.status, gzip.decompress(body)), (200, FILES["index.html"]))
        response, _ = self.get("/missing.js")
        self.assertEqual(response.status, 404)
        response, body = self.get("/page.js", method="HEAD", **{"Accept-Encoding": "gzip"})
        self.assertEqual((response.status, body), (200, b""))
        self.assertEqual(response.getheader("Content-Encoding"), "gzip")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=1, exit=False).result.wasSuccessful() is False)
