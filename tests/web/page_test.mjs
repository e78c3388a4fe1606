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

import { BROWSER_NAMES, launch, puppeteerIn, serve } from "../../headless/browsers.mjs";
import { setViewport } from "./browser_support.mjs";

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

// The desktop program's RGB565 frame for each mask, little-endian, with the
// pictures in dir's data/.
export function expectedFrames(masks, dir = SOURCE_DIR) {
  const out = execFileSync(CHART_FRAMES, [dir, ...masks.map(String)],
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

// Records when each frame reaches the canvas, for the pace and the end, and
// in which of the browser's animation frames (display refreshes) since the
// page started, with the timers the page had set and the refreshes it had
// asked for by then. The refreshes are counted from before the program
// starts, so that the count is always up to date when the program draws.
function recordFrames() {
  window.stickscopeFrameTimes = [];
  window.stickscopeFrameRefreshes = [];
  window.stickscopeFrameTimers = [];
  window.stickscopeFrameAsked = [];
  window.stickscopeRefreshes = 0;
  window.stickscopeTimers = 0;
  window.stickscopeAsked = 0;
  const setTimer = window.setTimeout;
  window.setTimeout = function(...args) {
    ++window.stickscopeTimers;
    return setTimer.apply(this, args);
  };
  const askForRefresh = window.requestAnimationFrame;
  const count = () => {
    ++window.stickscopeRefreshes;
    askForRefresh(count);
  };
  askForRefresh(count);
  window.requestAnimationFrame = function(...args) {
    ++window.stickscopeAsked;
    return askForRefresh.apply(this, args);
  };
  // While a test watches for frames in turn (watchFrames), the screen is
  // compared after each drawing with the next frame it waits for (RGB565,
  // little-endian), so that none shown is missed however slowly it looks.
  window.stickscopeWatch = null;
  const isFrame = (rgba, frame) => {
    for (let i = 0, o = 0; i < rgba.length; i += 4, o += 2) {
      const value = ((rgba[i] >> 3) << 11) | ((rgba[i + 1] >> 2) << 5) | (rgba[i + 2] >> 3);
      if (frame[o] !== (value & 0xff) || frame[o + 1] !== value >> 8) return false;
    }
    return true;
  };
  window.stickscopeWatchScreen = () => {
    const watch = window.stickscopeWatch;
    if (!watch || watch.seen === watch.frames.length) return;
    const canvas = document.getElementById("screen");
    const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    while (watch.seen < watch.frames.length && isFrame(rgba, watch.frames[watch.seen]))
      ++watch.seen;
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    window.stickscopeFrameTimes.push(performance.now());
    window.stickscopeFrameRefreshes.push(window.stickscopeRefreshes);
    window.stickscopeFrameTimers.push(window.stickscopeTimers);
    window.stickscopeFrameAsked.push(window.stickscopeAsked);
    const result = put.apply(this, args);
    if (this.canvas.id === "screen") window.stickscopeWatchScreen();
    return result;
  };
}

// Makes the canvas throw once window.stickscopeBreakCanvas names an error,
// as a program that crashes mid-run would.
function breakableCanvas() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    if (window.stickscopeBreakCanvas) throw new Error(window.stickscopeBreakCanvas);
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

// Where the screenshot `png` (base64) of the canvas shown `scale` times its
// size does not show each canvas pixel as a scale x scale block of its
// colour: the count of such shown pixels, and the first as "x,y".
async function blurredPixels(png, scale) {
  const shot = new Image();
  shot.src = `data:image/png;base64,${png}`;
  await shot.decode();
  const reader = document.createElement("canvas");
  reader.width = shot.width;
  reader.height = shot.height;
  const context = reader.getContext("2d");
  context.drawImage(shot, 0, 0);
  const shown = context.getImageData(0, 0, shot.width, shot.height).data;
  const canvas = document.getElementById("screen");
  const drawn = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  if (shot.width !== canvas.width * scale || shot.height !== canvas.height * scale)
    return { count: shot.width * shot.height, first: `a ${shot.width}x${shot.height} shot` };
  let count = 0, first = null;
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      const from = (Math.floor(y / scale) * canvas.width + Math.floor(x / scale)) * 4;
      const at = (y * shot.width + x) * 4;
      if ([0, 1, 2].some((c) => shown[at + c] !== drawn[from + c])) {
        ++count;
        first = first || `${x},${y}`;
      }
    }
  }
  return { count, first };
}

