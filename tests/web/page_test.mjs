// The browser build's page in a real Chromium or Firefox, headless, driven by
// puppeteer-core (through the DevTools protocol or WebDriver BiDi): its
// canvas, read back and narrowed to RGB565, must be the desktop program's
// frame for the same contacts, which chart_frames draws with the program's
// own code on SDL's dummy driver.
//
//     node page_test.mjs BROWSER CASE
//
// BROWSER is chromium or firefox, CASE one of the keys of CASES below;
// touch_test.mjs runs cases of its own with what this file exports. The
// environment names the page's folder (STICKSCOPE_WEB_PAGE), the same page
// with a marker that is no PNG (STICKSCOPE_BAD_MARKER_PAGE), chart_frames
// (STICKSCOPE_CHART_FRAMES), the source folder (STICKSCOPE_SOURCE_DIR, for
// data/) and where npm installed puppeteer-core (STICKSCOPE_NODE_DIR).

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { BROWSER_NAMES, launch, puppeteerIn, serve } from "../../tools/chromium.mjs";

const env = (name) => {
  if (!process.env[name]) throw new Error(`${name} is not set`);
  return process.env[name];
};
const PAGE_DIR = env("STICKSCOPE_WEB_PAGE");
const BAD_MARKER_PAGE_DIR = env("STICKSCOPE_BAD_MARKER_PAGE");
const CHART_FRAMES = env("STICKSCOPE_CHART_FRAMES");
const SOURCE_DIR = env("STICKSCOPE_SOURCE_DIR");
const puppeteer = puppeteerIn(env("STICKSCOPE_NODE_DIR"));

export const WIDTH = 320;
export const HEIGHT = 240;
const FRAME_BYTES = WIDTH * HEIGHT * 2;
const LIT_TABLE_BYTES = 16 * 6;
// How long a frame may take to show what the contacts became.
const FRAME_WAIT_MS = 3000;

// StickButton bits, as chart_frames takes them.
export const UP = 1 << 0, UP_LEFT = 1 << 1, LEFT = 1 << 2, DOWN_LEFT = 1 << 3;
export const DOWN = 1 << 4, DOWN_RIGHT = 1 << 5, RIGHT = 1 << 6, UP_RIGHT = 1 << 7;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The desktop program's RGB565 frame for each mask, little-endian.
export function expectedFrames(masks) {
  const out = execFileSync(CHART_FRAMES, [SOURCE_DIR, ...masks.map(String)],
                           { maxBuffer: 64 << 20 });
  const frames = new Map();
  masks.forEach((mask, i) => {
    const start = i * (LIT_TABLE_BYTES + FRAME_BYTES) + LIT_TABLE_BYTES;
    frames.set(mask, out.subarray(start, start + FRAME_BYTES));
  });
  return frames;
}

// Whether a connection to 127.0.0.1 gets through.
function loopbackWorks() {
  return new Promise((resolve) => {
    const listener = net.createServer().listen(0, "127.0.0.1", () => {
      const socket = net.connect(listener.address().port, "127.0.0.1");
      const done = (works) => { socket.destroy(); listener.close(); resolve(works); };
      socket.on("connect", () => done(true));
      socket.on("error", () => done(false));
    });
  });
}

// In a network namespace of its own (unshare -n, to run offline) the
// loopback interface starts down; as root, the test brings it up there.
async function ensureLoopback() {
  if (await loopbackWorks()) return;
  if (process.getuid() !== 0) throw new Error("127.0.0.1 cannot be reached");
  console.log("127.0.0.1 cannot be reached: bringing the loopback interface up");
  execFileSync("ip", ["link", "set", "lo", "up"]);
}

// Records when each frame reaches the canvas, for the pace and the end.
function recordFrames() {
  window.stickscopeFrameTimes = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    window.stickscopeFrameTimes.push(performance.now());
    return put.apply(this, args);
  };
}

