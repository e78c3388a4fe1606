// Runs draw_frame_timer's page in headless Chromium and prints the line it
// writes, "draw_frame NANOSECONDS" (tools/bench sets it against the native
// program's).
//
//     node tools/time_page_frame.mjs NODE_DIR BENCH_PAGE_DIR
//
// NODE_DIR is where npm installed tests/web/package-lock.json.

import { puppeteerIn, runOnServedPage } from "./chromium.mjs";

const [nodeDir, pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error("usage: time_page_frame.mjs NODE_DIR BENCH_PAGE_DIR");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
const TIME_LIMIT_MS = 60000;

await runOnServedPage("time_page_frame", puppeteer, pageDir, async (browser, address) => {
  const page = await browser.newPage();
  const line = new Promise((resolve, reject) => {
    page.on("console", (message) => {
      const text = message.text();
      if (/^draw_frame \d+$/.test(text)) resolve(text);
      else if (message.type() === "error") reject(new Error(text));
    });
    setTimeout(() => reject(new Error("no time after a minute")), TIME_LIMIT_MS);
  });
  await page.goto(address);
  console.log(await line);
});