// The page's scroll position, as X,Y.
function scrollPosition() {
  return `${window.scrollX},${window.scrollY}`;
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

// Watches the screen, from now on, for the expected frame of each mask in
// turn; expectWatchedFrames waits until it has shown them all. Where a frame
// is shown only briefly (a replayed state), looking at the canvas now and
// then may miss it on a loaded machine; the page sees every one.
export async function watchFrames(page, frames, masks) {
  const expected = masks.map((mask) => Buffer.from(frames.get(mask)).toString("base64"));
  await page.evaluate((list) => {
    const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    window.stickscopeWatch = { frames: list.map(bytes), seen: 0 };
    window.stickscopeWatchScreen();
  }, expected);
}

export async function expectWatchedFrames(page, frames, masks, what) {
  await page.waitForFunction((count) => window.stickscopeWatch.seen === count,
                             { timeout: FRAME_WAIT_MS * masks.length }, masks.length)
    .catch(async () => {
      const seen = await page.evaluate(() => window.stickscopeWatch.seen);
      const mask = masks[seen];
      const differ = differingPixels(await readCanvas(page), frames.get(mask));
      throw new Error(`${what}: after ${seen} of the frames in turn, the canvas never showed ` +
                      `the desktop's frame for mask 0x${mask.toString(16)} ` +
                      `(now ${differ} of ${WIDTH * HEIGHT} pixels differ)`);
    });
  await page.evaluate(() => { window.stickscopeWatch = null; });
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

// Replays `text` as the file `name` dropped on the page, by the page's own
// drag events.
export function dropFile(page, name, text) {
  return page.evaluate((name, text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name, { type: "text/plain" }));
    for (const type of ["dragover", "drop"])
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true,
                                                        cancelable: true }));
  }, name, text);
}

export async function frameTimes(page) {
  return page.evaluate(() => window.stickscopeFrameTimes.slice());
}

// The least share of the browser's display refreshes that the page draws
// as many frames as: one a refresh, but for a refresh now and then that came
// before the frame was due, the frame loop's 16 ms or more after each frame
// and the frame's own work making more than a refresh's 16.7 ms. The
// browser's refreshes, which the test asks for, tell how much a busy
// machine gives the page.
const REFRESHES_DRAWN_IN = 0.85;
// The most timers the page sets a frame, on average: the clock waits for a
// refresh or on a timer after each frame, and sets another only if the frame
// is not due yet, a millisecond or so.
const TIMERS_A_FRAME = 4;
// How long after the screen last changed the page's frames keep in step
// with the display's refreshes, and then wait on timers alone.
const IN_STEP_MS = 1000;
// A session whose every line changes the screen, for the pace while it
// changes: Up and nothing in turn, every 40 ms for 4 s.
const FLICKER_SESSION = ["# stickscope session",
  ...Array.from({ length: 100 }, (_, i) => `${i * 40} ${i % 2 ? "-" : "up"}`)].join("\n") + "\n";

// Waits until the page is idle: its first frame, the one that changed the
// screen, a second ago.
async function untilIdle(page) {
  await page.waitForFunction(() => window.stickscopeFrameTimes.length > 0, { timeout: 10000 });
  await sleep(IN_STEP_MS);
}