// The canvas narrowed to RGB565, little-endian, as base64.
function canvasRgb565() {
  const canvas = document.getElementById("screen");
  const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const bytes = new Uint8Array(rgba.length / 2);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 2) {
    const value = ((rgba[i] >> 3) << 11) | ((rgba[i + 1] >> 2) << 5) | (rgba[i + 2] >> 3);
    bytes[o] = value & 0xff;
    bytes[o + 1] = value >> 8;
  }
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The canvas's size on the page, in CSS pixels, as WIDTHxHEIGHT.
function screenSize() {
  const rect = document.getElementById("screen").getBoundingClientRect();
  return `${rect.width}x${rect.height}`;
}

async function readCanvas(page) {
  return Buffer.from(await page.evaluate(canvasRgb565), "base64");
}

function differingPixels(actual, expected) {
  if (actual.length !== expected.length) return WIDTH * HEIGHT;
  let count = 0;
  for (let i = 0; i < actual.length; i += 2)
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1]) ++count;
  return count;
}

// Waits until the canvas is the expected frame for mask.
export async function expectFrame(page, frames, mask, what) {
  const expected = frames.get(mask);
  const deadline = Date.now() + FRAME_WAIT_MS;
  let actual;
  do {
    actual = await readCanvas(page);
    if (actual.equals(expected)) return;
    await sleep(30);
  } while (Date.now() < deadline);
  throw new Error(`${what}: the canvas is not the desktop's frame for mask 0x${mask.toString(16)}` +
                  ` (${differingPixels(actual, expected)} of ${WIDTH * HEIGHT} pixels differ)`);
}

export async function state(page) {
  return page.evaluate(() => [document.body.dataset.state,
                              document.getElementById("status").textContent]);
}

export async function waitForState(page, wanted) {
  await page.waitForFunction((s) => document.body.dataset.state === s, { timeout: 10000 },
                             wanted).catch(async () => {
    throw new Error(`the page is not ${wanted} but ${JSON.stringify(await state(page))}`);
  });
}

// A fresh page on the served folder, recording its frames, running.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  await page.evaluateOnNewDocument(recordFrames);
  await page.goto(url);
  await waitForState(page, "running");
  return page;
}

export async function frameTimes(page) {
  return page.evaluate(() => window.stickscopeFrameTimes.slice());
}

// Presses codes in order and holds them.
export async function hold(page, codes) {
  for (const code of codes) await page.keyboard.down(code);
}

export async function releaseAll(page, codes) {
  for (const code of codes) await page.keyboard.up(code);
}

// Keys by KeyboardEvent.code, held in this order, and the buttons they hold.
const KEY_COMBINATIONS = [
  { keys: [], mask: 0 },
  { keys: ["KeyW"], mask: UP },
  { keys: ["KeyW", "KeyQ"], mask: UP | UP_LEFT },
  { keys: ["KeyA", "KeyZ", "KeyX"], mask: LEFT | DOWN_LEFT | DOWN },
  { keys: ["KeyD", "KeyE"], mask: RIGHT | UP_RIGHT },
  { keys: ["KeyC", "KeyA"], mask: DOWN_RIGHT | LEFT },
  { keys: ["Numpad6", "Numpad3"], mask: RIGHT | DOWN_RIGHT },
  { keys: ["Numpad7", "Numpad9", "Numpad1"], mask: UP_LEFT | UP_RIGHT | DOWN_LEFT },
  { keys: ["Numpad8", "Numpad4", "Numpad2"], mask: UP | LEFT | DOWN },
  { keys: ["ArrowLeft", "ArrowDown"], mask: LEFT | DOWN },
  { keys: ["ArrowUp", "ArrowRight"], mask: UP | RIGHT },
  { keys: ["KeyW", "KeyQ", "KeyA", "KeyZ", "KeyX", "KeyC", "KeyD", "KeyE"], mask: 0xff },
];

