// The page's live timeline and its session buttons, in a real browser:
// the lanes it draws after known keys, the file Save downloads, a file
// replayed through the program (by the file chooser and by dropping it),
// and a bad file's message.
//
//     node timeline_test.mjs BROWSER CASE
//
// BROWSER is chromium or firefox, CASE one of the keys of CASES below. The
// environment is page_test.mjs's, and STICKSCOPE_SESSION_TIMELINE names the
// desktop build's session_timeline, which reads a session file as the
// desktop does. Every step uses puppeteer's standard page API, so that the
// cases run in Firefox as in Chromium.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { LEFT, UP, UP_LEFT, browserName, dropFile, expectFrame, expectWatchedFrames,
         expectedFrames, hold, openPage, releaseAll, runCase, sleep, state, waitForState,
         watchFrames } from "./page_test.mjs";
import { downloadingContext, setViewport } from "./browser_support.mjs";

const SOURCE_DIR = process.env.STICKSCOPE_SOURCE_DIR;
const SESSION_TIMELINE = process.env.STICKSCOPE_SESSION_TIMELINE;
if (!SESSION_TIMELINE) throw new Error("STICKSCOPE_SESSION_TIMELINE is not set");

// The file Save downloads.
const SAVED_NAME = "stickscope-session.txt";
// The step of the page's clock in Firefox.
const CLOCK_STEP_MS = 1;
// A state shorter than this is a transient.
const TRANSIENT_MS = 50;
// How long each step of a sequence is held: long enough to be no transient,
// and for the canvas to be read back while it shows.
const STEP_MS = 400;

// The direction contacts' lanes, named as the page's key table names them
// (no lane for the exit button, whose frame is the program's last), then the
// rules', top to bottom.
const CONTACT_LANES = ["Up", "Up-Left", "Left", "Down-Left", "Down", "Down-Right", "Right",
                       "Up-Right"];
const RULE_LANES = ["16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW",
                    "4-WAY CCW"];

// The timeline's colours, as a person sees them.
const LIT = [255, 190, 40];
const WARNING = [214, 64, 52];
const LANE = [34, 40, 60];

// Nothing, Up, then Up with Up-Left, then Up-Left alone, then nothing: what each rule
// shows in turn (an independent table: "-" lights nothing; "!" lights
// nothing while a direction is held), with the same answer twice in a row
// drawn as one box.
const ROLL_KEYS = [[], ["KeyW"], ["KeyW", "KeyQ"], ["KeyQ"], []];
const ROLL_RULES = {
  "16-WAY": ["-", "N", "NNW", "NW", "-"],
  "CARDINAL FIRST": ["-", "N", "NW", "-"],
  "DIAGONAL FIRST": ["-", "N", "NW", "-"],
  "EXCLUSIVE": ["-", "N", "!", "NW", "-"],
  "4-WAY CW": ["-", "N", "-"],
  "4-WAY CCW": ["-", "N", "W", "-"],
};
const ROLL_CONTACTS = { "Up": [false, true, false], "Up-Left": [false, true, false] };

// The lanes as last drawn, with the colour of the timeline's canvas near
// the end of each interval's box, clear of its label.
function drawnLanes() {
  const drawn = window.stickscopeTimeline.drawn();
  const canvas = document.getElementById("timeline");
  const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const colourAt = (x, y) => {
    const at = (Math.round(y) * canvas.width + Math.round(x)) * 4;
    return [pixels[at], pixels[at + 1], pixels[at + 2]];
  };
  return drawn.lanes.map((lane) => ({
    name: lane.name,
    intervals: lane.intervals.map((interval) => ({
      ...interval,
      colour: colourAt(drawn.x(interval.end) - 2, lane.top + 2),
    })),
  }));
}

// The lanes once the last step has been drawn over some columns: a page
// short of processor time may take the last release late, or draw no frame
// for a while after it, and the end of each lane's last box would then be
// read in the box before it.
const LAST_STEP_COLUMNS = 8;

async function lanesAfterLastStep(page) {
  const drawnOver = (columns) => {
    const drawn = window.stickscopeTimeline.drawn();
    return drawn && drawn.lanes.every((lane) => {
      const last = lane.intervals[lane.intervals.length - 1];
      return drawn.x(last.end) - drawn.x(last.start) >= columns;
    });
  };
  await page.waitForFunction(drawnOver, { timeout: 5000 }, LAST_STEP_COLUMNS).catch(() => {
    throw new Error(`the last step is not drawn over ${LAST_STEP_COLUMNS} columns within 5 s`);
  });
  return page.evaluate(drawnLanes);
}

function laneNamed(lanes, name) {
  const lane = lanes.find((l) => l.name === name);
  if (!lane) throw new Error(`no lane ${name} among ${lanes.map((l) => l.name).join(", ")}`);
  return lane;
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The lanes' window, and how long past it a label drawn after the last
// change may still be in view.
const WINDOW_MS = 5000;
const LABELS_MS = 2000;

// Counts, in the page, what is drawn on the timeline's canvas.
function countTimelineDrawing() {
  window.stickscopeTimelineDrawn = 0;
  for (const name of ["fillRect", "fillText", "drawImage"]) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function(...args) {
      if (this.canvas.id === "timeline") ++window.stickscopeTimelineDrawn;
      return draw.apply(this, args);
    };
  }
}

// The timeline's pixels, as base64.
function timelinePixels() {
  const canvas = document.getElementById("timeline");
  const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let text = "";
  for (let i = 0; i < rgba.length; i += 0x8000)
    text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
  return btoa(text);
}

// Once nothing has changed for the lanes' window and the labels after the
// last change, the timeline draws nothing while the program's frames go
// on, and what it shows is the picture drawn anew from the frames kept.
// Each look spans STEADY_MS and STEADY_FRAMES of the program's frames,
// however long a loaded machine takes to show them, but no longer than
// FRAMES_MS.
const STEADY_MS = 500;
const STEADY_FRAMES = 10;
const FRAMES_MS = 5000;

function drawnAndFrames(page) {
  return page.evaluate(() => [window.stickscopeTimelineDrawn, window.stickscopeFrameTimes.length]);
}

async function expectSteady(page, changed) {
  const deadline = changed + WINDOW_MS + LABELS_MS;
  do {
    const [drawn, frames] = await drawnAndFrames(page);
    const framesBy = Date.now() + FRAMES_MS;
    await sleep(STEADY_MS);
    let [drawnNow, framesNow] = await drawnAndFrames(page);
    while (framesNow - frames < STEADY_FRAMES && Date.now() < framesBy) {
      await sleep(100);
      [drawnNow, framesNow] = await drawnAndFrames(page);
    }
    if (framesNow - frames < STEADY_FRAMES)
      throw new Error(`${framesNow - frames} frames in ${FRAMES_MS / 1000} s`);
    if (drawnNow === drawn) {
      const kept = await page.evaluate(timelinePixels);
      await page.evaluate(() => window.stickscopeTimeline.redraw());
      const anew = await page.evaluate(timelinePixels);
      if (kept !== anew)
        throw new Error(`${((Date.now() - changed) / 1000).toFixed(1)} s after the last change ` +
                        "the timeline shows another picture than drawn anew");
      return;
    }
  } while (Date.now() < deadline);
  throw new Error(`the timeline still draws ${(WINDOW_MS + LABELS_MS) / 1000} s after the last change`);
}

function expectColour(interval, colour, what) {
  if (!same(interval.colour, colour))
    throw new Error(`${what}: the box is ${interval.colour}, not ${colour}`);
}

// A rule lane's answers in order, "!" for dark while held.
const answers = (lane) => lane.intervals.map((i) => (i.darkWhileHeld ? "!" : i.text));

