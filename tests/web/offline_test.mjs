// How the page loads, installs, takes a new build and opens again with no
// network, in a real browser: its scripts deferred, the .wasm preloaded and
// fetched once, what the server sends compressed, the web app manifest and
// its icons; the page opened from the disk saying what to do instead; and
// with the page's own copy served, a new build written there, then its
// server ended, the page reloaded from what its service worker kept, the new
// build, running with the desktop's frames.
//
//     node offline_test.mjs BROWSER CASE
//
// with the environment page_test.mjs takes.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { launch, puppeteerIn, serve } from "../../headless/browsers.mjs";
import {
  UP, UP_LEFT, browserName, expectFrame, expectedFrames, hold, openPage, releaseAll, runCase, sleep,
  state, waitForState,
} from "./page_test.mjs";

const SOURCE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const PAGE_OFFLINE = path.join(SOURCE_DIR, "scripts/page_offline.py");
const SERVICE_WORKER = path.join(SOURCE_DIR, "web/service-worker.js");
const WAIT_MS = 10000;

// tools/serve-web on dir: its address, and end(), which returns once the
// server has ended.
function serveWeb(dir) {
  const { server, address } = serve(dir);
  const ended = new Promise((resolve) => server.once("exit", resolve));
  return { address, end: () => (server.kill(), ended) };
}

// A host that lets the browser keep each file for an hour without asking
// again (Cache-Control: max-age), as many static hosts do; files as they
// are, never compressed.
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".png": "image/png", ".webmanifest": "application/manifest+json" };
function serveKeptAnHour(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://host").pathname);
    const file = path.join(dir, name.endsWith("/") ? `${name}index.html` : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "text/plain",
                              "Cache-Control": "max-age=3600" });
    response.end(fs.readFileSync(file));
  });
  const address = new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
    resolve(`http://127.0.0.1:${server.address().port}/`)));
  return { address, end: () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  }) };
}

// The page's copy, served on its own by `host`, so that its server can be
// ended.
async function servedCopy(pageDir, host, work) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-offline-"));
  fs.cpSync(pageDir, dir, { recursive: true });
  const served = host(dir);
  try {
    await work({ dir, end: served.end, url: await served.address });
  } finally {
    await served.end();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Waits until the page's service worker has kept its files and runs the page.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null,
                             { timeout: WAIT_MS, polling: 50 }).catch(() => {
    throw new Error("no service worker took the page over");
  });
}

// The names of the caches the page's service workers keep.
const cacheNames = (page) => page.evaluate(() => caches.keys());

async function expectRunning(page, frames, what) {
  await expectFrame(page, frames, 0, `${what}: nothing held`);
  await hold(page, ["KeyW", "KeyQ"]);
  await expectFrame(page, frames, UP | UP_LEFT, `${what}: Up and Up-Left held`);
  await releaseAll(page, ["KeyW", "KeyQ"]);
}

// The manifest, each icon it lists at its size, and in Chromium nothing that
// keeps the page from being installed.
async function checkInstallable(page) {
  const icons = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const manifest = await (await fetch(link.href)).json();
    return Promise.all(manifest.icons.map(async ({ src, sizes }) => {
      const image = new Image();
      image.src = new URL(src, link.href).href;
      await image.decode();
      return { src, sizes, shown: `${image.naturalWidth}x${image.naturalHeight}` };
    }));
  });
  if (!icons.length) throw new Error("the manifest lists no icon");
  for (const { src, sizes, shown } of icons)
    if (sizes !== shown) throw new Error(`${src} is ${shown}, where the manifest says ${sizes}`);
  if (browserName === "chromium") {
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    if (installabilityErrors.length)
      throw new Error(`not installable: ${installabilityErrors.map((e) => e.errorId).join(", ")}`);
  } else {
    console.log(`${browserName}: not tried: what keeps a page from being installed needs the ` +
                "DevTools protocol");
  }
}