// A pad in the browser's standard mapping where navigator.getGamepads looks,
// listed once the test connects it; stickscopeFakePad is its state.
function fakeStandardPad() {
  const pad = { id: "stand-in standard pad", index: 0, connected: false, mapping: "standard",
                timestamp: 0, axes: [0, 0, 0, 0],
                buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  window.stickscopeFakePad = pad;
  Object.defineProperty(navigator, "getGamepads",
                        { configurable: true, value: () => [pad.connected ? pad : null, null, null, null] });
}

async function setPad(page, axes, pressed) {
  await page.evaluate((axes, pressed) => {
    const pad = window.stickscopeFakePad;
    pad.connected = true;
    pad.axes = [...axes, 0, 0];
    pad.buttons.forEach((button, i) => {
      button.pressed = button.touched = pressed.includes(i);
      button.value = button.pressed ? 1 : 0;
    });
    pad.timestamp = performance.now();
  }, axes, pressed);
}

// The stick pushed all the way out, this many degrees clockwise from N.
const towards = (degrees) => [Math.sin(degrees * Math.PI / 180), -Math.cos(degrees * Math.PI / 180)];

// Pad states (axes 0 and 1, pressed standard buttons: 12 to 15 the d-pad's
// up, down, left, right), with the keys held too, and the buttons they hold.
const PAD_STATES = [
  { what: "centred", axes: [0, 0], pressed: [], mask: 0 },
  { what: "stick N", axes: towards(0), pressed: [], mask: UP },
  { what: "stick NNW", axes: towards(-22.5), pressed: [], mask: UP | UP_LEFT },
  { what: "stick NW", axes: towards(-45), pressed: [], mask: UP_LEFT },
  { what: "stick ESE", axes: towards(112.5), pressed: [], mask: RIGHT | DOWN_RIGHT },
  { what: "stick 10 degrees off S", axes: towards(170), pressed: [], mask: DOWN },
  { what: "stick a third of the way out", axes: [0.33, 0], pressed: [], mask: 0 },
  { what: "d-pad up", axes: [0, 0], pressed: [12], mask: UP },
  { what: "d-pad down and left", axes: [0, 0], pressed: [13, 14], mask: DOWN | LEFT },
  { what: "d-pad right, stick W", axes: [-1, 0], pressed: [15], mask: RIGHT | LEFT },
  { what: "stick S, key E", axes: [0, 1], pressed: [], keys: ["KeyE"], mask: DOWN | UP_RIGHT },
  { what: "face buttons, shoulders, start", axes: [0, 0], pressed: [0, 1, 2, 3, 4, 5, 8, 9, 16],
    mask: 0 },
];

// Ways for the page to lose the keyboard while keys are held.
export const LOSSES = {
  "another tab in front": async (browser, page) => {
    const other = await browser.newPage();
    await other.bringToFront();
    await sleep(300);
    await page.bringToFront();
  },
  "the window loses the focus": (browser, page) =>
    page.evaluate(() => window.dispatchEvent(new FocusEvent("blur"))),
  "the page is hidden": (browser, page) => page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    delete document.visibilityState;
  }),
};

