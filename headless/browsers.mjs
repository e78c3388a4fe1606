// Headless Chromium, or Firefox, on a folder that tools/serve-web serves:
// what the page's tests, its benchmarks (bench/time_page_*.mjs) and
// generators/take_web_screenshot.mjs share. puppeteer-core drives Chromium
// through the DevTools protocol and Firefox through WebDriver BiDi; both are
// Debian's, never downloaded.

import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const SERVE_WEB = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "tools",
                           "serve-web");

// Firefox's helper processes may still write to the profile for a moment
// after the browser has ended: its removal is tried again for a few seconds.
const removeProfile = (profile) =>
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });

// How puppeteer-core starts each browser, headless, in a fresh profile.
// STICKSCOPE_CHROMIUM and STICKSCOPE_FIREFOX name another build of either,
// such as an older release unpacked from its Debian package.
const BROWSERS = {
  chromium: {
    executablePath: process.env.STICKSCOPE_CHROMIUM || "/usr/bin/chromium",
    args: (profile) => {
      const args = ["--disable-gpu", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-first-run",
                    `--user-data-dir=${profile}`];
      if (process.getuid() === 0) args.push("--no-sandbox");
      return args;
    },
    options: { pipe: true },
  },
  // puppeteer-core makes the profile, with its WebDriver BiDi preferences,
  // in `profile`.
  firefox: {
    executablePath: process.env.STICKSCOPE_FIREFOX || "/usr/bin/firefox-esr",
    args: (profile) => ["--profile", profile],
    options: { browser: "firefox" },
  },
};

export const BROWSER_NAMES = Object.keys(BROWSERS);

// puppeteer-core, from NODE_DIR, where npm installed tests/web/package-lock.json.
export function puppeteerIn(nodeDir) {
  return createRequire(path.join(path.resolve(nodeDir), "/"))("puppeteer-core");
}

// tools/serve-web on a free port, serving dir: the server, and its address
// once it listens.
export function serve(dir) {
  const server = spawn(SERVE_WEB, [dir], { stdio: ["ignore", "pipe", "ignore"] });
  const address = new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (data) => {
      text += data;
      const line = text.match(/^(http:\/\/127\.0\.0\.1:\d+\/)$/m);
      if (line) resolve(line[1]);
    });
    server.on("exit", (code) => reject(new Error(`serve-web ended with status ${code}`)));
  });
  return { server, address };
}

// Chromium, or the browser that `options.browser` names (one of
// BROWSER_NAMES), headless, in a fresh profile, with more `args` and the
// other launch `options` if given; close() ends it and removes the profile.
export async function launch(puppeteer, args = [], options = {}) {
  const { browser: name = "chromium", ...launchOptions } = options;
  const browser = BROWSERS[name];
  if (!browser) throw new Error(`no browser ${name}: ${BROWSER_NAMES.join(" or ")}`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `stickscope-${name}-`));
  let running;
  try {
    running = await puppeteer.launch({ executablePath: browser.executablePath, headless: true,
                                       args: [...browser.args(profile), ...args],
                                       ...browser.options, ...launchOptions });
  } catch (error) {
    removeProfile(profile);
    throw error;
  }
  const close = async () => {
    try {
      await running.close();
    } finally {
      removeProfile(profile);
    }
  };
  return { browser: running, close };
}

// For the benchmarks that time the page: runs `work(browser, address)` in a
// headless Chromium on `dir` served, then exits, with status 1 and
// "NAME: why" on standard error when it failed.
export async function runOnServedPage(name, puppeteer, dir, work) {
  const { server, address } = serve(dir);
  let chromium;
  let status = 1;
  try {
    chromium = await launch(puppeteer);
    await work(chromium.browser, await address);
    status = 0;
  } catch (error) {
    console.error(`${name}: ${error.message}`);
  } finally {
    if (chromium) await chromium.close();
    server.kill();
  }
  process.exit(status);
}
