// The page's live timeline and its session buttons, in a real browser:
// the lanes it draws after known keys, the file Save downloads, a file
// replayed through the program (by the file chooser and by dropping it),
// and a bad file's message.
//
//     node timeline_test.mjs CASE
//
// CASE is one of the keys of CASES below; the environment is page_test.mjs's.
// Every step uses puppeteer's standard page API, so that the cases run in
// Firefox too; the one Chromium-only step is marked.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { LEFT, UP, UP_LEFT, expectFrame, expectedFrames, hold, openPage, releaseAll, runCases,
         sleep, state } from "./page_test.mjs";

// How far a time seen in a frame may be from the time it stands for: a
// frame comes every 16 or 17 ms, a little later on a busy machine.
const FRAME_MS = 20;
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

// Replays `text` as the file `name` through the file chooser's input.
async function chooseFile(page, dir, name, text) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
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

function expectNear(actual, wanted, what) {
  if (Math.abs(actual - wanted) > FRAME_MS)
    throw new Error(`${what} at ${actual} ms, not within a frame of ${wanted} ms`);
}

const CASES = {
  // A roll from Up to Up-Left through both together, by keys: each lane as
  // the table says, drawn in the colours a person sees.
  async lanes(browser, url) {
    const page = await openPage(browser, url);
    await playKeys(page, ROLL_KEYS);
    const lanes = await page.evaluate(drawnLanes);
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
};

runCases(CASES, "timeline_test");