// Measures the page's frames over two seconds: no two less than 15 ms apart,
// at most 65 a second, as many as nearly every refresh the browser gave the
// page meanwhile, which is about 60 a second, fewer on a machine too busy to
// give it all of them; and the timers set meanwhile, a few a frame at most.
// While the screen changes (`changing`), never two frames in one display
// refresh, so that each is seen; while it has not for a while, no refresh
// asked for, since a page that asks for each costs the browser more than
// anything else the page does.
async function checkPace(page, what, changing) {
  await sleep(500);
  const first = (await frameTimes(page)).length;
  await sleep(2000);
  const [times, refreshes, timers, asked] = await page.evaluate((first) => [
    window.stickscopeFrameTimes.slice(first), window.stickscopeFrameRefreshes.slice(first),
    window.stickscopeFrameTimers.slice(first), window.stickscopeFrameAsked.slice(first),
  ], first);
  const span = (times[times.length - 1] - times[0]) / 1000;
  const rate = (times.length - 1) / span;
  const given = refreshes[refreshes.length - 1] - refreshes[0];
  const drawnIn = (times.length - 1) / given;
  const timersAFrame = (timers[timers.length - 1] - timers[0]) / (times.length - 1);
  const askedFor = asked[asked.length - 1] - asked[0];
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  const shortest = Math.min(...gaps);
  const shared = refreshes.filter((refresh, i) => i > 0 && refresh === refreshes[i - 1]).length;
  console.log(`${what}: ${times.length} frames in ${span.toFixed(2)} s: ${rate.toFixed(1)} a ` +
              `second, gaps ${shortest.toFixed(1)} to ${Math.max(...gaps).toFixed(1)} ms, ` +
              `in ${given} refreshes (${(given / span).toFixed(1)} a second), ` +
              `${timersAFrame.toFixed(1)} timers a frame, ${askedFor} refreshes asked for, ` +
              `${shared} times two frames in one refresh`);
  if (rate > 65) throw new Error(`${what}: ${rate.toFixed(1)} frames a second, more than 65`);
  if (drawnIn < REFRESHES_DRAWN_IN)
    throw new Error(`${what}: frames for only ${Math.round(drawnIn * 100)} % of the browser's ` +
                    `${given} refreshes (${rate.toFixed(1)} frames a second)`);
  if (shortest < 15) throw new Error(`${what}: two frames only ${shortest.toFixed(1)} ms apart`);
  if (timersAFrame > TIMERS_A_FRAME)
    throw new Error(`${what}: ${timersAFrame.toFixed(1)} timers a frame: the clock waits ` +
                    "a millisecond at a time");
  if (changing && shared)
    throw new Error(`${what}: ${shared} times two frames in one display refresh`);
  if (!changing && askedFor)
    throw new Error(`${what}: ${askedFor} display refreshes asked for while the screen ` +
                    "does not change");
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

// Four pads where navigator.getGamepads looks, each listed in its slot once
// the test connects it; stickscopeFakePads is their state.
function fakePads() {
  const pad = (index) => ({
    id: `stand-in pad ${index}`, index, connected: false, mapping: "standard", timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  });
  const pads = [0, 1, 2, 3].map(pad);
  window.stickscopeFakePads = pads;
  Object.defineProperty(navigator, "getGamepads", {
    configurable: true, value: () => pads.map((p) => (p.connected ? p : null)),
  });
}

// Connects the pads of `listed` (by slot: axes 0 and 1, pressed buttons,
// mapping) and disconnects the others.
async function setPads(page, listed) {
  await page.evaluate((listed) => {
    window.stickscopeFakePads.forEach((pad, slot) => {
      const { axes = [0, 0], pressed = [], mapping = "standard" } = listed[slot] || {};
      pad.connected = slot in listed;
      pad.mapping = mapping;
      pad.axes = [...axes, 0, 0];
      pad.buttons.forEach((button, i) => {
        button.pressed = button.touched = pressed.includes(i);
        button.value = button.pressed ? 1 : 0;
      });
      pad.timestamp = performance.now();
    });
  }, listed);
}

// The stick pushed all the way out, this many degrees clockwise from N.
const towards = (degrees) => [Math.sin(degrees * Math.PI / 180), -Math.cos(degrees * Math.PI / 180)];

// Pad states, with the keys held too, and the buttons they hold; each holds
// other buttons than the state before it, so that its frame is a new one.
// A pad is its axes 0 and 1, its pressed buttons (in the standard mapping,
// 12 to 15 the d-pad's up, down, left, right) and its mapping; a state lists
// one standard pad in the first slot unless it lists pads by slot.
const PAD_STATES = [
  { what: "centred", mask: 0 },
  { what: "stick N", axes: towards(0), mask: UP },
  { what: "stick NNW", axes: towards(-22.5), mask: UP | UP_LEFT },
  { what: "stick NW", axes: towards(-45), mask: UP_LEFT },
  { what: "stick ESE", axes: towards(112.5), mask: RIGHT | DOWN_RIGHT },
  { what: "stick 10 degrees off S", axes: towards(170), mask: DOWN },
  { what: "stick a third of the way out", axes: [0.33, 0], mask: 0 },
  { what: "d-pad up", pressed: [12], mask: UP },
  { what: "d-pad down", pressed: [13], mask: DOWN },
  { what: "d-pad left", pressed: [14], mask: LEFT },
  { what: "d-pad right", pressed: [15], mask: RIGHT },
  { what: "d-pad down and left", pressed: [13, 14], mask: DOWN | LEFT },
  { what: "d-pad right, stick W", axes: [-1, 0], pressed: [15], mask: RIGHT | LEFT },
  { what: "stick S, key E", axes: [0, 1], keys: ["KeyE"], mask: DOWN | UP_RIGHT },
  { what: "face buttons, shoulders, start", pressed: [0, 1, 2, 3, 4, 5, 8, 9, 16], mask: 0 },
  { what: "a pad without the standard mapping: stick NW, buttons 12 to 15",
    pads: { 0: { axes: towards(-45), pressed: [12, 13, 14, 15], mapping: "" } }, mask: UP_LEFT },
  { what: "the first pad listed in slot 1, stick N; one in slot 3, stick S, d-pad right",
    pads: { 1: { axes: towards(0) }, 3: { axes: [0, 1], pressed: [15] } }, mask: UP },
];

// What a failed page shows: its plain words, and which of the screen, the
// stick, START, the timeline, the session's buttons and Try again are
// visible.
function failureShown() {
  const ids = ["screen", "stick", "start", "timeline", "record", "save", "replay", "try-again"];
  return { plain: document.getElementById("failure-text").innerText,
           visible: ids.filter((id) => document.getElementById(id).getClientRects().length) };
}

// The rules, as the screen titles their panels, and the timeline's colours
// as a person sees them: lit, a rule dark while a direction is held, a
// transient.
const RULE_NAMES = ["16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW",
                    "4-WAY CCW"];
const LEGEND_COLOURS = ["rgb(255, 190, 40)", "rgb(214, 64, 52)", "rgb(70, 230, 255)"];

// The files of the page that the program needs.
const PROGRAM_FILES = ["index.html", "stickscope.js", "stickscope.wasm"];

// Whether the page shows a file dragged over it, then once it has left.
function dragOver() {
  const data = new DataTransfer();
  data.items.add(new File(["0 up\n"], "up.txt", { type: "text/plain" }));
  const shown = () => getComputedStyle(document.querySelector("main")).outlineStyle !== "none";
  document.body.dispatchEvent(new DragEvent("dragenter", { dataTransfer: data, bubbles: true }));
  const over = shown();
  document.body.dispatchEvent(new DragEvent("dragleave", { dataTransfer: data, bubbles: true }));
  return [over, shown()];
}

// The arrows' compass points on the on-page stick.
const ARROW_POINTS = { ArrowUp: "N", ArrowDown: "S", ArrowLeft: "W", ArrowRight: "E" };

// The arrows and the buttons they hold.
const ARROWS = [["ArrowUp", UP], ["ArrowDown", DOWN], ["ArrowLeft", LEFT], ["ArrowRight", RIGHT]];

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
    if (browserName === "chromium") {
      const cdp = await page.createCDPSession();
      const frenchA = { code: "KeyQ", key: "a", text: "a", windowsVirtualKeyCode: 65 };
      await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...frenchA });
      await expectFrame(page, frames, UP_LEFT, "a French keyboard's A, in Q's place");
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...frenchA });
      await expectFrame(page, frames, 0, "the French A released");
    } else {
      console.log(`${browserName}: not tried: a French keyboard's A in Q's place needs ` +
                  "the DevTools protocol, which this browser is not driven through");
    }
    // A button stays held until the last of its keys comes up.
    await hold(page, ["KeyW", "ArrowUp", "Numpad8"]);
    await page.keyboard.up("KeyW");
    await page.keyboard.up("Numpad8");
    await expectFrame(page, frames, UP, "Up still held by the arrow");
    await page.keyboard.up("ArrowUp");
    await expectFrame(page, frames, 0, "Up's last key released");
  },

  // An arrow held moves the stick, not the page: in a window shorter than
  // the page (the page is never wider than the window), scrolled part of
  // the way, the page stays where it is; the on-page stick lights the
  // arrow's contact. Space on the screen, which holds nothing, does not
  // scroll it either.
  async arrows(browser, url) {
    const frames = expectedFrames(ARROWS.map(([, mask]) => mask));
    const page = await openPage(browser, url);
    await setViewport(page, { width: 300, height: 200 });
    await page.evaluate(() => window.scrollTo(0, 100));
    const start = await page.evaluate(scrollPosition);
    if (start !== "0,100") throw new Error(`the page scrolled to 0,100 is at ${start}`);
    for (const [key, mask] of ARROWS) {
      await page.keyboard.down(key);
      await expectFrame(page, frames, mask, key);
      await sleep(300);
      const at = await page.evaluate(scrollPosition);
      const lit = await page.evaluate(() => [...document.querySelectorAll("#stick .lit")]
        .map((contact) => contact.dataset.point).join());
      await page.keyboard.up(key);
      if (at !== start) throw new Error(`${key} held scrolled the page from ${start} to ${at}`);
      if (lit !== ARROW_POINTS[key]) throw new Error(`${key} held lights the stick's ${lit}`);
    }
    await page.keyboard.press(" ");
    await sleep(300);
    const at = await page.evaluate(scrollPosition);
    if (at !== start) throw new Error(`Space on the screen scrolled the page from ${start} to ${at}`);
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
  // scale, the chart the page links to, a line for each rule, the
  // timeline's legend in the timeline's colours, and the order Tab takes.
  async layout(browser, url) {
    const page = await openPage(browser, url);
    const seen = await page.evaluate(async () => ({
      title: document.title,
      focused: document.activeElement === document.getElementById("screen"),
      chart: (await fetch(document.querySelector("a[href]").href)).status,
      rules: [...document.querySelectorAll("#rules li")].map((item) => [
        item.querySelector("b").textContent, item.textContent.length]),
      legend: [...document.querySelectorAll("#legend .swatch")].map((swatch) =>
        getComputedStyle(swatch).backgroundColor),
      transientMs: document.getElementById("transient-ms").textContent,
    }));
    if (seen.title !== "stickscope") throw new Error(`the title is ${seen.title}`);
    if (seen.rules.map(([name]) => name).join() !== RULE_NAMES.join() ||
        seen.rules.some(([, length]) => length < 40))
      throw new Error(`the rules' lines are ${JSON.stringify(seen.rules)}`);
    if (seen.legend.join() !== LEGEND_COLOURS.join() || seen.transientMs !== "50")
      throw new Error(`the legend's swatches are ${seen.legend.join(", ")}, the transients ` +
                      `under ${seen.transientMs} ms`);
    if (!seen.focused) throw new Error("the canvas does not have the keyboard's focus");
    if (seen.chart !== 200) throw new Error(`the chart's link answers ${seen.chart}`);
    // What is displayed, one screenshot pixel a CSS pixel: each of the
    // canvas's pixels a sharp square of its colour.
    for (const [windowWidth, scale] of [[1024, 2], [500, 1]]) {
      await setViewport(page, { width: windowWidth, height: 700, deviceScaleFactor: 1 });
      const wanted = `${WIDTH * scale}x${HEIGHT * scale}`;
      const deadline = Date.now() + FRAME_WAIT_MS;
      let size;
      while ((size = await page.evaluate(screenSize)) !== wanted && Date.now() < deadline)
        await sleep(30);
      if (size !== wanted) throw new Error(`in a window ${windowWidth} wide the screen is ${size}`);
      const png = await (await page.$("#screen")).screenshot({ encoding: "base64" });
      const blurred = await page.evaluate(blurredPixels, png, scale);
      if (blurred.count)
        throw new Error(`the screen shown at ${scale}x is not its pixels as sharp squares: ` +
                        `${blurred.count} shown pixels are not their canvas pixel's colour ` +
                        `(the first at ${blurred.first})`);
    }
    // From the screen Tab reaches the session's buttons first, then START;
    // checked last, as the focus going down the page scrolls it.
    const order = [];
    for (let k = 0; k < 4; ++k) {
      await page.keyboard.press("Tab");
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    if (order.join() !== "record,replay,start,")
      throw new Error(`Tab from the screen goes to ${order.join(", ")}`);
  },

  async pad(browser, url) {
    const frames = expectedFrames([...new Set(PAD_STATES.map((state) => state.mask))]);
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(fakePads);
    await page.goto(url);
    await waitForState(page, "running");
    for (const { what, axes, pressed, keys = [], mask, ...state } of PAD_STATES) {
      const { pads = { 0: { axes, pressed } } } = state;
      await setPads(page, pads);
      await hold(page, keys);
      await expectFrame(page, frames, mask, `pad ${what}`);
      await releaseAll(page, keys);
    }
  },

  async escape(browser, url) {
    const frames = expectedFrames([0, UP]);
    const page = await openPage(browser, url);
    // A file dragged over the running page shows where it goes.
    if ((await page.evaluate(dragOver)).join() !== "true,false")
      throw new Error("a file dragged over the page and away is not shown");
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
    // Nothing to record or replay with, and the page says why.
    const session = await page.evaluate(() => ({
      off: ["record", "replay"].filter((id) => document.getElementById(id).disabled),
      says: document.getElementById("session-status").innerText }));
    if (session.off.join() !== "record,replay" || !/stickscope running/.test(session.says))
      throw new Error(`after the end the session's buttons are ${JSON.stringify(session)}`);
    await dropFile(page, "up.txt", "0 up\n");
    await sleep(300);
    const afterDrop = await page.evaluate(() => document.getElementById("session-status").innerText);
    if (afterDrop !== session.says) throw new Error(`a file dropped after the end: ${afterDrop}`);
    // And the page starts it again.
    await page.keyboard.up("KeyD");
    await page.keyboard.up("Escape");
    await Promise.all([page.waitForNavigation(), page.click("#restart")]);
    await waitForState(page, "running");
    await expectFrame(page, frames, 0, "started again");
  },

  // The page without its .wasm or .js, or with something else in the
  // .wasm's place; and a page whose marker picture is no PNG. Only the
  // files the program needs are copied: the page's folder may hold others,
  // as a folder that ctest run there leaves (Testing/), which the broken
  // pages are made from here. Each shows what failed in plain words and
  // Try again, with nothing of the screen, the stick or the timeline left;
  // with the missing or damaged file put back, Try again runs the page.
  async failures(browser, url, pageDir) {
    const source = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-source-"));
    fs.cpSync(pageDir, source, { recursive: true });
    fs.mkdirSync(path.join(source, "Testing"));
    const without = (left) => (dir) => {
      for (const name of PROGRAM_FILES)
        if (name !== left) fs.copyFileSync(path.join(source, name), path.join(dir, name));
    };
    const withoutWasm = without("stickscope.wasm");
    const brokenPages = [
      { what: "the .wasm missing", make: withoutWasm,
        message: /^stickscope: cannot load stickscope\.wasm: the server answered 404 /,
        plain: /^The program's file, stickscope\.wasm, did not come from the server\./ },
      { what: "the .wasm not WebAssembly",
        make: (dir) => {
          withoutWasm(dir);
          fs.writeFileSync(path.join(dir, "stickscope.wasm"), "<html></html>");
        },
        message: /^stickscope: cannot load stickscope\.wasm: \S/,
        plain: /^The program's file, stickscope\.wasm, came damaged\./ },
      { what: "the .js missing", make: without("stickscope.js"),
        message: /^stickscope: cannot load stickscope\.js$/,
        plain: /^The page's script, stickscope\.js, did not load\./ },
      { what: "a marker that is no PNG",
        make: (dir) => fs.cpSync(BAD_MARKER_PAGE_DIR, dir, { recursive: true }),
        message: /^stickscope: cannot load data\/sel\.png: not a PNG file$/,
        plain: /^stickscope could not start\./, anotherBuild: true },
    ];
    try {
      for (const broken of brokenPages) {
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-page-"));
        broken.make(dir);
        const { server, address } = serve(dir);
        try {
          const page = await browser.newPage();
          await page.goto(await address);
          await waitForState(page, "failed");
          const [, text] = await state(page);
          if (!broken.message.test(text))
            throw new Error(`with ${broken.what}, the page says: ${text}`);
          const shown = await page.evaluate(failureShown);
          if (!broken.plain.test(shown.plain) || shown.visible.join() !== "try-again")
            throw new Error(`with ${broken.what}, the page shows ${JSON.stringify(shown)}`);
          console.log(`with ${broken.what}: ${shown.plain} (${text})`);
          // A missing or damaged file put back; another build, which the
          // marker's is, would come from the service worker's cache until
          // the next visit.
          if (broken.anotherBuild) continue;
          fs.cpSync(source, dir, { recursive: true });
          await Promise.all([page.waitForNavigation(), page.click("#try-again")]);
          await waitForState(page, "running");
        } finally {
          server.kill();
          fs.rmSync(dir, { recursive: true });
        }
      }
    } finally {
      fs.rmSync(source, { recursive: true });
    }
  },

  // Idle, once the screen has not changed for a while, then while a
  // replay changes it every few frames.
  async pace(browser, url) {
    const page = await openPage(browser, url);
    await untilIdle(page);
    await checkPace(page, "idle", false);
    await dropFile(page, "flicker.txt", FLICKER_SESSION);
    await checkPace(page, "changing", true);
  },

  // Behind another tab the page draws no frame, whether the browser runs
  // its timers then or gives it animation frames (Firefox one a second);
  // back in front it draws as before. It is hidden idle, its frames paced
  // by timers alone.
  async hidden(browser, url) {
    const page = await openPage(browser, url);
    await untilIdle(page);
    await page.evaluate(() => document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden")
        window.stickscopeWhenHidden = [window.stickscopeFrameTimes.length,
                                       window.stickscopeRefreshes];
    }));
    const other = await browser.newPage();
    await other.bringToFront();
    // Polled on a timer: a hidden page may have no animation frames.
    await page.waitForFunction(() => window.stickscopeWhenHidden, { polling: 50, timeout: 5000 })
      .catch(() => { throw new Error("the page is not hidden behind another tab"); });
    await sleep(1500);
    const [drawn, refreshes] = await page.evaluate(() => {
      const [frames, refreshes] = window.stickscopeWhenHidden;
      return [window.stickscopeFrameTimes.length - frames, window.stickscopeRefreshes - refreshes];
    });
    console.log(`behind another tab: ${drawn} frames in 1.5 s, in ${refreshes} animation frames`);
    if (drawn) throw new Error(`${drawn} frames drawn in 1.5 s behind another tab`);
    await page.bringToFront();
    await checkPace(page, "back in front", false);
  },

  // A program that stops with an error while it runs (here the canvas
  // throws, as the page's test scripts make it) shows the error, not
  // "Running" over its last frame.
  async crash(browser, url) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(breakableCanvas);
    await page.goto(url);
    await waitForState(page, "running");
    await page.evaluate(() => { window.stickscopeBreakCanvas = "the canvas is broken"; });
    await waitForState(page, "failed");
    const [, text] = await state(page);
    if (text !== "stickscope: stopped: the canvas is broken")
      throw new Error(`the crashed page says ${text}`);
  },
};

// What each rule lights with Up and Up-Left held, as the page says it to
// assistive technology (a table of the rules' answers, written here).
const SPOKEN_UP_UP_LEFT = "16-WAY: NNW; CARDINAL FIRST: N; DIAGONAL FIRST: NW; " +
                          "EXCLUSIVE: nothing; 4-WAY CW: N; 4-WAY CCW: W";
// The most times a second the page's live region may change.
const SPOKEN_A_SECOND = 3;

// Counts each change of the live region's words, from now on.
function countSpoken() {
  const region = document.getElementById("lit");
  window.stickscopeSpoken = [];
  new MutationObserver(() => window.stickscopeSpoken.push(region.textContent))
    .observe(region, { childList: true, characterData: true, subtree: true });
}

// What a visitor sees, whose boxes must not move.
const STEADY_IDS = ["screen", "status", "touch", "stick", "start", "timeline", "legend", "record",
                    "save", "replay", "session-status", "keys", "about"];

// Records the boxes of the elements `ids` (in CSS pixels of the page) at
// every animation frame that shows them, before it is drawn, until the page
// runs;
// the frames drawn when it says it runs; and in Chromium the layout shifts
// the browser measures. window.stickscopeBoxes() gives the boxes now.
function watchLoading(ids) {
  window.stickscopeLoadingBoxes = [];
  window.stickscopeShifts = [];
  if (window.PerformanceObserver &&
      PerformanceObserver.supportedEntryTypes.includes("layout-shift"))
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.stickscopeShifts.push(entry.value);
    }).observe({ type: "layout-shift", buffered: true });
  const boxes = window.stickscopeBoxes = () => ids.map((id) => {
    const rect = document.getElementById(id).getBoundingClientRect();
    return `${id} ${rect.left + window.scrollX},${rect.top + window.scrollY} ${rect.width}x${rect.height}`;
  });
  const look = () => {
    if (document.body && document.body.dataset.state === "running") return;
    if (ids.every((id) => document.getElementById(id)) &&
        getComputedStyle(document.body).visibility === "visible")
      window.stickscopeLoadingBoxes.push(boxes());
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  new MutationObserver(() => {
    if (document.body && document.body.dataset.state === "running" &&
        window.stickscopeFramesWhenRunning === undefined)
      window.stickscopeFramesWhenRunning = window.stickscopeFrameTimes.length;
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ["data-state"] });
}

