// Times the page's live timeline at its busiest, in headless Chromium: the
// page replays a session whose set changes every frame for longer than the
// timeline shows, so that every lane is full of boxes, labels and
// transients. Prints, in µs, the median, the 95th percentile and the
// slowest of the last 256 frames' drawings ("timeline_frame MEDIAN P95
// SLOWEST"), the median of drawing it all
// anew with the canvas flushed, as on a new size, and the intervals then
// drawn ("timeline_anew MEDIAN INTERVALS"), and the page's pace over those
// frames: frames a second and the shortest gap in ms ("timeline_pace RATE
// GAP").
//
//     node bench/time_page_timeline.mjs NODE_DIR PAGE_DIR
//
// NODE_DIR is where npm installed tests/web/package-lock.json; PAGE_DIR is
// the page's folder (build-web).

import { puppeteerIn, runOnServedPage } from "../headless/browsers.mjs";

const [nodeDir, pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error("usage: time_page_timeline.mjs NODE_DIR PAGE_DIR");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
const REDRAWS = 50;
// A roll round the stick, a contact added or taken at every step, each step
// shorter than a frame's 16 ms so that every frame holds a new set.
const ROLL = ["up", "up+up_left", "up_left", "up_left+left", "left", "left+down_left",
              "down_left", "down_left+down", "down", "down+down_right", "down_right",
              "down_right+right", "right", "right+up_right", "up_right", "up_right+up"];
const STEP_MS = 16;
const SESSION_MS = 7000;

function busiestSession() {
  const lines = ["# stickscope session"];
  for (let i = 0; i * STEP_MS <= SESSION_MS; ++i) lines.push(`${i * STEP_MS} ${ROLL[i % ROLL.length]}`);
  return lines.join("\n") + "\n";
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

await runOnServedPage("time_page_timeline", puppeteer, pageDir, async (browser, address) => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 900 });
  await page.goto(address);
  await page.waitForFunction(() => document.body.dataset.state === "running");
  await page.evaluate((text) => {
    window.stickscopePuts = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function(...args) {
      window.stickscopePuts.push(performance.now());
      return put.apply(this, args);
    };
    const data = new DataTransfer();
    data.items.add(new File([text], "busiest.txt"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true,
                                                        cancelable: true }));
  }, busiestSession());
  await sleep(SESSION_MS - 1000);
  const seen = await page.evaluate((redraws) => {
    const share = (list, part) => list.slice().sort((a, b) => a - b)[Math.floor(list.length * part)];
    const frames = window.stickscopeTimeline.drawTimes();
    const puts = window.stickscopePuts.slice(-frames.length);
    const gaps = puts.slice(1).map((t, i) => t - puts[i]);
    const context = document.getElementById("timeline").getContext("2d");
    const anew = [];
    for (let i = 0; i < redraws; ++i) {
      const start = performance.now();
      window.stickscopeTimeline.redraw();
      context.getImageData(0, 0, 1, 1);
      anew.push(performance.now() - start);
    }
    const drawn = window.stickscopeTimeline.drawn().lanes;
    return { frame: share(frames, 0.5), most: share(frames, 0.95), slowest: Math.max(...frames),
             anew: share(anew, 0.5),
             boxes: drawn.reduce((n, lane) => n + lane.intervals.length, 0),
             rate: (puts.length - 1) / ((puts[puts.length - 1] - puts[0]) / 1000),
             shortest: Math.min(...gaps) };
  }, REDRAWS);
  if (seen.boxes < 1000) throw new Error(`only ${seen.boxes} intervals drawn: the replay did not run`);
  const us = (ms) => Math.round(ms * 1000);
  console.log(`timeline_frame ${us(seen.frame)} ${us(seen.most)} ${us(seen.slowest)}`);
  console.log(`timeline_anew ${us(seen.anew)} ${seen.boxes}`);
  console.log(`timeline_pace ${seen.rate.toFixed(1)} ${seen.shortest.toFixed(1)}`);
});
