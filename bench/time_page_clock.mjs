// What the page's clock (web/sdl/SDL_webtimer.c) is tuned for, in headless
// Chromium, measured rather than tested: each figure depends on how promptly
// the browser runs timers and refreshes, which a loaded machine upsets.
// Prints
//
//   clock_idle FRAMES_A_SECOND MEDIAN_GAP P95_GAP SLOWEST_GAP READINGS MOST
//       SHORT LATE_MEDIAN LATE_P95
//     while nothing changes: the frames, the gaps between them in ms, the
//     clock readings a frame (mean and most); and from the page's start on,
//     the timers of under 4 ms a frame and how late they came in ms (one
//     set from a timer's task, several deep, the browser stretches to 4 ms);
//   clock_changing FRAMES_A_SECOND REFRESHES_A_SECOND MISSED
//     while the screen changes every 40 ms: the share of the browser's
//     display refreshes that brought no frame (a timer that ends too late
//     misses its refresh);
//   clock_press MEDIAN_MS P95_MS IN_STEP READINGS MOST
//     a key pressed or let go 300 ms after the change before it, as a
//     player's next move: how long until the refresh that shows the frame
//     that read it, the share of those frames whose wait a refresh ended
//     (kept in step with the refreshes for a second after a change, so
//     drawn in the refresh's own task, not on a timer a refresh before it
//     shows), and the clock readings a frame meanwhile (mean and most: a
//     clock that does not wait under a millisecond spins on readings).
//
//     node bench/time_page_clock.mjs NODE_DIR PAGE_DIR
//
// NODE_DIR is where npm installed tests/web/package-lock.json; PAGE_DIR is
// the page's folder (build-web).

import { puppeteerIn, runOnServedPage } from "../headless/browsers.mjs";

const [nodeDir, pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error("usage: time_page_clock.mjs NODE_DIR PAGE_DIR");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
// Idle: long after the first frame changed the screen.
const SETTLE_MS = 2500;
const MEASURE_MS = 3000;
const PRESSES = 20;
const PAUSE_MS = 300;
// Up and nothing in turn, every 40 ms for 5 s, ending with nothing held.
const FLICKER_SESSION = ["# stickscope session",
  ...Array.from({ length: 126 }, (_, i) => `${i * 40} ${i % 2 ? "-" : "up"}`)].join("\n") + "\n";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sorted = (values) => [...values].sort((a, b) => a - b);
const quantile = (values, share) => sorted(values)[Math.min(values.length - 1,
                                                             Math.floor(share * values.length))];

// In the page: each frame put on the screen's canvas, with how many clock
// readings and refreshes asked for came before it; each key event; each
// timer under 4 ms and how late it came; and, once refreshes are counted
// (countRefreshes), when each display refresh's callbacks ran.
function recordClock() {
  const seen = window.stickscopeClock = { puts: [], readings: [], asked: [], keys: [], late: [],
                                          refreshes: [] };
  let readings = 0;
  let asked = 0;
  const now = performance.now.bind(performance);
  performance.now = () => (++readings, now());
  const askForRefresh = window.requestAnimationFrame;
  window.stickscopeAskForRefresh = askForRefresh;
  window.requestAnimationFrame = function(...args) {
    ++asked;
    return askForRefresh.apply(this, args);
  };
  const setTimer = window.setTimeout;
  window.setTimeout = function(callback, ms, ...args) {
    if (!(ms < 4)) return setTimer.call(this, callback, ms, ...args);
    const set = now();
    return setTimer.call(this, (...given) => {
      seen.late.push(now() - set - Math.max(0, ms));
      callback(...given);
    }, ms, ...args);
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    if (this.canvas.id === "screen") {
      seen.puts.push(now());
      seen.readings.push(readings);
      seen.asked.push(asked);
    }
    return put.apply(this, args);
  };
  for (const type of ["keydown", "keyup"])
    window.addEventListener(type, () => seen.keys.push(now()), true);
}

function countRefreshes() {
  const count = () => {
    window.stickscopeClock.refreshes.push(performance.now());
    window.stickscopeAskForRefresh.call(window, count);
  };
  window.stickscopeAskForRefresh.call(window, count);
}

const clock = (page) => page.evaluate(() => window.stickscopeClock);

async function idle(page) {
  await sleep(SETTLE_MS);
  const before = await clock(page);
  await sleep(MEASURE_MS);
  const seen = await clock(page);
  const from = before.puts.length;
  const puts = seen.puts.slice(from);
  const gaps = puts.slice(1).map((t, i) => t - puts[i]);
  const readings = seen.readings.slice(from);
  const aFrame = readings.slice(1).map((n, i) => n - readings[i]);
  // Short timers are set while the clock learns when a frame comes, from
  // the page's start on.
  const late = seen.late;
  const rate = gaps.length / ((puts[puts.length - 1] - puts[0]) / 1000);
  console.log(`clock_idle ${rate.toFixed(1)} ${quantile(gaps, 0.5).toFixed(2)} ` +
              `${quantile(gaps, 0.95).toFixed(2)} ${Math.max(...gaps).toFixed(2)} ` +
              `${(aFrame.reduce((a, b) => a + b, 0) / aFrame.length).toFixed(1)} ${Math.max(...aFrame)} ` +
              `${(late.length / gaps.length).toFixed(2)} ` +
              `${late.length ? quantile(late, 0.5).toFixed(2) : 0} ${late.length ? quantile(late, 0.95).toFixed(2) : 0}`);
}

async function changing(page) {
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], "flicker.txt"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true,
                                                        cancelable: true }));
  }, FLICKER_SESSION);
  await sleep(1000);
  const before = await clock(page);
  await sleep(MEASURE_MS);
  const seen = await clock(page);
  const puts = seen.puts.slice(before.puts.length);
  const refreshes = seen.refreshes.slice(before.refreshes.length);
  // A refresh brought a frame if one was put before the next refresh's
  // callbacks ran.
  const missed = refreshes.slice(0, -1).filter((at, i) =>
    !puts.some((put) => put >= at && put < refreshes[i + 1])).length;
  const span = (refreshes[refreshes.length - 1] - refreshes[0]) / 1000;
  console.log(`clock_changing ${(puts.length / span).toFixed(1)} ` +
              `${((refreshes.length - 1) / span).toFixed(1)} ${(missed / (refreshes.length - 1)).toFixed(3)}`);
  await sleep(2000);
}