async function playKeys(page, steps) {
  let held = [];
  for (const keys of steps) {
    await releaseAll(page, held.filter((key) => !keys.includes(key)));
    await hold(page, keys.filter((key) => !held.includes(key)));
    held = keys;
    await sleep(STEP_MS);
  }
}

// Presses one of the page's session buttons, by its place on the page; the
// button keeps the keyboard's focus (keys reach the program wherever it is).
const click = async (page, id) => {
  await page.click(`#${id}`);
  const focused = await page.evaluate(() => document.activeElement.id);
  if (focused !== id) throw new Error(`#${id} pressed, the focus went to #${focused}`);
};

function sessionStatus(page) {
  return page.evaluate(() => document.getElementById("session-status").textContent);
}

// Waits for the line beside the session buttons to say `text`.
async function expectStatus(page, text) {
  await page.waitForFunction((t) => document.getElementById("session-status").textContent === t,
                             { timeout: 5000 }, text).catch(async () => {
    throw new Error(`the page says ${JSON.stringify(await sessionStatus(page))}, not ${text}`);
  });
}

// The colour of a failure's words on the page.
const FAILURE_COLOUR = "rgb(255, 138, 128)";

// The line beside the session buttons is in `colour` (as CSS gives it).
async function expectStatusColour(page, colour, what) {
  const seen = await page.evaluate(() => getComputedStyle(
    document.getElementById("session-status")).color);
  if (seen !== colour) throw new Error(`${what} is in ${seen}, not ${colour}`);
}

// Records, in the page, when the page hands a session to the program.
function recordReplayStart() {
  const replay = Module._web_replay_session;
  Module._web_replay_session = (...args) => {
    window.stickscopeReplayHanded = performance.now();
    return replay(...args);
  };
}

// Replays `text` as the file `name` through the file chooser's input.
async function chooseFile(page, dir, name, text, size) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text || "");
  if (size) fs.truncateSync(file, size);
  const input = await page.$("#replay-file");
  await input.uploadFile(file);
}

