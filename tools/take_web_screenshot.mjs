// Captures the README's screenshot of the page: build-web/ served by
// tools/serve-web, in headless Chromium, with Up and Up-Left held.
//
//     node tools/take_web_screenshot.mjs NODE_DIR PAGE_DIR OUTPUT.png
//
// NODE_DIR is where npm installed tests/web/package-lock.json
// (build-emscripten/node after make test-web).

import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const [nodeDir, pageDir, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: take_web_screenshot.mjs NODE_DIR PAGE_DIR OUTPUT.png");
  process.exit(2);
}
const puppeteer = createRequire(path.join(path.resolve(nodeDir), "/"))("puppeteer-core");
const HELD = ["KeyW", "KeyQ"];
const VIEWPORT = { width: 1120, height: 680 };

const server = spawn(path.join(path.dirname(new URL(import.meta.url).pathname), "serve-web"),
                     [pageDir], { stdio: ["ignore", "pipe", "ignore"] });
const url = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(String(d).trim())));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-chromium-"));
const args = ["--disable-gpu", "--no-first-run", "--hide-scrollbars",
              `--user-data-dir=${profile}`];
if (process.getuid() === 0) args.push("--no-sandbox");
let browser;
try {
  browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, pipe: true,
                                     args });
  const page = await browser.newPage();
  await page.setViewport(VIEWPORT);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === "running");
  for (const code of HELD) await page.keyboard.down(code);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.screenshot({ path: output });
} finally {
  if (browser) await browser.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
