// Times one all-lit draw_frame natively and in draw_frame_timer's page in
// headless Chromium, in turn ROUNDS times each, so that a busy moment of the
// machine slows both alike; prints each round's lines, "native FASTEST
// MEDIAN" and "page FASTEST MEDIAN" in nanoseconds, as draw_frame_timer
// writes them (bench/run takes the fastest of each side).
//
//     node bench/time_page_frame.mjs NODE_DIR BENCH_PAGE_DIR DRAW_FRAME_TIMER SOURCE_DIR ROUNDS
//
// NODE_DIR is where npm installed tests/web/package-lock.json; DRAW_FRAME_TIMER
// is the native build, run in SOURCE_DIR's data/.

import { execFileSync } from "node:child_process";

import { puppeteerIn, runOnServedPage } from "../headless/browsers.mjs";

const [nodeDir, pageDir, nativeTimer, sourceDir, rounds] = process.argv.slice(2);
if (!(Number(rounds) > 0)) {
  console.error("usage: time_page_frame.mjs NODE_DIR BENCH_PAGE_DIR DRAW_FRAME_TIMER SOURCE_DIR ROUNDS");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
const TIME_LIMIT_MS = 60000;
const LINE = /^draw_frame (\d+ \d+)$/;

function nativeTimes() {
  const line = execFileSync(nativeTimer, [sourceDir], { encoding: "utf8" }).trim().match(LINE);
  if (!line) throw new Error(`${nativeTimer} printed no time`);
  return line[1];
}

async function pageTimes(page, address) {
  const line = new Promise((resolve, reject) => {
    const seen = (message) => {
      const text = message.text();
      const times = text.match(LINE);
      if (times || message.type() === "error") {
        page.off("console", seen);
        if (times) resolve(times[1]);
        else reject(new Error(text));
      }
    };
    page.on("console", seen);
    setTimeout(() => reject(new Error("no time after a minute")), TIME_LIMIT_MS);
  });
  await page.goto(address);
  return line;
}

await runOnServedPage("time_page_frame", puppeteer, pageDir, async (browser, address) => {
  const page = await browser.newPage();
  for (let round = 0; round < Number(rounds); ++round) {
    console.log(`native ${nativeTimes()}`);
    console.log(`page ${await pageTimes(page, address)}`);
  }
});
