// What the page costs while nothing is held, in headless Chromium: the
// browser's share of one core (all its processes' CPU time over a few
// seconds), first on about:blank, then on the running page in the same
// browser, in a window of 800x600, where the screen is shown at 1x as on a
// phone, and of 1280x800, at 2x; then, from a trace, the tasks the page's
// main thread ran for each frame it drew. Prints "idle_blank SHARE",
// "idle_page WINDOW SCALE SHARE" for each window and "idle_tasks
// TASKS_A_FRAME FRAMES_A_SECOND".
//
//     node bench/time_page_idle.mjs NODE_DIR PAGE_DIR
//
// NODE_DIR is where npm installed tests/web/package-lock.json; PAGE_DIR is
// the page's folder (build-web).

import fs from "node:fs";

import { puppeteerIn, runOnServedPage } from "../headless/browsers.mjs";

const [nodeDir, pageDir] = process.argv.slice(2);
if (!pageDir) {
  console.error("usage: time_page_idle.mjs NODE_DIR PAGE_DIR");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
// How long a page has been left before it is measured: idle, not starting.
// For its first second the page's frames keep in step with the display's
// refreshes (its first frame changed the screen), and meanwhile V8 compiles
// its busiest functions again, optimised.
const SETTLE_MS = 3000;
const MEASURE_MS = 3000;
const TRACE_MS = 2500;
// What /proc counts CPU time in.
const CLOCK_TICKS_A_SECOND = 100;
const WINDOWS = [{ width: 800, height: 600 }, { width: 1280, height: 800 }];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The CPU time, in clock ticks, of process `root` and all its descendants.
function cpuTicks(root) {
  const processes = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
    } catch {
      continue; // ended meanwhile
    }
    // After the command's name in parentheses: state, parent, ..., utime and
    // stime 12th and 13th.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    processes.set(Number(name), { parent: Number(fields[1]),
                                  ticks: Number(fields[11]) + Number(fields[12]) });
  }
  const family = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, { parent }] of processes)
      if (!family.has(pid) && family.has(parent)) grew = family.add(pid);
  }
  return [...family].reduce((sum, pid) => sum + (processes.get(pid)?.ticks || 0), 0);
}

async function coreShare(pid) {
  await sleep(SETTLE_MS);
  const ticks = cpuTicks(pid);
  const start = performance.now();
  await sleep(MEASURE_MS);
  const seconds = (performance.now() - start) / 1000;
  return (cpuTicks(pid) - ticks) / CLOCK_TICKS_A_SECOND / seconds;
}

// The tasks that the page's main thread ran while it drew `frames` frames.
async function tasksAFrame(page) {
  const cdp = await page.createCDPSession();
  const events = [];
  cdp.on("Tracing.dataCollected", (data) => events.push(...data.value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { transferMode: "ReportEvents",
                                    traceConfig: { includedCategories: ["toplevel", "__metadata"] } });
  const before = await page.evaluate(() => window.stickscopePuts);
  const start = performance.now();
  await sleep(TRACE_MS);
  const frames = (await page.evaluate(() => window.stickscopePuts)) - before;
  const seconds = (performance.now() - start) / 1000;
  await cdp.send("Tracing.end");
  await complete;
  const main = new Set(events.filter((e) => e.name === "thread_name" && e.args.name === "CrRendererMain")
    .map((e) => `${e.pid}:${e.tid}`));
  const tasks = events.filter((e) => e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" &&
                                     main.has(`${e.pid}:${e.tid}`)).length;
  if (!frames || !tasks) throw new Error(`${frames} frames and ${tasks} tasks traced`);
  return { tasks: tasks / frames, rate: frames / seconds };
}

// The screen's frames, each one put on its canvas.
function countPuts() {
  window.stickscopePuts = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    if (this.canvas.id === "screen") ++window.stickscopePuts;
    return put.apply(this, args);
  };
}

await runOnServedPage("time_page_idle", puppeteer, pageDir, async (browser, address) => {
  const pid = browser.process().pid;
  const page = await browser.newPage();
  await page.goto("about:blank");
  console.log(`idle_blank ${(await coreShare(pid)).toFixed(3)}`);
  await page.evaluateOnNewDocument(countPuts);
  for (const size of WINDOWS) {
    await page.setViewport(size);
    await page.goto(address);
    await page.waitForFunction(() => document.body.dataset.state === "running");
    const scale = await page.evaluate(() => document.getElementById("screen").clientWidth / 320);
    console.log(`idle_page ${size.width}x${size.height} ${scale} ${(await coreShare(pid)).toFixed(3)}`);
  }
  const { tasks, rate } = await tasksAFrame(page);
  console.log(`idle_tasks ${tasks.toFixed(1)} ${rate.toFixed(1)}`);
});