Object.assign(CASES, {
  // With Up and Up-Left held the live region says what each rule lights,
  // politely, in the program's words; while a replay changes what is held
  // every 40 ms, it says it at most a few times a second.
  async spoken(browser, url) {
    const page = await openPage(browser, url);
    await page.evaluate(countSpoken);
    await hold(page, ["KeyW", "KeyQ"]);
    await page.waitForFunction((words) => document.getElementById("lit").textContent === words,
                               { timeout: 5000 }, SPOKEN_UP_UP_LEFT).catch(async () => {
      throw new Error(`with Up and Up-Left held the live region says ` +
                      `${JSON.stringify(await page.evaluate(() => document.getElementById("lit").textContent))}`);
    });
    const polite = await page.evaluate(() => document.getElementById("lit").getAttribute("aria-live"));
    if (polite !== "polite") throw new Error(`the live region is aria-live=${polite}`);
    await releaseAll(page, ["KeyW", "KeyQ"]);
    await sleep(1000);
    await page.evaluate(() => { window.stickscopeSpoken = []; });
    await dropFile(page, "flicker.txt", FLICKER_SESSION);
    const SECONDS = 3;
    await sleep(SECONDS * 1000);
    const spoken = await page.evaluate(() => window.stickscopeSpoken.slice());
    console.log(`a replay changing every 40 ms: the live region changed ${spoken.length} times ` +
                `in ${SECONDS} s`);
    if (spoken.length > SPOKEN_A_SECOND * SECONDS)
      throw new Error(`the live region changed ${spoken.length} times in ${SECONDS} s`);
    if (!spoken.length) throw new Error("the live region said nothing of a replay");
  },

  // Every box has its place and size from the first drawing of the page,
  // while it loads, to the running page; the page says it runs once the
  // screen has its first frame.
  async steady(browser, url) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(recordFrames);
    await page.evaluateOnNewDocument(watchLoading, STEADY_IDS);
    await page.goto(url);
    await waitForState(page, "running");
    await sleep(500);
    const seen = await page.evaluate(() => ({
      loading: window.stickscopeLoadingBoxes, running: window.stickscopeBoxes(),
      shifts: window.stickscopeShifts, framesWhenRunning: window.stickscopeFramesWhenRunning,
    }));
    if (!seen.loading.length) throw new Error("no animation frame before the page ran");
    for (const boxes of seen.loading) {
      const moved = boxes.filter((box, i) => box !== seen.running[i]);
      if (moved.length)
        throw new Error(`while loading, ${moved.join("; ")}; running, ` +
                        seen.running.filter((box, i) => box !== boxes[i]).join("; "));
    }
    if (seen.shifts.some((value) => value > 0))
      throw new Error(`the browser measured layout shifts ${seen.shifts.join(", ")}`);
    if (!seen.framesWhenRunning)
      throw new Error("the page said it runs before the screen had a frame");
    console.log(`${seen.loading.length} animation frames while loading, boxes as running`);
  },
});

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
