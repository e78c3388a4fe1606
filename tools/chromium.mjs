// Headless Chromium on a folder that tools/serve-web serves: what the page's
// tests, tools/time_page_frame.mjs and tools/take_web_screenshot.mjs share.

import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const SERVE_WEB = path.join(path.dirname(new URL(import.meta.url).pathname), "serve-web");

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

// Chromium, headless, in a fresh profile, with more `args` and launch
// `options` if given; close() ends it and removes the profile.
export async function launch(puppeteer, args = [], options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-chromium-"));
  const all = ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--no-first-run", `--user-data-dir=${profile}`, ...args];
  if (process.getuid() === 0) all.push("--no-sandbox");
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                       pipe: true, args: all, ...options });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = async () => {
    try {
      await browser.close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return { browser, close };
}