// Replays `text` as the file `name` dragged onto the page from outside it,
// as from a file manager. In Chromium the DevTools protocol's drag events go
// through the browser's own handling of a drag, where a page that does not
// take the drop is replaced by the file; Firefox's WebDriver BiDi cannot
// drag a file, so there the page's own events drop it, as dropFile does.
async function dragFile(page, dir, name, text) {
  if (browserName !== "chromium") {
    console.log(`${browserName}: not tried: a file dragged onto the page, which WebDriver ` +
                "BiDi's actions cannot give; dropped by the page's own events instead");
    return dropFile(page, name, text);
  }
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  const at = await page.evaluate(() => {
    const rect = document.getElementById("screen").getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  });
  const cdp = await page.createCDPSession();
  const data = { items: [], files: [file], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"])
    await cdp.send("Input.dispatchDragEvent", { type, ...at, data });
}


// Records, in the page, when each key event and each click of the session
// buttons came, on the page's clock.
function recordInputTimes() {
  const times = window.stickscopeInputTimes = { keys: [], clicks: [] };
  for (const type of ["keydown", "keyup"])
    window.addEventListener(type, () => times.keys.push(performance.now()), true);
  window.addEventListener("click", (event) => {
    times.clicks.push({ id: event.target.id, at: performance.now() });
  }, true);
}

const inputTimes = (page) => page.evaluate(() => window.stickscopeInputTimes);

// Waits for a download to be complete in `dir`, and reads it. Firefox may
// put an empty file of the name there first and write into NAME.part, which
// it then moves over it; Chromium writes a .crdownload file, renamed when
// done. So the file is complete once it has something in it and nothing is
// left half-written beside it. At the deadline, whatever the file holds is
// returned for the caller to judge.
async function downloaded(dir, name) {
  const file = path.join(dir, name);
  const halfWritten = () => fs.readdirSync(dir).some((f) => /\.(part|crdownload)$/.test(f));
  const complete = () => fs.existsSync(file) && fs.statSync(file).size > 0 && !halfWritten();
  const deadline = Date.now() + 10000;
  while (!complete()) {
    if (Date.now() > deadline) {
      if (fs.existsSync(file)) return fs.readFileSync(file, "utf8");
      throw new Error(`no ${name} downloaded, only ${fs.readdirSync(dir).join(", ") || "nothing"}`);
    }
    await sleep(50);
  }
  return fs.readFileSync(file, "utf8");
}

// What Save downloaded into `dir`; or, where the browser cannot download
// into a folder (no `context`), the text Save gives the browser, written
// there as the download would be.
async function savedFile(page, context, dir) {
  if (context) return downloaded(dir, SAVED_NAME);
  const text = await page.evaluate(() => window.stickscopeTimeline.sessionText());
  fs.writeFileSync(path.join(dir, SAVED_NAME), text);
  return text;
}

// A session by hand: Up, a roll to Up-Left through a state of 25 ms, where
// one or two frames see both contacts, Left, then nothing.
const ROLL_SESSION = `# stickscope session
0 -
300 up
800 up+up_left
825 up_left
1300 left
1800 -
`;
const ROLL_FRAMES = [UP, UP_LEFT, LEFT, 0];
// Each rule's answers from the session's first line on, and when each
// began (an independent table): "!" lights nothing while a direction is
// held, "t" marks a transient.
const ROLL_SESSION_RULES = {
  "16-WAY": [["-", 0], ["N", 300], ["NNW", 800, "t"], ["NW", 825], ["W", 1300], ["-", 1800]],
  "CARDINAL FIRST": [["-", 0], ["N", 300], ["NW", 825], ["W", 1300], ["-", 1800]],
  "DIAGONAL FIRST": [["-", 0], ["N", 300], ["NW", 800], ["W", 1300], ["-", 1800]],
  "EXCLUSIVE": [["-", 0], ["N", 300], ["!", 800, "t"], ["NW", 825], ["W", 1300], ["-", 1800]],
  "4-WAY CW": [["-", 0], ["N", 300], ["W", 1300], ["-", 1800]],
  "4-WAY CCW": [["-", 0], ["N", 300], ["W", 800], ["-", 1800]],
};

// What is wrong with the lanes of ROLL_SESSION replayed from the frame at
// `first` on (ms), or null. Each line's set comes at the first frame whose
// time since the replay's first has reached the line's.
function rollLanesFault(lanes, kept, first) {
  const frameOf = (ms) => kept.find((frame) => frame.ms >= first && frame.ms - first >= ms).ms;
  for (const [name, wanted] of Object.entries(ROLL_SESSION_RULES)) {
    const lane = laneNamed(lanes, name).intervals.filter((i) => i.end > first);
    const seen = lane.map((i) => [i.darkWhileHeld ? "!" : i.text, i.transient ? "t" : "", i.start]);
    // A state between two frames is never seen; a transient held on the
    // screen for 50 ms or more by a late frame is none.
    const starts = wanted.map(([, ms]) => (ms ? frameOf(ms) : lane[0].start));
    const want = wanted.map(([text, , transient], i) => {
      const length = (i + 1 < starts.length ? starts[i + 1] : Infinity) - starts[i];
      return [text, transient && length < TRANSIENT_MS ? "t" : "", starts[i], length];
    }).filter(([, , , length]) => length > 0).map((state) => state.slice(0, 3));
    if (!same(seen, want)) return `${name}: ${seen.join(" ")}, not ${want.join(" ")} (replay from ${first})`;
  }
  return null;
}

// A good session of 24 MB, nearly all of it comments of 200 bytes.
function largeSession() {
  const comment = `# ${"x".repeat(200)}\n`;
  return `0 up+left\n${comment.repeat(118000)}600000 -\n`;
}

// Records, in the page, the name of each file whose bytes the page asks
// for, however it asks.
function recordFilesRead() {
  window.stickscopeFilesRead = [];
  const seen = (blob) => window.stickscopeFilesRead.push(blob.name || "a blob");
  for (const name of ["text", "arrayBuffer", "stream", "bytes"]) {
    const read = Blob.prototype[name];
    if (read) Blob.prototype[name] = function(...args) { seen(this); return read.apply(this, args); };
  }
  for (const name of ["readAsText", "readAsArrayBuffer", "readAsDataURL", "readAsBinaryString"]) {
    const read = FileReader.prototype[name];
    FileReader.prototype[name] = function(blob, ...args) { seen(blob); return read.call(this, blob, ...args); };
  }
}

// Bad session files and the one line the page shows for each.
const BAD_SESSIONS = [
  { name: "back.txt", text: "# stickscope session\n0 -\n500 up\n400 left\n",
    message: "back.txt:4: time 400 goes back from 500" },
  { name: "typo.txt", text: "0 up+upleft\n", message: "typo.txt:1: unknown button 'upleft'" },
  // A hole on the disk, read as a line of NULs: of exactly 64 MiB it is
  // read, refused at its line; a byte more is refused before it is read.
  { name: "hole.txt", size: 64 * 1024 * 1024,
    message: "hole.txt:1: a line longer than 256 bytes" },
  { name: "tail.txt", text: "0 -\nx",
    message: "tail.txt:2: a time and the set held expected, found 'x' alone" },
  { name: "huge.txt", size: 64 * 1024 * 1024 + 1, unread: true,
    message: "huge.txt: more than 64 MiB, too large to be a session" },
];

// A session dense with short states, cycling for some seconds: states of
// 50 ms (at 60 frames a second most last that long or a frame longer, so are no
// transients), transients of 25 ms, and boxes long enough for their points.
const DENSE_CYCLE = [["up", 50], ["left", 50], ["up+up_left", 25], ["up_left", 200],
                     ["down", 50], ["down+down_right", 25], ["right", 150], ["-", 50]];
const DENSE_CYCLES = 15;
function denseSession() {
  const lines = ["# stickscope session"];
  let ms = 0;
  for (let cycle = 0; cycle < DENSE_CYCLES; ++cycle) {
    for (const [set, length] of DENSE_CYCLE) {
      lines.push(`${ms} ${set}`);
      ms += length;
    }
  }
  return `${lines.join("\n")}\n`;
}
// The window as it changes: a phone's width, where the screen is shown at
// 1x, on a screen of two device pixels a CSS pixel; then a desktop
// window's, as a window resized or a phone turned, where older boxes are
// wide enough for their labels; then the same on a screen of three device
// pixels a CSS pixel, as a window moved to another screen.
const DENSE_WINDOWS = [{ width: 360, height: 640, deviceScaleFactor: 2 },
                       { width: 1280, height: 800, deviceScaleFactor: 2 },
                       { width: 1280, height: 800, deviceScaleFactor: 3 }];
// How long the replay goes on before the window first changes: longer than
// the timeline shows, so that its redrawing meets boxes older than it
// shows; and after each change.
const DENSE_BEFORE_MS = 6000;
const DENSE_AFTER_MS = 1000;
// The axis's labels, right to left.
const AXIS_LABELS = ["now", "\u22121 s", "\u22122 s", "\u22123 s", "\u22124 s", "\u22125 s"];

// Records, in the page, every text drawn on the timeline's canvas: where,
// how wide, on a canvas of what size, and where the program's clock's 0 was
// drawn then, so that a label's place on the lanes, which scroll, can be
// told from it.
function recordTimelineTexts() {
  window.stickscopeTexts = [];
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function(text, x, y, ...rest) {
    if (this.canvas.id === "timeline")
      window.stickscopeTexts.push({ text, x, y, width: this.measureText(text).width,
                                    canvas: [this.canvas.width, this.canvas.height],
                                    origin: window.stickscopeTimeline.x(0) });
    return fillText.call(this, text, x, y, ...rest);
  };
}

// The timeline as drawn now, in canvas pixels: its size against its box
// and the device pixel ratio; the lanes' rows, where the lanes' ground
// begins, each interval with the canvas's colour at the end of its box (in
// a rule's lane above any label, in a contact's at its middle); and the
// texts drawn since `since`; the first `contactLanes` lanes are the
// contacts'.
function timelineNow(since, contactLanes) {
  const canvas = document.getElementById("timeline");
  const rect = canvas.getBoundingClientRect();
  const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const drawn = window.stickscopeTimeline.drawn();
  const colourAt = (x, y) => {
    const at = (Math.round(y) * canvas.width + Math.round(x)) * 4;
    return [pixels[at], pixels[at + 1], pixels[at + 2]];
  };
  return {
    ratio: devicePixelRatio, size: [canvas.width, canvas.height], box: [rect.width, rect.height],
    blockWidth: canvas.parentElement.clientWidth, ground: drawn.x(drawn.from),
    from: drawn.from, to: drawn.to, texts: window.stickscopeTexts.slice(since),
    lanes: drawn.lanes.map((lane, i) => ({
      name: lane.name, top: lane.top, height: lane.height, rule: i >= contactLanes,
      intervals: lane.intervals.map((interval) => ({
        ...interval, x0: drawn.x(interval.start), x1: drawn.x(interval.end),
        colour: colourAt(drawn.x(interval.end) - 1,
                         i >= contactLanes ? lane.top + 1 : lane.top + lane.height / 2),
      })),
    })),
  };
}

// What is wrong with the timeline as `timelineNow` saw it after the dense
// replay, or null: the canvas one pixel a device pixel and as wide as its
// block; every lane's name drawn; the axis's labels all there, none
// running into another; no label of a box or a transient running into
// another or onto the lanes' names; each transient's tag its length;
// every state shorter than 50 ms marked a transient and no other; each
// box in its colour. The texts are those drawn on the canvas as it is now
// (the window's change may draw some on the canvas as it was).
function denseFault(seen, what) {
  const fault = (text) => `${what}: ${text}`;
  const [width, height] = seen.size;
  seen = { ...seen, texts: seen.texts.filter((text) => same(text.canvas, seen.size)) };
  if (Math.abs(width - seen.box[0] * seen.ratio) > 1 || Math.abs(height - seen.box[1] * seen.ratio) > 1)
    return fault(`the canvas is ${width}x${height} for a box of ${seen.box} CSS pixels at ` +
                 `${seen.ratio} device pixels each`);
  if (Math.abs(seen.box[0] - seen.blockWidth) > 1)
    return fault(`the timeline is ${seen.box[0]} wide in a block ${seen.blockWidth} wide`);
  const rowOf = (text) => seen.lanes.findIndex((l) => l.top <= text.y && text.y < l.top + l.height);
  const axis = seen.texts.filter((text) => text.y < seen.lanes[0].top);
  const names = seen.texts.filter((text) => rowOf(text) >= 0 && text.x < seen.ground &&
                                            text.text === seen.lanes[rowOf(text)].name);
  const labels = seen.texts.filter((text) => rowOf(text) >= 0 && !names.includes(text));
  const missing = seen.lanes.filter((lane) => !names.some((text) => text.text === lane.name));
  if (missing.length) return fault(`the lanes ${missing.map((l) => l.name)} have no name`);
  const axisTexts = [...new Set(axis.map((text) => text.text))];
  if (!same(axisTexts, AXIS_LABELS)) return fault(`the axis says ${axisTexts}, not ${AXIS_LABELS}`);
  // Two texts overlap when neither ends before the other begins.
  const overlap = (a, b) => a.at < b.at + b.width && b.at < a.at + a.width;
  const overlapping = (texts) => {
    const unique = [...new Map(texts.map((t) => [`${t.text}@${t.at}`, t])).values()];
    return unique.flatMap((a, i) => unique.slice(i + 1).filter((b) => overlap(a, b))
                                          .map((b) => `${a.text} at ${a.at}, ${b.text} at ${b.at}`));
  };
  const axisOverlaps = overlapping(axis.map((text) => ({ ...text, at: text.x })));
  if (axisOverlaps.length) return fault(`axis labels run into each other: ${axisOverlaps[0]}`);
  for (const [row, lane] of seen.lanes.entries()) {
    const inRow = labels.filter((text) => rowOf(text) === row);
    const over = inRow.find((text) => text.x < seen.ground - 1);
    if (over) {
      return fault(`${lane.name}: "${over.text}" at ${over.x} is written over the lanes' names, ` +
                   `which end at ${seen.ground}`);
    }
    // On the lanes, which scroll, a label's place is its column from the
    // clock's 0.
    const overlaps = overlapping(inRow.map((text) => ({ ...text, at: text.x - text.origin })));
    if (overlaps.length) return fault(`${lane.name}: labels run into each other: ${overlaps[0]}`);
  }
  const tags = labels.filter((text) => /^[-\u2212]?\d+$/.test(text.text));
  const badTag = tags.find((text) => !(Number(text.text) > 0 && Number(text.text) < TRANSIENT_MS));
  if (badTag) return fault(`a transient's tag says ${badTag.text}`);
  for (const lane of seen.lanes) {
    const closed = lane.intervals.slice(0, -1).filter((i) => i.start > seen.from);
    for (const interval of closed) {
      const length = interval.end - interval.start;
      if (lane.rule && !!interval.transient !== length < TRANSIENT_MS)
        return fault(`${lane.name}: a state of ${length} ms is ${interval.transient ? "" : "not "}` +
                     "marked a transient");
      if (interval.transient && interval.ms !== length)
        return fault(`${lane.name}: a transient of ${length} ms says ${interval.ms}`);
      if (interval.transient || interval.x1 - interval.x0 < 3) continue;
      const lit = lane.rule ? interval.text !== "-" : interval.held;
      const colour = lit ? LIT : interval.darkWhileHeld ? WARNING : LANE;
      if (!same(interval.colour, colour))
        return fault(`${lane.name}: the box from ${interval.start} ms is ${interval.colour}, ` +
                     `not ${colour}`);
    }
  }
  return null;
}

// How many states the lanes hold of TRANSIENT_MS or a frame longer: the
// shortest that must not be marked a transient. A replayed 50 ms state is
// kept as exactly 50 ms only when the frames around it fall on time, which
// a loaded machine's do not; the exact edge is held by the session code's
// own tests.
const EDGE_FRAME_MS = 17;
const atTransientEdge = (seen) => seen.lanes.flatMap((lane) => lane.intervals)
  .filter((interval) => interval.start > seen.from &&
          interval.end - interval.start >= TRANSIENT_MS &&
          interval.end - interval.start < TRANSIENT_MS + EDGE_FRAME_MS)
  .length;

// What a heading lane's name has before its rule's.
const HEADING_MARK = "\u2192 ";
const HEADING_LANES = RULE_LANES.map((name) => HEADING_MARK + name);

// What differs between a heading lane as the page drew it and as the
// desktop's helper has it, or null. The page follows a heading frame by
// frame, so a settled change that falls between two frames is drawn at the
// next; the desktop places it at its own time. So at each frame kept in the
// window, the page's box there has the desktop's points and dark while held
// then.
function headingDisagreement(seen, lane, states, frames) {
  const page = pageStates(lane);
  const at = (list, ms) => list.find(([start, end]) => start <= ms && ms < end);
  for (const { ms } of frames.filter((frame) => frame.ms >= seen.from && frame.ms < seen.to)) {
    const [drawn, wanted] = [at(page, ms), at(states, ms)];
    if (!drawn || !wanted || drawn[2] !== wanted[2] || drawn[3] !== wanted[3])
      return `${lane.name} at ${ms} is ${JSON.stringify(drawn)} on the page, ` +
             `${JSON.stringify(wanted)} on the desktop`;
  }
  return null;
}

// The timeline's ground and its marks, as a person sees them.
const BASE = [16, 20, 30];
const DIM = [120, 132, 160];

// The timeline's canvas made `width` CSS pixels wide, and once it is
// drawn at that size, what is wrong with its axis's labels, or null: each
// must lie on the canvas, and none may run into another; a canvas no wider
// than the lanes' names (which end at `ground`) has no room for the axis.
async function narrowFault(page, width, ground) {
  const seen = await page.evaluate(async (width) => {
    const canvas = document.getElementById("timeline");
    canvas.style.width = `${width}px`;
    const wanted = Math.round(width * devicePixelRatio);
    const deadline = performance.now() + 5000;
    while (canvas.width !== wanted && performance.now() < deadline)
      await new Promise((resolve) => setTimeout(resolve, 20));
    return { size: [canvas.width, canvas.height], texts: window.stickscopeTexts.slice() };
  }, width);
  const what = `a canvas ${seen.size[0]} pixels wide`;
  if (seen.size[0] !== width) return `${what}, not ${width}`;
  const axis = seen.texts.filter((text) => same(text.canvas, seen.size) &&
                                           AXIS_LABELS.includes(text.text));
  const unique = [...new Map(axis.map((text) => [`${text.text}@${text.x}`, text])).values()];
  if (unique.length && seen.size[0] <= ground)
    return `${what}, no wider than the lanes' names, draws "${unique[0].text}" over them`;
  for (const [i, a] of unique.entries()) {
    if (a.x < 0 || a.x + a.width > seen.size[0])
      return `${what}: "${a.text}" drawn from ${a.x} to ${a.x + a.width}, off the canvas`;
    const into = unique.slice(i + 1).find((b) => a.x < b.x + b.width && b.x < a.x + a.width);
    if (into) return `${what}: "${a.text}" at ${a.x} runs into "${into.text}" at ${into.x}`;
  }
  return null;
}

// The heading's choice as the page's controls, address and lanes show it.
function headingShown() {
  const drawn = window.stickscopeTimeline.drawn();
  return { policy: document.getElementById("heading-policy").value,
           settle: document.getElementById("heading-settle").value, hash: location.hash,
           lanes: drawn && drawn.lanes.map((lane) => lane.name),
           height: document.getElementById("timeline").height,
           status: document.getElementById("session-status").textContent };
}

// Sets a control of the heading's choice as a person does.
function setHeadingControl(id, value) {
  const control = document.getElementById(id);
  control.value = value;
  control.dispatchEvent(new Event("change"));
}

// A stylesheet that sizes the timeline 400 device pixels wide at a device
// pixel ratio of 1 and of ZOOMED alike, as a zoom step may leave it.
const ZOOMED = 1.02;
function sizeTimelineFor(zoomed) {
  const style = document.createElement("style");
  style.id = "zoom-sizes";
  style.textContent = `@media (max-resolution: 1.01dppx) { #timeline { width: 400px !important; } }
    @media (min-resolution: 1.015dppx) { #timeline { width: ${400 / zoomed}px !important; } }`;
  document.head.appendChild(style);
}

// At a device pixel ratio under 0.5, what is wrong with the marks that are a
// pixel wide, or null: a tick for each second on the axis, and a gap
// between each two lanes.
function thinMarksFault(dim, base) {
  const drawn = window.stickscopeTimeline.drawn();
  const canvas = document.getElementById("timeline");
  const colourAt = (x, y) => [...canvas.getContext("2d").getImageData(x, y, 1, 1).data.slice(0, 3)];
  const is = (colour, [r, g, b]) => colour[0] === r && colour[1] === g && colour[2] === b;
  const ground = Math.ceil(drawn.x(drawn.from));
  let ticks = 0;
  for (let x = 0, was = false; x < canvas.width; ++x) {
    const tick = is(colourAt(x, drawn.lanes[0].top - 1), dim);
    if (tick && !was) ++ticks;
    was = tick;
  }
  if (ticks !== 6) return `${ticks} ticks on the axis, not 6`;
  for (const lane of drawn.lanes.slice(0, -1)) {
    const y = lane.top + lane.height;
    if (!is(colourAt(ground + 1, y), base))
      return `no gap under ${lane.name}: ${colourAt(ground + 1, y)} at row ${y}`;
  }
  return null;
}

// The buttons' names in a session file, bit by bit.
const SESSION_NAMES = ["up", "up_left", "left", "down_left", "down", "down_right", "right",
                       "up_right", "exit"];

// The kept frames up to `to` as a session file, its times from the first.
function framesSession(frames, to) {
  const kept = frames.filter((frame) => frame.ms <= to);
  const set = (held) => SESSION_NAMES.filter((name, bit) => held & (1 << bit)).join("+") || "-";
  return { first: kept[0].ms,
           text: kept.map((frame) => `${frame.ms - kept[0].ms} ${set(frame.held)}\n`).join("") };
}

// The desktop's helper's states of the frames the page kept, lane by lane
// (session_timeline --states, with `options` before), cut to the page's
// window from `from` as the page cuts them: [start, end, value, dark while
// held, transient ms]; the page has no lane for the exit button.
function desktopStates(dir, frames, from, to, options = []) {
  const { first, text } = framesSession(frames, to);
  const file = path.join(dir, "frames.txt");
  fs.writeFileSync(file, text);
  const lanes = [];
  for (const line of execFileSync(SESSION_TIMELINE, [...options, "--states", file],
                                  { encoding: "utf8" }).trim().split("\n")) {
    const [, lane, name, start, end, value, dark, ms] = line.split("\t");
    if (!lanes[lane]) lanes[lane] = { name, states: [] };
    if (first + Number(end) > from)
      lanes[lane].states.push([Math.max(first + Number(start), from), first + Number(end), value,
                               Number(dark), Number(ms)]);
  }
  // The page draws no lane for the exit button, which ends the program.
  return lanes.filter((lane) => lane.name !== "exit");
}

// The page's lanes as `timelineNow` saw them, in the helper's terms; a box
// of no length, which the last frame begins, left out.
const pageStates = (lane) => lane.intervals.filter((i) => i.end > i.start).map((i) => [
  i.start, i.end, lane.rule ? i.text : i.held ? "1" : "0", i.darkWhileHeld ? 1 : 0,
  i.transient ? i.ms : 0]);

// What differs between the page's timeline as `timelineNow` saw it and the
// desktop helper's of the same frames, or null: every lane's boxes, their
// points, dark while held and transients; the rules' lanes' names; and the
// text of each label the page drew on a rule's box, which must be the
// points of the helper's state there.
function disagreement(seen, desktop, what, frames) {
  for (const [i, lane] of seen.lanes.entries()) {
    if (lane.rule && lane.name.replace(HEADING_MARK, "") !== desktop[i].name)
      return `${what}: the page's lane ${lane.name} is the desktop's ${desktop[i].name}`;
    if (lane.name.startsWith(HEADING_MARK)) {
      const fault = headingDisagreement(seen, lane, desktop[i].states, frames);
      if (fault) return `${what}: ${fault}`;
      continue;
    }
    const page = pageStates(lane);
    const wanted = desktop[i].states;
    const at = page.findIndex((state, n) => !same(state, wanted[n]));
    if (at >= 0 || page.length !== wanted.length) {
      const n = at >= 0 ? at : Math.min(page.length, wanted.length);
      return `${what}: ${lane.name}'s box ${n} is ${JSON.stringify(page[n])} on the page, ` +
             `${JSON.stringify(wanted[n])} on the desktop`;
    }
  }
  const texts = seen.texts.filter((text) => same(text.canvas, seen.size) && text.x >= seen.ground);
  const scale = (seen.size[0] - seen.ground) / WINDOW_MS;
  let labels = 0;
  for (const [i, lane] of seen.lanes.entries()) {
    if (!lane.rule) continue;
    for (const text of texts) {
      if (!(lane.top <= text.y && text.y < lane.top + lane.height) || /^\d+$/.test(text.text))
        continue;
      const ms = (text.x - text.origin + 0.5) / scale;
      const state = desktop[i].states.find(([start, end]) => start <= ms && ms < end);
      if (!state) continue;
      if (state[2] !== text.text)
        return `${what}: ${lane.name}'s label "${text.text}" at ${Math.round(ms)} ms is on the ` +
               `desktop's ${state[2]}`;
      ++labels;
    }
  }
  return labels ? null : `${what}: no label was drawn on a rule's box`;
}

const CASES = {
  // A roll from Up to Up-Left through both together, by keys: each lane as
  // the table says, drawn in the colours a person sees; then Up held until
  // nothing has changed for long enough: drawn no more, the same picture.
  async lanes(browser, url) {
    const page = await openPage(browser, url);
    await page.evaluate(countTimelineDrawing);
    await playKeys(page, ROLL_KEYS);
    const lanes = await lanesAfterLastStep(page);
    const names = lanes.map((lane) => lane.name);
    if (!same(names, [...CONTACT_LANES, ...RULE_LANES]))
      throw new Error(`the lanes are ${names.join(", ")}`);
    for (const name of CONTACT_LANES) {
      const lane = laneNamed(lanes, name);
      const wanted = ROLL_CONTACTS[name] || [false];
      if (!same(lane.intervals.map((i) => i.held), wanted))
        throw new Error(`contact ${name}: held ${lane.intervals.map((i) => i.held)}, not ${wanted}`);
      lane.intervals.forEach((i) => expectColour(i, i.held ? LIT : LANE, `contact ${name}`));
    }
    for (const [name, wanted] of Object.entries(ROLL_RULES)) {
      const lane = laneNamed(lanes, name);
      if (!same(answers(lane), wanted))
        throw new Error(`${name}: ${answers(lane).join(" ")}, not ${wanted.join(" ")}`);
      lane.intervals.forEach((interval, i) => {
        if (interval.transient) throw new Error(`${name}: a transient at ${interval.start} ms`);
        const colour = wanted[i] === "!" ? WARNING : wanted[i] === "-" ? LANE : LIT;
        expectColour(interval, colour, `${name}'s ${wanted[i]}`);
      });
    }
    // Up held, its box's points written after the last change.
    await page.keyboard.down("KeyW");
    await expectSteady(page, Date.now());
  },

  // Record, the roll by keys, Stop, Save: the downloaded file is the
  // header, then a line for the first frame after Record and for each
  // change, timed by the frame that saw its key, and last the frame before
  // Stop. The desktop reads it as what the page lit; replayed, it gives the
  // desktop's frames in turn.
  async save(browser, url) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-save-"));
    try {
      const context = await downloadingContext(browser, dir, "Save's download into a folder",
                                               "the file Save makes is read from the page");
      const page = await openPage(context || browser, url);
      await page.evaluate(recordInputTimes);
      await click(page, "record");
      await expectStatus(page, "Recording: Stop ends it.");
      await playKeys(page, ROLL_KEYS);
      await click(page, "record");
      // What the lanes show is read at once, while the whole recording is
      // still in their window, however long the saving takes.
      const lanes = await page.evaluate(drawnLanes);
      await click(page, "save");
      const text = await savedFile(page, context, dir);
      const lines = text.split("\n");
      if (lines[0] !== "# stickscope session" || lines[lines.length - 1] !== "")
        throw new Error(`the saved file is not a session file:\n${text}`);
      const parsed = lines.slice(1, -1).map((line) => line.split(" "));
      const sets = parsed.map(([, set]) => set);
      const wanted = ["-", "up", "up+up_left", "up_left", "-", "-"];
      if (!same(sets, wanted)) throw new Error(`the saved sets are ${sets}, not ${wanted}`);
      const { keys, clicks } = await inputTimes(page);
      if (keys.length !== 4) throw new Error(`${keys.length} key events seen, not 4`);
      // The frame that sees an input is the first to reach the canvas after
      // it, as the page's events wait while a frame runs; its time is its
      // clock reading, which the page keeps for each frame.
      const { shown, kept } = await page.evaluate(() => ({
        shown: window.stickscopeFrameTimes.slice(), kept: window.stickscopeTimeline.frames() }));
      const clock = new Map(kept.map((frame) => [frame.n, frame.ms]));
      // Firefox gives the page's clock in whole ms, so that an input within a
      // ms of a frame may seem to come on either side of it: either frame
      // may be the one.
      const seenBy = (t) => shown.findIndex((frame) => frame > t);
      const either = (t, before = 0) =>
        [...new Set([seenBy(t - CLOCK_STEP_MS), seenBy(t + CLOCK_STEP_MS)])].map((n) => n - before);
      const [record, stop] = clicks.filter((c) => c.id === "record").map((c) => c.at);
      const steps = [either(record), ...keys.map((t) => either(t)), either(stop, 1)];
      const saved = parsed.map(([ms]) => Number(ms));
      const start = steps[0].find((first) => steps.every((frames, i) =>
        frames.some((n) => clock.get(n) - clock.get(first) === saved[i])));
      if (start === undefined) {
        const times = steps.map((frames) => frames.map((n) => clock.get(n) - clock.get(steps[0][0])));
        throw new Error(`the saved times are ${saved}, not the frames' ${times.map((t) => t.join(" or "))}`);
      }
      // The desktop reads the file (through session_timeline) as the same
      // sets, each with the points the page lit while it was held.
      const read = execFileSync(SESSION_TIMELINE, [path.join(dir, SAVED_NAME)],
                                { encoding: "utf8" }).trim().split("\n").map((l) => l.split("\t"));
      const readSets = read.map(([, , held]) => held);
      if (!same(readSets, ["-", "up", "up+up_left", "up_left", "-"]))
        throw new Error(`the desktop reads the sets ${readSets}`);
      for (const [ms, , held, ...points] of read) {
        const at = clock.get(start) + Number(ms);
        RULE_LANES.forEach((name, panel) => {
          const lit = laneNamed(lanes, name).intervals.find((i) => i.start <= at && at < i.end);
          if (!lit || lit.text !== points[panel])
            throw new Error(`${name} at ${ms} ms (${held}): the desktop reads ${points[panel]},` +
                            ` the page lit ${lit ? lit.text : "nothing drawn"}`);
        });
      }
      console.log(`saved:\n${text}`);
      const seconds = (saved[saved.length - 1] / 1000).toFixed(1);
      await expectStatus(page, `Recorded ${seconds} s with 4 changes: Save keeps it as ${SAVED_NAME}.`);
      // A second recording, stopped while Up is held, is a file of its own:
      // from 0, and its last line still holding Up.
      fs.rmSync(path.join(dir, SAVED_NAME));
      await click(page, "record");
      await sleep(STEP_MS);
      await hold(page, ["KeyW"]);
      await sleep(STEP_MS);
      await click(page, "record");
      await releaseAll(page, ["KeyW"]);
      await click(page, "save");
      const again = await savedFile(page, context, dir);
      const againLines = again.split("\n").slice(1, -1).map((line) => line.split(" "));
      const againTimes = againLines.map(([ms]) => Number(ms));
      if (!same(againLines.map(([, set]) => set), ["-", "up", "up"]) || againTimes[0] !== 0 ||
          !(againTimes[1] > 0 && againTimes[2] > againTimes[1]))
        throw new Error(`the second recording saved:\n${again}`);
      execFileSync(SESSION_TIMELINE, [path.join(dir, SAVED_NAME)]);
      await expectStatus(page, `Recorded ${(againTimes[2] / 1000).toFixed(1)} s with 1 change: ` +
                               `Save keeps it as ${SAVED_NAME}.`);
      // Record and Stop with no frame between record nothing, and leave
      // nothing to save.
      await page.evaluate(() => {
        const record = document.getElementById("record");
        record.click();
        record.click();
      });
      await expectStatus(page, "Nothing recorded: Stop came before the next frame.");
      const [saveOff, nothing] = await page.evaluate(() => [
        document.getElementById("save").disabled, window.stickscopeTimeline.sessionText()]);
      if (!saveOff || nothing !== "# stickscope session\n")
        throw new Error(`after Record and Stop with no frame, Save is ` +
                        `${saveOff ? "off" : "on"} and would save:\n${nothing}`);
      const desktop = expectedFrames([0, UP, UP | UP_LEFT, UP_LEFT]);
      const replayed = [UP, UP | UP_LEFT, UP_LEFT, 0];
      await watchFrames(page, desktop, replayed);
      await chooseFile(page, dir, "saved.txt", text);
      await expectWatchedFrames(page, desktop, replayed, "the saved file replayed");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  // The hand-written roll replayed through the file chooser: the desktop's
  // frame for each set in turn, and on the timeline each rule's answers
  // at the session's times, within a frame; then a file dropped on the page.
  async replay(browser, url) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-replay-"));
    try {
      const desktop = expectedFrames([...ROLL_FRAMES, UP | LEFT]);
      const page = await openPage(browser, url);
      await page.evaluate(recordReplayStart);
      await watchFrames(page, desktop, ROLL_FRAMES);
      await chooseFile(page, dir, "roll.txt", ROLL_SESSION);
      await expectStatus(page, "Replaying roll.txt.");
      await expectWatchedFrames(page, desktop, ROLL_FRAMES, "roll.txt replayed");
      await expectStatus(page, "Replayed roll.txt.");
      const { lanes, shown, kept, handed } = await page.evaluate((drawnLanes) => ({
        lanes: eval(drawnLanes)(), shown: window.stickscopeFrameTimes.slice(),
        kept: window.stickscopeTimeline.frames(), handed: window.stickscopeReplayHanded,
      }), `(${drawnLanes})`);
      // The replay's first frame is the first drawn after the page handed
      // the session over (either of two where Firefox's clock cannot tell).
      const clock = new Map(kept.map((frame) => [frame.n, frame.ms]));
      const seenBy = (t) => shown.findIndex((frame) => frame > t);
      const firsts = [...new Set([seenBy(handed - CLOCK_STEP_MS), seenBy(handed + CLOCK_STEP_MS)])];
      const faults = firsts.map((n) => rollLanesFault(lanes, kept, clock.get(n)));
      if (faults.every((fault) => fault)) throw new Error(faults.join("; or "));
      // The same file chosen again plays again.
      await watchFrames(page, desktop, [UP]);
      await chooseFile(page, dir, "roll.txt", ROLL_SESSION);
      await expectStatus(page, "Replaying roll.txt.");
      await expectWatchedFrames(page, desktop, [UP], "roll.txt chosen again");
      // A session larger than all the memory the page starts with (16 MiB)
      // plays as a short one does.
      await chooseFile(page, dir, "large.txt", largeSession());
      await expectStatus(page, "Replaying large.txt.");
      await expectFrame(page, desktop, UP | LEFT, "large.txt replayed");
      // A file dragged onto the page, whose last line has no newline, plays
      // to its last character, and the page stays.
      const address = page.url();
      await watchFrames(page, desktop, [UP | LEFT, LEFT]);
      await dragFile(page, dir, "dragged.txt", "0 up+left\n500 left");
      await expectStatus(page, "Replaying dragged.txt.");
      await expectWatchedFrames(page, desktop, [UP | LEFT, LEFT], "dragged.txt to its last line");
      if (page.url() !== address) throw new Error(`the page became ${page.url()}`);
      // The desktop's worked example, which ends with the exit button, ends
      // the program as Escape does.
      const example = fs.readFileSync(path.join(SOURCE_DIR, "docs", "timeline-example.txt"), "utf8");
      await watchFrames(page, desktop, [UP]);
      await dropFile(page, "timeline-example.txt", example);
      await expectWatchedFrames(page, desktop, [UP], "timeline-example.txt replayed");
      await waitForState(page, "ended");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  // The dense session replayed at a phone's width on a high-density screen,
  // then in a desktop window, then on a denser screen: drawn anew each
  // time, sharp, every label clear of the others.
  async dense(browser, url) {
    const page = await browser.newPage();
    page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
    await page.evaluateOnNewDocument(recordTimelineTexts);
    await setViewport(page, DENSE_WINDOWS[0]);
    await page.goto(url);
    await waitForState(page, "running");
    await dropFile(page, "dense.txt", denseSession());
    let since = 0;
    let edge = 0;
    for (const [i, window] of DENSE_WINDOWS.entries()) {
      if (i) await setViewport(page, window);
      await sleep(i ? DENSE_AFTER_MS : DENSE_BEFORE_MS);
      const seen = await page.evaluate(timelineNow, since, CONTACT_LANES.length);
      since += seen.texts.length;
      const what = `${window.width}x${window.height} at ${window.deviceScaleFactor}`;
      if (seen.ratio !== window.deviceScaleFactor)
        throw new Error(`${what}: the device pixel ratio is ${seen.ratio}`);
      const fault = denseFault(seen, what);
      if (fault) throw new Error(fault);
      edge += atTransientEdge(seen);
      console.log(`${what}: the canvas ${seen.size.join("x")}, ${seen.texts.length} texts drawn`);
    }
    // The edge of a transient was seen, and denseFault found no state there
    // marked one.
    if (!edge) throw new Error(`no state lasted ${TRANSIENT_MS} to ${TRANSIENT_MS + EDGE_FRAME_MS - 1} ms`);
    console.log(`${edge} states of ${TRANSIENT_MS} to ${TRANSIENT_MS + EDGE_FRAME_MS - 1} ms, none ` +
                "marked a transient");
  },

  // The timeline on canvases too narrow for all the axis's labels, or for
  // any; after a zoom step that leaves the canvas's size as it was; at a
  // device pixel ratio under 0.5; and resized after the program has ended.
  async sizes(browser, url) {
    const page = await openPage(browser, url);
    await page.evaluate(recordTimelineTexts);
    await page.evaluate(countTimelineDrawing);
    const ground = await (await page.waitForFunction(() => {
      const drawn = window.stickscopeTimeline.drawn();
      return drawn && drawn.x(drawn.from);
    }, { timeout: 5000 })).jsonValue();
    for (const width of [ground - 10, ground, ground + 1, ground + 30, ground + 80, ground + 150,
                         ground + 300]) {
      const fault = await narrowFault(page, width, ground);
      if (fault) throw new Error(fault);
    }
    await page.evaluate(() => { document.getElementById("timeline").style.width = ""; });
    await page.evaluate(sizeTimelineFor, ZOOMED);
    await page.waitForFunction(() => document.getElementById("timeline").width === 400,
                               { timeout: 5000 });
    await setViewport(page, { width: 1280, height: 800, deviceScaleFactor: ZOOMED });
    const zoomed = await page.evaluate(() => document.getElementById("timeline").width);
    if (zoomed !== 400) throw new Error(`zoomed to ${ZOOMED}, the canvas is ${zoomed} pixels wide, not 400`);
    await expectSteady(page, Date.now()).catch((error) => {
      throw new Error(`zoomed to ${ZOOMED} on a canvas of the same size: ${error.message}`);
    });
    await page.evaluate(() => document.getElementById("zoom-sizes").remove());
    await setViewport(page, { width: 1280, height: 800, deviceScaleFactor: 0.4 });
    await page.waitForFunction(() => {
      const canvas = document.getElementById("timeline");
      return devicePixelRatio < 0.5 &&
             canvas.width === Math.round(canvas.getBoundingClientRect().width * devicePixelRatio);
    }, { timeout: 5000 }).catch(() => {
      throw new Error("at a device pixel ratio of 0.4, the canvas is not one pixel a device pixel");
    });
    const thin = await page.evaluate(thinMarksFault, DIM, BASE);
    if (thin) throw new Error(`at a device pixel ratio of 0.4: ${thin}`);
    // Up held when the program ends; then the window resized.
    await setViewport(page, { width: 1280, height: 800, deviceScaleFactor: 1 });
    await hold(page, ["KeyW"]);
    await sleep(STEP_MS);
    await page.keyboard.down("Escape");
    await waitForState(page, "ended");
    await releaseAll(page, ["KeyW", "Escape"]);
    const before = await page.evaluate(() => document.getElementById("timeline").width);
    await setViewport(page, { width: 1000, height: 800, deviceScaleFactor: 1 });
    const after = await page.evaluate((before) => {
      const canvas = document.getElementById("timeline");
      const deadline = performance.now() + 5000;
      return new Promise((resolve) => {
        const look = () => {
          const drawn = window.stickscopeTimeline.drawn();
          if (canvas.width === before && performance.now() < deadline) return setTimeout(look, 20);
          if (!drawn) return resolve({ width: canvas.width, blank: true });
          const up = drawn.lanes.find((lane) => lane.name === "Up");
          const down = drawn.lanes.find((lane) => lane.name === "Down");
          const at = (x, y) => [...canvas.getContext("2d").getImageData(x, y, 1, 1).data.slice(0, 3)];
          resolve({ width: canvas.width, up: at(canvas.width - 3, up.top + up.height / 2),
                    down: at(canvas.width - 3, down.top + down.height / 2) });
        };
        look();
      });
    }, before);
    if (after.blank) throw new Error(`resized to ${after.width} after the program ended, the timeline is blank`);
    if (!same(after.up, LIT) || !same(after.down, LANE))
      throw new Error(`resized to ${after.width} after the program ended, the timeline shows Up ` +
                      `in ${after.up} and Down in ${after.down}, not ${LIT} and ${LANE}`);
  },

  // The dense session, a dark while held in one state, then the desktop's
  // worked example, replayed: the page's timeline of each is what the
  // desktop's helper makes of the same frames, box for box, transient for
  // transient, label for label.
  async agree(browser, url) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-agree-"));
    try {
      const page = await browser.newPage();
      page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
      await page.evaluateOnNewDocument(recordTimelineTexts);
      await setViewport(page, DENSE_WINDOWS[1]);
      await page.goto(url);
      await waitForState(page, "running");
      const example = fs.readFileSync(path.join(SOURCE_DIR, "docs", "timeline-example.txt"), "utf8");
      // EXCLUSIVE dark while Up and Up-Left are held, between two states of
      // nothing held, in one state of nothing lit; the example's exit ends
      // the program, its last frame kept.
      const dark = "0 -\n300 up+up_left\n600 -\n900 up\n1200 -\n";
      for (const [name, text, ends] of [["dense.txt", denseSession(), false],
                                        ["dark.txt", dark, false],
                                        ["timeline-example.txt", example, true]]) {
        await dropFile(page, name, text);
        if (ends)
          await waitForState(page, "ended");
        else
          await page.waitForFunction((n) => document.getElementById("session-status")
            .textContent === `Replayed ${n}.`, { timeout: 60000 }, name);
        const { seen, frames } = await page.evaluate((timelineNow, contactLanes) => ({
          seen: eval(timelineNow)(0, contactLanes), frames: window.stickscopeTimeline.frames(),
        }), `(${timelineNow})`, CONTACT_LANES.length);
        const desktop = desktopStates(dir, frames, seen.from, seen.to);
        const fault = disagreement(seen, desktop, name);
        if (fault) throw new Error(fault);
        const boxes = seen.lanes.reduce((sum, lane) => sum + pageStates(lane).length, 0);
        console.log(`${name}: ${boxes} boxes alike on the page and the desktop`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  // A heading chosen in the address: the controls show it and the heading
  // lanes are under the rules'; the worked example replayed, they are what
  // the desktop's helper makes of the same frames with the same choice, box
  // for box, label for label. Then on a page opened bare: a choice made with
  // the controls goes into the address and shows the lanes, and stays when
  // the page is opened again from that address; a bad choice in the address
  // is said in one line and changes nothing; none hides the lanes and leaves
  // the address bare.
  async headings(browser, url) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-headings-"));
    const expect = (seen, wanted, what) => {
      for (const [key, value] of Object.entries(wanted))
        if (!same(seen[key], value))
          throw new Error(`${what}: ${key} is ${JSON.stringify(seen[key])}, not ` +
                          `${JSON.stringify(value)}`);
    };
    const allLanes = [...CONTACT_LANES, ...RULE_LANES, ...HEADING_LANES];
    try {
      const page = await browser.newPage();
      page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
      await page.evaluateOnNewDocument(recordTimelineTexts);
      await setViewport(page, DENSE_WINDOWS[1]);
      await page.goto(url + "#heading=last:50");
      await waitForState(page, "running");
      await page.waitForFunction(() => window.stickscopeTimeline.drawn());
      expect(await page.evaluate(headingShown),
             { policy: "last", settle: "50", hash: "#heading=last:50", lanes: allLanes },
             "opened with #heading=last:50");
      const example = fs.readFileSync(path.join(SOURCE_DIR, "docs", "timeline-example.txt"), "utf8");
      await dropFile(page, "timeline-example.txt", example);
      await waitForState(page, "ended");
      const { seen, frames } = await page.evaluate((timelineNow, contactLanes) => ({
        seen: eval(timelineNow)(0, contactLanes), frames: window.stickscopeTimeline.frames(),
      }), `(${timelineNow})`, CONTACT_LANES.length);
      const desktop = desktopStates(dir, frames, seen.from, seen.to, ["--heading", "last:50"]);
      const fault = disagreement(seen, desktop, "timeline-example.txt, last:50", frames);
      if (fault) throw new Error(fault);
      const headings = seen.lanes.filter((lane) => lane.name.startsWith(HEADING_MARK));
      const states = headings.reduce((sum, lane) => sum + pageStates(lane).length, 0);
      const late = headings.filter((lane, panel) =>
        !same(pageStates(lane), pageStates(seen.lanes[CONTACT_LANES.length + panel])));
      if (late.length !== RULE_LANES.length)
        throw new Error(`${RULE_LANES.length - late.length} heading lanes are their rules'`);
      console.log(`timeline-example.txt, last:50: ${states} heading boxes alike on the page ` +
                  "and the desktop");

      await page.goto(url);
      await waitForState(page, "running");
      await page.waitForFunction(() => window.stickscopeTimeline.drawn());
      const bare = await page.evaluate(headingShown);
      expect(bare, { policy: "", settle: "0", hash: "", lanes: allLanes.slice(0, -6) },
             "opened bare");
      await page.evaluate(setHeadingControl, "heading-policy", "first");
      await page.evaluate(setHeadingControl, "heading-settle", "17");
      const chosen = await page.evaluate(headingShown);
      expect(chosen, { policy: "first", settle: "17", hash: "#heading=first:17",
                       lanes: allLanes }, "first chosen, settled 17 ms");
      if (!(chosen.height > bare.height))
        throw new Error(`the canvas is ${chosen.height} high with the headings, ${bare.height} without`);
      await page.reload();
      await waitForState(page, "running");
      await page.waitForFunction(() => window.stickscopeTimeline.drawn());
      expect(await page.evaluate(headingShown),
             { policy: "first", settle: "17", hash: "#heading=first:17", lanes: allLanes },
             "opened again");
      await page.evaluate(() => { location.hash = "#heading=lastt:50"; });
      await page.waitForFunction(() => document.getElementById("session-status").dataset.failed
                                 === "yes");
      expect(await page.evaluate(headingShown),
             { policy: "first", settle: "17", hash: "#heading=first:17", lanes: allLanes,
               status: "unknown heading policy 'lastt' (neutral, last or first)" },
             "a bad policy in the address");
      await page.evaluate(setHeadingControl, "heading-settle", "1001");
      expect(await page.evaluate(headingShown),
             { policy: "first", settle: "17", hash: "#heading=first:17",
               status: "heading settle '1001' is not a whole number of ms from 0 to 1000" },
             "a settle too long");
      await page.evaluate(setHeadingControl, "heading-policy", "");
      expect(await page.evaluate(headingShown),
             { policy: "", settle: "0", hash: "", lanes: allLanes.slice(0, -6),
               height: bare.height }, "none chosen");
      if (await page.evaluate(() => location.href.includes("#")))
        throw new Error("the address keeps a # with no heading chosen");
      // Chosen again, settled 0 ms; then a # part that says no heading
      // changes nothing.
      await page.evaluate(setHeadingControl, "heading-policy", "neutral");
      expect(await page.evaluate(headingShown),
             { policy: "neutral", settle: "0", hash: "#heading=neutral", lanes: allLanes },
             "neutral chosen");
      await page.evaluate(() => { location.hash = "#keys"; });
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
      expect(await page.evaluate(headingShown),
             { policy: "neutral", settle: "0", hash: "#keys", lanes: allLanes },
             "#keys in the address");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  // While a replay holds Up, bad files by the chooser and dropped: each
  // shows its one line, and the program runs on as it was, the replay and
  // the keys with it.
  async bad(browser, url) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-bad-"));
    try {
      const desktop = expectedFrames([0, UP, LEFT, UP | LEFT]);
      const page = await openPage(browser, url);
      await page.evaluate(recordFilesRead);
      // With nothing replaying, a bad file's line stays, in the failure's
      // colour.
      await chooseFile(page, dir, BAD_SESSIONS[0].name, BAD_SESSIONS[0].text);
      await expectStatus(page, BAD_SESSIONS[0].message);
      await sleep(300);
      await expectStatus(page, BAD_SESSIONS[0].message);
      await expectStatusColour(page, FAILURE_COLOUR, "a bad file's line");
      await chooseFile(page, dir, "long.txt", "0 up\n60000 -\n");
      await expectFrame(page, desktop, UP, "long.txt replayed");
      await expectStatus(page, "Replaying long.txt.");
      await expectStatusColour(page, await page.evaluate(() => getComputedStyle(document.body).color),
                               "a replay's line");
      for (const [i, { name, text, size, unread, message }] of BAD_SESSIONS.entries()) {
        if (i % 2) await dropFile(page, name, text);
        else await chooseFile(page, dir, name, text, size);
        await expectStatus(page, message);
        const read = await page.evaluate(() => window.stickscopeFilesRead);
        if (unread && read.includes(name)) throw new Error(`${name} was read before it was refused`);
        const [pageState] = await state(page);
        if (pageState !== "running") throw new Error(`after ${name} the page is ${pageState}`);
        await expectFrame(page, desktop, UP, `the replay after ${name}`);
      }
      await hold(page, ["KeyA"]);
      await expectFrame(page, desktop, UP | LEFT, "the replay and a key");
      await releaseAll(page, ["KeyA"]);
      // A bad file while a short replay goes on: its line stays when the
      // replay ends.
      await chooseFile(page, dir, "short.txt", "0 left\n300 -\n");
      await expectStatus(page, "Replaying short.txt.");
      await dropFile(page, BAD_SESSIONS[1].name, BAD_SESSIONS[1].text);
      await expectStatus(page, BAD_SESSIONS[1].message);
      await expectFrame(page, desktop, 0, "short.txt's end");
      await sleep(300);
      await expectStatus(page, BAD_SESSIONS[1].message);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
};

runCase("timeline_test", CASES);
