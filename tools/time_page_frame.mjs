// Runs draw_frame_timer's page in headless Chromium and prints the line it
// writes, "draw_frame NANOSECONDS" (tools/bench sets it against the native
// program's).
//
//     node tools/time_page_frame.mjs NODE_DIR BENCH_PAGE_DIR
//
// NODE_DIR is where npm installed tests/web/package-lock.json.

import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const [nodeDir, pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error("usage: time_page_frame.mjs NODE_DIR BENCH_PAGE_DIR");
  process.exit(2);
}
const puppeteer = createRequire(path.join(path.resolve(nodeDir), "/"))("puppeteer-core");
const TIME_LIMIT_MS = 60000;

const server = spawn(path.join(path.dirname(new URL(import.meta.url).pathname), "serve-web"),
                     [pageDir], { stdio: ["ignore", "pipe", "ignore"] });
const url = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(String(d).trim())));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-chromium-"));
const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking",
              `--user-data-dir=${profile}`];
if (process.getuid() === 0) args.push("--no-sandbox");
let browser;
let status = 1;
try {
  browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, pipe: true,
                                     args });
  const page = await browser.newPage();
  const line = new Promise((resolve, reject) => {
    page.on("console", (message) => {
      const text = message.text();
      if (/^draw_frame \d+$/.test(text)) resolve(text);
      else if (message.type() === "error") reject(new Error(text));
    });
    setTimeout(() => reject(new Error("no time after a minute")), TIME_LIMIT_MS);
  });
  await page.goto(url);
  console.log(await line);
  status = 0;
} catch (error) {
  console.error(`time_page_frame: ${error.message}`);
} finally {
  if (browser) await browser.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