// Each key pressed or let go PAUSE_MS after the change before it. The frame
// that reads it is shown by the refresh whose task drew it, where the clock
// waited for a refresh, or else by the next refresh after it.
async function presses(page) {
  const latencies = [];
  let inStep = 0;
  const from = (await clock(page)).puts.length;
  for (let i = 0; i < PRESSES; ++i) {
    await sleep(PAUSE_MS);
    const keys = (await clock(page)).keys.length;
    if (i % 2) await page.keyboard.up("KeyW");
    else await page.keyboard.down("KeyW");
    await page.waitForFunction((keys) => {
      const seen = window.stickscopeClock;
      const put = seen.keys.length > keys && seen.puts.find((t) => t > seen.keys[keys]);
      return put && seen.refreshes[seen.refreshes.length - 1] > put;
    }, { timeout: 5000, polling: 50 }, keys);
    const seen = await clock(page);
    const key = seen.keys[keys];
    const frame = seen.puts.findIndex((t) => t > key);
    const put = seen.puts[frame];
    const waitedForRefresh = seen.asked[frame] > seen.asked[frame - 1];
    latencies.push((waitedForRefresh ? put : seen.refreshes.find((t) => t > put)) - key);
    if (waitedForRefresh) ++inStep;
  }
  const readings = (await clock(page)).readings.slice(from);
  const aFrame = readings.slice(1).map((n, i) => n - readings[i]);
  console.log(`clock_press ${quantile(latencies, 0.5).toFixed(1)} ${quantile(latencies, 0.95).toFixed(1)} ` +
              `${(inStep / PRESSES).toFixed(2)} ` +
              `${(aFrame.reduce((a, b) => a + b, 0) / aFrame.length).toFixed(1)} ${Math.max(...aFrame)}`);
}

await runOnServedPage("time_page_clock", puppeteer, pageDir, async (browser, address) => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(recordClock);
  await page.goto(address);
  await page.waitForFunction(() => document.body.dataset.state === "running");
  await idle(page);
  await page.evaluate(countRefreshes);
  await changing(page);
  await presses(page);
});