const CASES = {
  // Nothing blocks the page's first drawing; the .wasm is asked for once,
  // while the glue loads; the scripts and the .wasm come compressed; the
  // manifest lists each icon at its size, and in Chromium nothing keeps the
  // page from being installed.
  async loading(browser, url) {
    const page = await openPage(browser, url);
    const seen = await page.evaluate(() => ({
      blocking: [...document.scripts].filter((script) => script.src && !script.defer)
        .map((script) => script.src),
      preloaded: [...document.querySelectorAll('link[rel="preload"]')].map((link) => link.href),
      description: document.querySelector('meta[name="description"]')?.content || "",
      fetched: performance.getEntriesByType("resource").filter((entry) => entry.name.startsWith(location.origin))
        .map(({ name, encodedBodySize, decodedBodySize }) => ({ name: name.replace(location.origin, ""),
                                                                  encodedBodySize, decodedBodySize })),
    }));
    if (seen.blocking.length) throw new Error(`scripts not deferred: ${seen.blocking.join(" ")}`);
    if (!seen.preloaded.some((href) => href.endsWith("/stickscope.wasm")))
      throw new Error(`the .wasm is not preloaded: ${seen.preloaded.join(" ") || "nothing is"}`);
    if (seen.description.length < 50) throw new Error(`the description is "${seen.description}"`);
    const wasm = seen.fetched.filter((entry) => entry.name === "/stickscope.wasm");
    if (wasm.length !== 1) throw new Error(`the .wasm fetched ${wasm.length} times`);
    for (const name of ["/stickscope.js", "/stickscope.wasm", "/timeline.js", "/touch.js"]) {
      const entry = seen.fetched.find((fetched) => fetched.name === name);
      if (!entry) throw new Error(`${name} not fetched`);
      console.log(`${name}: ${entry.encodedBodySize} bytes sent for ${entry.decodedBodySize}`);
      if (!(entry.encodedBodySize < entry.decodedBodySize * 0.7))
        throw new Error(`${name} came uncompressed: ${entry.encodedBodySize} bytes ` +
                        `for ${entry.decodedBodySize}`);
    }
    await checkInstallable(page);
  },

  // Opened from the disk, the page says what to do. puppeteer's Firefox
  // profile lets a page read the files beside it, which a visitor's Firefox
  // does not: that one is started again with Firefox's own setting.
  async disk(browser, url, pageDir) {
    const visitors = browserName === "firefox" &&
      await launch(puppeteerIn(process.env.STICKSCOPE_NODE_DIR), [], {
        browser: "firefox", extraPrefsFirefox: { "security.fileuri.strict_origin_policy": true } });
    try {
      const page = await (visitors ? visitors.browser : browser).newPage();
      await page.goto(pathToFileURL(path.join(pageDir, "index.html")).href);
      await waitForState(page, "failed");
      const [, text] = await state(page);
      const wanted = /^stickscope: a page opened from the disk cannot load stickscope\.wasm: serve its folder \(make web, or any static web server\) and open it there$/;
      if (!wanted.test(text)) throw new Error(`opened from the disk, the page says: ${text}`);
    } finally {
      if (visitors) await visitors.close();
    }
  },

  // Opened once, the page's files are kept: a new build in the served
  // folder is taken in the background when the page is opened again (its
  // old files dropped) and shown the time after; then, with the server
  // gone, the page opens from what was kept, with the desktop's frames,
  // also at an address with a query (as a link or a home screen may add).
  offline: (browser, url, pageDir) => offline(browser, pageDir, serveWeb),
  // The same from a host that lets the browser keep its files for an hour:
  // the new build is still taken whole, none of its files the old build's
  // kept by the browser's own cache.
  cached: (browser, url, pageDir) => offline(browser, pageDir, serveKeptAnHour),
};

async function offline(browser, pageDir, host) {
  const frames = expectedFrames([0, UP | UP_LEFT]);
  await servedCopy(pageDir, host, async ({ dir, end, url: copy }) => {
    const page = await openPage(browser, copy);
    await controlled(page);
    await expectRunning(page, frames, "served");
    const [old] = await cacheNames(page);
    const index = path.join(dir, "index.html");
    fs.writeFileSync(index, fs.readFileSync(index, "utf8")
      .replace("<title>", '<meta name="stickscope-build" content="new">\n<title>'));
    execFileSync("/usr/bin/python3", [PAGE_OFFLINE, SERVICE_WORKER, dir]);
    await page.reload();
    await waitForState(page, "running");
    const deadline = Date.now() + WAIT_MS;
    let names;
    while ((names = await cacheNames(page)).includes(old) && Date.now() < deadline) await sleep(50);
    if (names.length !== 1 || names[0] === old)
      throw new Error(`after a new build the page's caches are ${names.join(", ")}, the old ${old}`);
    await end();
    await page.reload();
    await waitForState(page, "running").catch((error) => {
      throw new Error(`with its server gone, the page did not open again: ${error.message}`);
    });
    const build = await page.evaluate(
      () => document.querySelector('meta[name="stickscope-build"]')?.content);
    if (build !== "new") throw new Error("opened after a new build was kept, the page is the old one");
    await expectRunning(page, frames, "with the server gone");
    await page.goto(`${copy}?from=home`).then(() => waitForState(page, "running")).catch((error) => {
      throw new Error(`with its server gone, the page at ?from=home did not open: ${error.message}`);
    });
    await expectRunning(page, frames, "at ?from=home with the server gone");
  });
}

runCase("offline_test", CASES);