const CASES = {
  async keys(browser, url) {
    const frames = expectedFrames([...new Set(KEY_COMBINATIONS.map((c) => c.mask)), UP, UP_LEFT]);
    const page = await openPage(browser, url);
    for (const { keys, mask } of KEY_COMBINATIONS) {
      await hold(page, keys);
      await expectFrame(page, frames, mask, `keys ${keys.join(" ") || "none"}`);
      await releaseAll(page, keys);
      await expectFrame(page, frames, 0, `keys ${keys.join(" ")} released`);
    }
    // Keys count by their place: on a French keyboard the key where Q sits
    // on an American one says "a", and is still Up-Left. Only the DevTools
    // protocol sends a key's place apart from what it types; WebDriver BiDi
    // sends what it types, and the browser gives that its American place.
    if (browserName !== "chromium") {
      console.log(`${browserName}: not tried: a French keyboard's A in Q's place needs ` +
                  "the DevTools protocol, which this browser is not driven through");
      return;
    }
    const cdp = await page.createCDPSession();
    const frenchA = { code: "KeyQ", key: "a", text: "a", windowsVirtualKeyCode: 65 };
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...frenchA });
    await expectFrame(page, frames, UP_LEFT, "a French keyboard's A, in Q's place");
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...frenchA });
    await expectFrame(page, frames, 0, "the French A released");
    // A button stays held until the last of its keys comes up.
    await hold(page, ["KeyW", "ArrowUp", "Numpad8"]);
    await page.keyboard.up("KeyW");
    await page.keyboard.up("Numpad8");
    await expectFrame(page, frames, UP, "Up still held by the arrow");
    await page.keyboard.up("ArrowUp");
    await expectFrame(page, frames, 0, "Up's last key released");
  },

  async release(browser, url) {
    const frames = expectedFrames([0, UP | UP_LEFT]);
    for (const [loss, lose] of Object.entries(LOSSES)) {
      const page = await openPage(browser, url);
      await hold(page, ["KeyW", "KeyQ"]);
      await expectFrame(page, frames, UP | UP_LEFT, `before ${loss}`);
      await lose(browser, page);
      await expectFrame(page, frames, 0, `keys still down after ${loss}`);
      await page.close();
    }
  },

  // The title, the keyboard's focus without a click, the screen at a whole
  // scale, and the chart the page links to.
  async layout(browser, url) {
    const page = await openPage(browser, url);
    const seen = await page.evaluate(async () => ({
      title: document.title,
      focused: document.activeElement === document.getElementById("screen"),
      chart: (await fetch(document.querySelector("a[href]").href)).status,
    }));
    if (seen.title !== "stickscope") throw new Error(`the title is ${seen.title}`);
    if (!seen.focused) throw new Error("the canvas does not have the keyboard's focus");
    if (seen.chart !== 200) throw new Error(`the chart's link answers ${seen.chart}`);
    for (const [windowWidth, scale] of [[1024, 2], [500, 1]]) {
      await page.setViewport({ width: windowWidth, height: 700 });
      const wanted = `${WIDTH * scale}x${HEIGHT * scale}`;
      const deadline = Date.now() + FRAME_WAIT_MS;
      let size;
      while ((size = await page.evaluate(screenSize)) !== wanted && Date.now() < deadline)
        await sleep(30);
      if (size !== wanted) throw new Error(`in a window ${windowWidth} wide the screen is ${size}`);
    }
  },

  async pad(browser, url) {
    const frames = expectedFrames([...new Set(PAD_STATES.map((state) => state.mask))]);
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(fakeStandardPad);
    await page.goto(url);
    await waitForState(page, "running");
    for (const { what, axes, pressed, keys = [], mask } of PAD_STATES) {
      await setPad(page, axes, pressed);
      await hold(page, keys);
      await expectFrame(page, frames, mask, `pad ${what}`);
      await releaseAll(page, keys);
    }
  },

  async escape(browser, url) {
    const frames = expectedFrames([0, UP]);
    const page = await openPage(browser, url);
    await hold(page, ["KeyW"]);
    await expectFrame(page, frames, UP, "Up before Escape");
    await page.keyboard.down("Escape");
    await waitForState(page, "ended");
    const [, text] = await state(page);
    if (text !== "stickscope has ended.") throw new Error(`the ended page says ${text}`);
    // Nothing is drawn after the frame that saw Escape, whatever is pressed.
    const shown = (await frameTimes(page)).length;
    await page.keyboard.up("KeyW");
    await page.keyboard.down("KeyD");
    await sleep(300);
    const after = (await frameTimes(page)).length;
    if (after !== shown) throw new Error(`${after - shown} frames drawn after the end`);
    await expectFrame(page, frames, UP, "the last frame");
    // And the page starts it again.
    await page.keyboard.up("KeyD");
    await page.keyboard.up("Escape");
    await Promise.all([page.waitForNavigation(), page.click("#restart")]);
    await waitForState(page, "running");
    await expectFrame(page, frames, 0, "started again");
  },

  // The page's folder without its .wasm or .js, or with something else in
  // the .wasm's place; and a page whose marker picture is no PNG.
  async failures(browser, url, pageDir) {
    const without = (left) => (dir) => {
      for (const name of fs.readdirSync(pageDir))
        if (name !== left) fs.copyFileSync(path.join(pageDir, name), path.join(dir, name));
    };
    const withoutWasm = without("stickscope.wasm");
    const brokenPages = [
      { what: "the .wasm missing", make: withoutWasm,
        message: /^stickscope: cannot load stickscope\.wasm: the server answered 404 / },
      { what: "the .wasm not WebAssembly",
        make: (dir) => {
          withoutWasm(dir);
          fs.writeFileSync(path.join(dir, "stickscope.wasm"), "<html></html>");
        },
        message: /^stickscope: cannot load stickscope\.wasm: \S/ },
      { what: "the .js missing", make: without("stickscope.js"),
        message: /^stickscope: cannot load stickscope\.js$/ },
      { what: "a marker that is no PNG",
        make: (dir) => fs.cpSync(BAD_MARKER_PAGE_DIR, dir, { recursive: true }),
        message: /^stickscope: cannot load data\/sel\.png: not a PNG file$/ },
    ];
    for (const broken of brokenPages) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-page-"));
      broken.make(dir);
      const { server, address } = serve(dir);
      try {
        const page = await browser.newPage();
        await page.goto(await address);
        await waitForState(page, "failed");
        const [, text] = await state(page);
        if (!broken.message.test(text)) throw new Error(`with ${broken.what}, the page says: ${text}`);
        console.log(`with ${broken.what}: ${text}`);
      } finally {
        server.kill();
        fs.rmSync(dir, { recursive: true });
      }
    }
  },

  async pace(browser, url) {
    const page = await openPage(browser, url);
    await sleep(500);
    const first = (await frameTimes(page)).length;
    await sleep(2000);
    const times = (await frameTimes(page)).slice(first);
    const span = (times[times.length - 1] - times[0]) / 1000;
    const rate = (times.length - 1) / span;
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    const shortest = Math.min(...gaps);
    console.log(`${times.length} frames in ${span.toFixed(2)} s: ${rate.toFixed(1)} a second, ` +
                `gaps ${shortest.toFixed(1)} to ${Math.max(...gaps).toFixed(1)} ms`);
    if (rate < 50 || rate > 65) throw new Error(`${rate.toFixed(1)} frames a second, not about 60`);
    if (shortest < 15) throw new Error(`two frames only ${shortest.toFixed(1)} ms apart`);
  },
};

export const [browserName, caseName] = process.argv.slice(2);

// Runs the case of `cases` named on the command line, in the browser named
// there, on the served page; `script` names the test in what it reports.
export async function runCase(script, cases) {
  try {
    if (!BROWSER_NAMES.includes(browserName) || !cases[caseName])
      throw new Error(`usage: ${script}.mjs ${BROWSER_NAMES.join("|")} ${Object.keys(cases).join("|")}`);
    await ensureLoopback();
    const { server, address } = serve(PAGE_DIR);
    let running;
    try {
      running = await launch(puppeteer, [], { browser: browserName, protocolTimeout: 30000 });
      await cases[caseName](running.browser, await address, PAGE_DIR);
    } finally {
      if (running) await running.close();
      server.kill();
    }
    console.log(`${browserName} ${caseName}: passed`);
  } catch (error) {
    console.error(`${script}: ${error.message}`);
    process.exit(1);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) runCase("page_test", CASES);
