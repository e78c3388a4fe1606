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

import { LEFT, UP, UP_LEFT, expectFrame, expectedFrames, hold, openPage, releaseAll,
         runCase, sleep, state, waitForState } from "./page_test.mjs";

const SOURCE_DIR = process.env.STICKSCOPE_SOURCE_DIR;
const SESSION_TIMELINE = process.env.STICKSCOPE_SESSION_TIMELINE;
if (!SESSION_TIMELINE) throw new Error("STICKSCOPE_SESSION_TIMELINE is not set");

// The step of the page's clock in Firefox.
const CLOCK_STEP_MS = 1;
// A state shorter than this is a transient.
const TRANSIENT_MS = 50;
// How long each step of a sequence is held: long enough to be no transient,
// and for the canvas to be read back while it shows.
const STEP_MS = 400;

// The buttons' lanes, then the rules', top to bottom.
const CONTACT_LANES = ["up", "up_left", "left", "down_left", "down", "down_right", "right",
                       "up_right", "exit"];
const RULE_LANES = ["16-WAY", "CARDINAL FIRST", "DIAGONAL FIRST", "EXCLUSIVE", "4-WAY CW",
                    "4-WAY CCW"];

// The timeline's colours, as a person sees them.
const LIT = [255, 190, 40];
const WARNING = [220, 80, 50];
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
const ROLL_CONTACTS = { up: [false, true, false], up_left: [false, true, false] };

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

// The page's session buttons, by their place on the page.
const click = (page, id) => page.click(`#${id}`);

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

// Replays `text` as the file `name` dropped on the page.
function dropFile(page, name, text) {
  return page.evaluate((name, text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name, { type: "text/plain" }));
    for (const type of ["dragover", "drop"])
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true,
                                                        cancelable: true }));
  }, name, text);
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

// Bad session files and the one line the page shows for each.
const BAD_SESSIONS = [
  { name: "back.txt", text: "# stickscope session\n0 -\n500 up\n400 left\n",
    message: "back.txt:4: time 400 goes back from 500" },
  { name: "typo.txt", text: "0 up+upleft\n", message: "typo.txt:1: unknown button 'upleft'" },
  // Refused before it is read: a hole on the disk, which reading would take.
  { name: "huge.txt", size: 64 * 1024 * 1024 + 1,
    message: "huge.txt: more than 64 MiB, too large to be a session" },
];

const CASES = {
  // A roll from Up to Up-Left through both together, by keys: each lane as
  // the table says, drawn in the colours a person sees.
  async lanes(browser, url) {
    const page = await openPage(browser, url);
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
  },

  // Record, the roll by keys, Stop, Save: the downloaded file is the
  // header, then a line for the first frame after Record and for each
  // change, timed by the frame that saw its key, and last the frame before
  // Stop. The desktop reads it as what the page lit; replayed, it gives the
  // desktop's frames in turn.
  async save(browser, url) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "stickscope-save-"));
    try {
      const context = await browser.createBrowserContext({
        downloadBehavior: { policy: "allow", downloadPath: dir } });
      const page = await openPage(context, url);
      await page.evaluate(recordInputTimes);
      await click(page, "record");
      await playKeys(page, ROLL_KEYS);
      await click(page, "record");
      await click(page, "save");
      const text = await downloaded(dir, "stickscope-session.txt");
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
      const read = execFileSync(SESSION_TIMELINE, [path.join(dir, "stickscope-session.txt")],
                                { encoding: "utf8" }).trim().split("\n").map((l) => l.split("\t"));
      const readSets = read.map(([, , held]) => held);
      if (!same(readSets, ["-", "up", "up+up_left", "up_left", "-"]))
        throw new Error(`the desktop reads the sets ${readSets}`);
      const lanes = await page.evaluate(drawnLanes);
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
      const desktop = expectedFrames([0, UP, UP | UP_LEFT, UP_LEFT]);
      await chooseFile(page, dir, "saved.txt", text);
      for (const mask of [UP, UP | UP_LEFT, UP_LEFT, 0])
        await expectFrame(page, desktop, mask, `the saved file replayed, 0x${mask.toString(16)}`);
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
      await chooseFile(page, dir, "roll.txt", ROLL_SESSION);
      await expectStatus(page, "Replaying roll.txt.");
      for (const mask of ROLL_FRAMES)
        await expectFrame(page, desktop, mask, `roll.txt replayed, 0x${mask.toString(16)}`);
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
      await dropFile(page, "dropped.txt", "0 up+left\n500 -\n");
      await expectFrame(page, desktop, UP | LEFT, "dropped.txt replayed");
      await expectFrame(page, desktop, 0, "dropped.txt's end");
      // The desktop's worked example, which ends with the exit button, ends
      // the program as Escape does.
      const example = fs.readFileSync(path.join(SOURCE_DIR, "docs", "timeline-example.txt"), "utf8");
      await dropFile(page, "timeline-example.txt", example);
      await expectFrame(page, desktop, UP, "timeline-example.txt replayed");
      await waitForState(page, "ended");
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
      const desktop = expectedFrames([UP, UP | LEFT]);
      const page = await openPage(browser, url);
      await chooseFile(page, dir, "long.txt", "0 up\n60000 -\n");
      await expectFrame(page, desktop, UP, "long.txt replayed");
      for (const [i, { name, text, size, message }] of BAD_SESSIONS.entries()) {
        if (i % 2) await dropFile(page, name, text);
        else await chooseFile(page, dir, name, text, size);
        await expectStatus(page, message);
        const [pageState] = await state(page);
        if (pageState !== "running") throw new Error(`after ${name} the page is ${pageState}`);
        await expectFrame(page, desktop, UP, `the replay after ${name}`);
      }
      await hold(page, ["KeyA"]);
      await expectFrame(page, desktop, UP | LEFT, "the replay and a key");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
};

runCase("timeline_test", CASES);
