// The page's touch stick and its layout, in a real browser: fingers put on
// the stick (in Chromium through the DevTools protocol's touch events, every
// touch point in each event; in Firefox through WebDriver BiDi's touch
// actions), a mouse, and START; each time the canvas must be the desktop
// program's frame for the contacts held, and the stick must light them. The
// zones' angles are the pad's, whose own tests check them; these check the
// wiring: where on the stick is the ring, how fingers combine, what releases
// them. The layout at five window sizes: the screen, and where touch comes
// first the stick, inside the window, nothing scrolled, at the expected
// scale.
//
//     node touch_test.mjs BROWSER CASE
//
// with the environment page_test.mjs takes.

import {
  DOWN, DOWN_LEFT, DOWN_RIGHT, HEIGHT, LEFT, LOSSES, RIGHT, UP, UP_LEFT, UP_RIGHT, WIDTH,
  browserName, dropFile, expectFrame, expectedFrames, frameTimes, openPage, runCase, sleep,
  waitForState,
} from "./page_test.mjs";
import { setViewport } from "./browser_support.mjs";

// The contacts clockwise from N, as the stick names them, and their bits.
const CLOCKWISE = [["N", UP], ["NE", UP_RIGHT], ["E", RIGHT], ["SE", DOWN_RIGHT],
                   ["S", DOWN], ["SW", DOWN_LEFT], ["W", LEFT], ["NW", UP_LEFT]];
const BIT_OF = new Map(CLOCKWISE);

// The sixteen zones, 22.5 degrees apart clockwise from N: a compass point
// closes its contact alone, the point between two closes both.
const ZONES = ["N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
               "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"].map((name, i) => ({
  name,
  degrees: 22.5 * i,
  points: i % 2 === 0 ? [CLOCKWISE[i / 2][0]]
                      : [CLOCKWISE[(i - 1) / 2][0], CLOCKWISE[((i + 1) / 2) % 8][0]],
}));

const maskOf = (points) => points.reduce((mask, point) => mask | BIT_OF.get(point), 0);

// Where fingers go: the stick's centre, and the ring as the contacts sit on
// it (the centre of the N contact), in CSS pixels of the window.
async function stickGeometry(page) {
  return page.evaluate(() => {
    document.getElementById("touch").scrollIntoView({ block: "center" });
    const centre = (element) => {
      const rect = element.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    };
    const stick = centre(document.querySelector("#stick"));
    const north = centre(document.querySelector("#stick [data-point=N]"));
    return { x: stick.x, y: stick.y, ring: stick.y - north.y,
             start: centre(document.querySelector("[aria-label=START]")) };
  });
}

// Each contact's name and the centre of its element, in CSS pixels of the
// window.
function contactCentres() {
  return [...document.querySelectorAll("#stick [data-point]")].map((element) => {
    const rect = element.getBoundingClientRect();
    return { point: element.dataset.point, x: rect.left + rect.width / 2,
             y: rect.top + rect.height / 2 };
  });
}

// The point `share` of the way from the centre to the ring, `degrees`
// clockwise from N.
function onStick(geometry, degrees, share) {
  const radians = degrees * Math.PI / 180;
  return { x: geometry.x + share * geometry.ring * Math.sin(radians),
           y: geometry.y - share * geometry.ring * Math.cos(radians) };
}

// Fingers on the page, by a name of the test's: put(finger, point) touches
// or moves, lift(finger) lifts one, cancel() cancels them all where the
// browser can.
async function fingersOn(page) {
  if (browserName === "chromium") {
    const cdp = await page.createCDPSession();
    const down = new Map();
    let ids = 0;
    const points = () => [...down.values()].map(({ id, point }) => ({ id, ...point }));
    return {
      async put(finger, point) {
        const started = !down.has(finger);
        down.set(finger, { id: started ? ++ids : down.get(finger).id, point });
        await cdp.send("Input.dispatchTouchEvent",
                       { type: started ? "touchStart" : "touchMove", touchPoints: points() });
      },
      // Chromium lifts the points a touchEnd names, the others stay down.
      async lift(finger) {
        const { id, point } = down.get(finger);
        down.delete(finger);
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [{ id, ...point }] });
      },
      async cancel() {
        down.clear();
        await cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
        return true;
      },
    };
  }
  const handles = new Map();
  return {
    async put(finger, point) {
      if (handles.has(finger)) await handles.get(finger).move(point.x, point.y);
      else handles.set(finger, await page.touchscreen.touchStart(point.x, point.y));
    },
    async lift(finger) {
      await handles.get(finger).end();
      handles.delete(finger);
    },
    async cancel() {
      console.log(`${browserName}: not tried: a cancelled touch, which WebDriver BiDi's ` +
                  "touch actions cannot give");
      return false;
    },
  };
}

// How long the stick may take to light what a touch changed.
const LIGHT_WAIT_MS = 3000;

async function litPoints(page) {
  return page.evaluate(() => [...document.querySelectorAll("#stick .lit")]
                               .map((element) => element.dataset.point).sort());
}

async function startLit(page) {
  return page.evaluate(() => document.querySelector("[aria-label=START]").classList.contains("lit"));
}

// The stick lights the contacts of `points`, and the canvas shows them. The
// stick first: it lights what it hands the program, so that a frame still
// showing the step before cannot pass for this one.
async function expectHeld(page, frames, points, what) {
  const wanted = [...points].sort().join(" ");
  const deadline = Date.now() + LIGHT_WAIT_MS;
  let lit;
  while ((lit = (await litPoints(page)).join(" ")) !== wanted && Date.now() < deadline)
    await sleep(30);
  if (lit !== wanted)
    throw new Error(`${what}: the stick lights ${lit || "nothing"}, not ${wanted || "nothing"}`);
  await expectFrame(page, frames, maskOf(points), what);
}

// How long START from the keyboard must at least hold the exit.
const KEY_START_HELD_MS = 100;

// Records, in the page, when START is lit and when it goes dark.
function recordStartLit() {
  const start = document.querySelector("[aria-label=START]");
  window.stickscopeStartLit = [];
  new MutationObserver(() => {
    window.stickscopeStartLit.push([start.classList.contains("lit"), performance.now()]);
  }).observe(start, { attributes: true, attributeFilter: ["class"] });
}

// How long START was first lit, once it has gone dark again; else null.
function startHeldMs() {
  const changes = window.stickscopeStartLit;
  const on = changes.findIndex(([lit]) => lit);
  const off = changes.findIndex(([lit], i) => i > on && !lit);
  return on >= 0 && off >= 0 ? Math.round(changes[off][1] - changes[on][1]) : null;
}

// Records, in the page, the id of the mouse's pointer once it moves.
function recordPointerId() {
  window.addEventListener("pointermove", (event) => {
    window.stickscopePointerId = event.pointerId;
  }, { once: true });
}

// The mouse's pointer pressed on START at `at` and moved a little on it,
// in one task, as the page's own events.
function pressAndMoveOnStart(at) {
  const start = document.querySelector("[aria-label=START]");
  const event = (type, dx) => new PointerEvent(type, {
    pointerId: window.stickscopePointerId, pointerType: "mouse", isPrimary: true,
    clientX: at.x + dx, clientY: at.y, buttons: 1, bubbles: true, cancelable: true });
  start.dispatchEvent(event("pointerdown", 0));
  start.dispatchEvent(event("pointermove", 4));
}

// A page on which the touch test's fingers and every zone's frame are ready.
async function touchPage(browser, url) {
  const page = await openPage(browser, url);
  return { page, geometry: await stickGeometry(page), fingers: await fingersOn(page) };
}

const ALL_FRAMES = () => expectedFrames([...new Set([0, ...ZONES.map((z) => maskOf(z.points)),
                                                     UP | DOWN, UP | LEFT])]);

// Window sizes, whether touch comes first there, and the scale the screen
// should have: a phone upright and sideways, a tablet, a large touch-first
// window, a desktop window; a phone too narrow for the screen and a window
// too short for it, where it is smoothly smaller, all of it in view (and the
// focus must not scroll); and the desktop window of 1280x800 zoomed in,
// its CSS pixels that many device pixels, where the screen is no smaller on
// the display than the 640 device pixels it has at 100 % (zoomed to 400 %
// it is scaled smoothly, larger). Where touch comes first the screen and
// the stick are in view; in a desktop window of 1280x800, at 125 % and on
// the large touch screen, the timeline and its buttons too.
const EVERYTHING = ["timeline", "record", "save", "replay"];
const AT_100 = 2 * WIDTH;
const SIZES = [
  { width: 360, height: 640, touch: true, scale: 1 },
  { width: 390, height: 844, touch: true, scale: 1 },
  { width: 844, height: 390, touch: true, scale: 1, stickBeside: true },
  { width: 768, height: 1024, touch: true, scale: 2 },
  { width: 1366, height: 1024, touch: true, scale: 3, stickBeside: true, inView: EVERYTHING },
  { width: 1280, height: 800, touch: false, scale: 2, inView: ["touch", ...EVERYTHING] },
  { width: 320, height: 568, touch: true, smooth: true },
  { width: 800, height: 300, touch: false, smooth: true },
  { width: 1024, height: 640, ratio: 1.25, touch: false, devicePixels: AT_100,
    inView: ["touch", ...EVERYTHING] },
  { width: 853, height: 533, ratio: 1.5, touch: false, devicePixels: AT_100 },
  { width: 640, height: 400, ratio: 2, touch: false, devicePixels: AT_100 },
  { width: 320, height: 200, ratio: 4, touch: false, smooth: true, devicePixels: AT_100 },
];
// The least a control may measure where touch comes first, each way, in
// CSS pixels.
const FINGER_PX = 44;

// What the page says, as a visitor reads it, where touch comes first and
// where a keyboard and a mouse do: what ends the program, how a session is
// played back, and under START what it does.
const WORDS = {
  touch: { status: "Running: START ends it.",
           session: "To play a session back: Replay… opens its file." },
  pointer: { status: "Running: Escape ends it.",
             session: "To play a session back: Replay… opens its file, or drop the file on " +
                      "the page." },
};
const START_NOTE = "ends stickscope";

// The page's layout as a script sees it.
function measureLayout() {
  const box = (element) => {
    const rect = element.getBoundingClientRect();
    return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom,
             width: rect.width, height: rect.height };
  };
  const byId = (id) => document.getElementById(id);
  const root = document.documentElement;
  const start = document.querySelector("[aria-label=START]");
  const note = byId(start.getAttribute("aria-describedby"));
  return {
    coarse: matchMedia("(pointer: coarse)").matches,
    screen: box(byId("screen")), stick: box(byId("touch")), well: box(byId("stick")),
    wellRadius: getComputedStyle(byId("stick")).borderRadius,
    ratio: window.devicePixelRatio,
    controls: [...document.querySelectorAll("button, summary, a[href], input, select, [tabindex]")]
      .filter((element) => element.id !== "screen" && element.getClientRects().length)
      .map((element) => ({ what: element.id || element.textContent.trim(), box: box(element) })),
    boxes: Object.fromEntries(["touch", "timeline", "record", "save", "replay"].map(
      (id) => [id, box(byId(id))])),
    note: note && { text: note.innerText, box: box(note) },
    status: byId("status").innerText, session: byId("session-status").innerText,
    keyTableOpen: byId("key-table").open,
    scrolled: [window.scrollX, window.scrollY],
    window: [root.clientWidth, root.clientHeight],
    page: [root.scrollWidth, root.scrollHeight],
    focused: document.activeElement === byId("screen"),
  };
}

// A window where touch coming first takes a smaller scale, and the scale
// of each (as a fresh page of either kind shows it).
const SWITCHED = { width: 800, height: 700, touch: 1, pointer: 2 };

function inside(box, [width, height]) {
  return box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
}

const CASES = {
  // Each zone, with a finger touched down there, and the centre.
  async zones(browser, url) {
    const frames = ALL_FRAMES();
    const { page, geometry, fingers } = await touchPage(browser, url);
    // Each contact is drawn at its compass point, so that the one lit is
    // under the finger.
    for (const { point, x, y } of await page.evaluate(contactCentres)) {
      const wanted = 45 * CLOCKWISE.findIndex(([name]) => name === point);
      const degrees = (Math.atan2(x - geometry.x, geometry.y - y) * 180 / Math.PI + 360) % 360;
      if (Math.abs(degrees - wanted) > 1)
        throw new Error(`the ${point} contact is drawn ${degrees.toFixed(0)} degrees ` +
                        `clockwise from N, not ${wanted}`);
    }
    for (const zone of ZONES) {
      await fingers.put("one", onStick(geometry, zone.degrees, 0.8));
      await expectHeld(page, frames, zone.points, `a finger at ${zone.name}`);
      await fingers.lift("one");
      await expectHeld(page, frames, [], `the finger at ${zone.name} lifted`);
    }
    // Half way to the ring is the pad's half-way push; beyond the ring, and
    // off the stick, the stick is all the way out (2.04 times the ring out
    // is where a push taken as it is would overflow the pad's arithmetic).
    const pushes = [
      { what: "at the centre", share: 0, points: [] },
      { what: "a little less than half way out", share: 0.45, points: [] },
      { what: "a little more than half way out", share: 0.55, points: ["E"] },
      { what: "beyond the ring", share: 1.25, points: ["E"] },
      { what: "slid off the stick", share: 2.04, points: ["E"] },
    ];
    for (const { what, share, points } of pushes) {
      await fingers.put("one", onStick(geometry, 90, share));
      await expectHeld(page, frames, points, `a finger E ${what}`);
    }
    await fingers.lift("one");
    await expectHeld(page, frames, [], "the finger slid off the stick lifted");
  },

  // One finger round the ring without lifting, in small steps sent without
  // waiting for a frame, the frame checked at every zone.
  async slide(browser, url) {
    const frames = ALL_FRAMES();
    const { page, geometry, fingers } = await touchPage(browser, url);
    const STEPS_A_ZONE = 5;
    await fingers.put("one", onStick(geometry, 0, 0.8));
    for (const zone of [...ZONES.slice(1), ZONES[0]]) {
      for (let step = STEPS_A_ZONE - 1; step >= 0; --step)
        await fingers.put("one", onStick(geometry, zone.degrees - step * 22.5 / STEPS_A_ZONE, 0.8));
      await expectHeld(page, frames, zone.points, `sliding, at ${zone.name}`);
    }
    await fingers.lift("one");
    await expectHeld(page, frames, [], "the sliding finger lifted");
  },

  // Two fingers combine (Up with Down, as a worn stick gives), and combine
  // with keys; lifting one leaves the other's; a cancel releases them all;
  // a finger combines with a session replayed.
  async fingers(browser, url) {
    const frames = ALL_FRAMES();
    const { page, geometry, fingers } = await touchPage(browser, url);
    await fingers.put("up", onStick(geometry, 0, 0.8));
    await fingers.put("down", onStick(geometry, 180, 0.8));
    await expectHeld(page, frames, ["N", "S"], "fingers at N and S");
    await fingers.lift("up");
    await expectHeld(page, frames, ["S"], "the finger at N lifted");
    await page.keyboard.down("KeyW");
    await expectFrame(page, frames, UP | DOWN, "a finger at S, the key W");
    await fingers.lift("down");
    await expectFrame(page, frames, UP, "the finger at S lifted, W still down");
    await page.keyboard.up("KeyW");
    await expectHeld(page, frames, [], "W released");
    await fingers.put("up", onStick(geometry, 0, 0.8));
    await fingers.put("left", onStick(geometry, 270, 0.8));
    await expectHeld(page, frames, ["N", "W"], "fingers at N and W");
    if (await fingers.cancel()) await expectHeld(page, frames, [], "the touches cancelled");
    else for (const finger of ["up", "left"]) await fingers.lift(finger);
    // And with a session replayed.
    await dropFile(page, "up.txt", "0 up\n60000 -\n");
    await expectFrame(page, frames, UP, "up.txt replayed");
    await fingers.put("down", onStick(geometry, 180, 0.8));
    await expectFrame(page, frames, UP | DOWN, "a finger at S while up.txt holds Up");
    await fingers.lift("down");
    await expectFrame(page, frames, UP, "the finger at S lifted, up.txt still replayed");
  },

  // START ends the program, with a finger on the stick: the last frame is
  // the finger's.
  async start(browser, url) {
    const frames = ALL_FRAMES();
    const { page, geometry, fingers } = await touchPage(browser, url);
    await fingers.put("up", onStick(geometry, 0, 0.8));
    await expectHeld(page, frames, ["N"], "a finger at N");
    await fingers.put("start", geometry.start);
    await waitForState(page, "ended");
    if (!(await startLit(page))) throw new Error("START is not lit while touched");
    const shown = (await frameTimes(page)).length;
    await fingers.put("up", onStick(geometry, 90, 0.8));
    await sleep(300);
    const after = (await frameTimes(page)).length;
    if (after !== shown) throw new Error(`${after - shown} frames drawn after START`);
    await expectFrame(page, frames, UP, "the last frame");
    // START from the keyboard, with no pointer: Tab to it, then Enter. It
    // holds the exit long enough for a frame to see it even when frames
    // come late: at least 100 ms, six frames.
    const other = await openPage(browser, url);
    await other.evaluate(recordStartLit);
    await other.focus("[aria-label=START]");
    await other.keyboard.press("Enter");
    await waitForState(other, "ended");
    const held = await other.waitForFunction(startHeldMs, { timeout: 3000 }).catch(() => {
      throw new Error("START from the keyboard is still held 3 s later");
    });
    if ((await held.jsonValue()) < KEY_START_HELD_MS)
      throw new Error(`START from the keyboard was held ${await held.jsonValue()} ms`);
    // A pointer that moves on START still holds the exit, and closes no
    // contact of the stick, even when it moves before any frame has seen
    // it: the page's own pointer events, down and moved in one task, with
    // the mouse's pointer id (a real mouse moved there first).
    const third = await openPage(browser, url);
    const start = (await stickGeometry(third)).start;
    await third.evaluate(recordPointerId);
    await third.mouse.move(start.x, start.y);
    await third.waitForFunction(() => window.stickscopePointerId !== undefined, { timeout: 3000 });
    await third.evaluate(pressAndMoveOnStart, start);
    await waitForState(third, "ended").catch(async (error) => {
      throw new Error(`a pointer moved on START, the stick lighting ` +
                      `${(await litPoints(third)).join(" ") || "nothing"}: ${error.message}`);
    });
    const lit = await litPoints(third);
    if (lit.length || !(await startLit(third)))
      throw new Error(`a pointer moved on START: the stick lights ${lit.join(" ") || "nothing"}, ` +
                      `START ${(await startLit(third)) ? "lit" : "not lit"}`);
  },

  // Losing the window's focus or being hidden releases what touch holds; a
  // new touch holds again.
  async release(browser, url) {
    const frames = ALL_FRAMES();
    for (const loss of ["the window loses the focus", "the page is hidden"]) {
      const { page, geometry, fingers } = await touchPage(browser, url);
      await fingers.put("up", onStick(geometry, 0, 0.8));
      await fingers.put("left", onStick(geometry, 270, 0.8));
      await expectHeld(page, frames, ["N", "W"], `before ${loss}`);
      await LOSSES[loss](browser, page);
      await expectHeld(page, frames, [], `touch still held after ${loss}`);
      await fingers.lift("up");
      await fingers.lift("left");
      await fingers.put("up", onStick(geometry, 0, 0.8));
      await expectHeld(page, frames, ["N"], `touched again after ${loss}`);
      await page.close();
    }
  },

  // A mouse is one finger: pressed, dragged, taken off the stick, let go.
  async mouse(browser, url) {
    const frames = ALL_FRAMES();
    const { page, geometry } = await touchPage(browser, url);
    const east = onStick(geometry, 90, 0.8);
    await page.mouse.move(east.x, east.y);
    await expectHeld(page, frames, [], "the mouse over E, not pressed");
    await page.mouse.down();
    await expectHeld(page, frames, ["E"], "the mouse pressed at E");
    for (const [degrees, share, points] of [[135, 0.8, ["SE"]], [180, 0.8, ["S"]],
                                            [180, 2.04, ["S"]]]) {
      const to = onStick(geometry, degrees, share);
      await page.mouse.move(to.x, to.y, { steps: 4 });
      await expectHeld(page, frames, points, `the mouse dragged to ${points} ${share} out`);
    }
    await page.mouse.up();
    await expectHeld(page, frames, [], "the mouse let go");
    // A mouse's pointer cancelled by the browser (as when it takes the
    // pointer for a drag of its own) lets go of its contacts too; the
    // cancel is the page's own event, for the real mouse's pointer.
    await page.evaluate(recordPointerId);
    await page.mouse.move(east.x, east.y);
    await page.mouse.down();
    await expectHeld(page, frames, ["E"], "the mouse pressed at E again");
    await page.evaluate(() => document.querySelector("#stick").dispatchEvent(
      new PointerEvent("pointercancel", { pointerId: window.stickscopePointerId,
                                          pointerType: "mouse", bubbles: true })));
    await expectHeld(page, frames, [], "the mouse's pointer cancelled");
    await page.mouse.up();
  },

  // The device becoming touch-first and then not, in a window of one
  // size: the screen takes each kind's scale and the page its words; once
  // the program has ended, a change of kind leaves the page saying so.
  async kind(browser, url) {
    if (browserName !== "chromium") {
      console.log(`${browserName}: not tried: a change of pointer kind, which needs touch emulation`);
      return;
    }
    const page = await browser.newPage();
    await setViewport(page, { width: SWITCHED.width, height: SWITCHED.height });
    await page.goto(url);
    await waitForState(page, "running");
    await page.evaluate(() => { window.stickscopeLoaded = true; });
    // Through the DevTools protocol, as puppeteer's setViewport would load
    // the page again to change it.
    const cdp = await page.createCDPSession();
    const become = async (touch, state) => {
      const what = touch ? "become touch-first" : "no longer touch-first";
      await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: touch, maxTouchPoints: 1 });
      await page.waitForFunction((touch) => matchMedia("(pointer: coarse)").matches === touch,
                                 { timeout: 5000 }, touch).catch(() => {
        throw new Error(`${what}: touch first is not as emulated`);
      });
      // The page's own listeners take the change in one event: the scale's
      // first, then the words'.
      const wanted = SWITCHED[touch ? "touch" : "pointer"];
      await page.waitForFunction((scale, width) => document.getElementById("screen")
        .getBoundingClientRect().width === scale * width, { timeout: 5000 }, wanted, WIDTH).catch(() => {});
      const seen = await page.evaluate(measureLayout);
      if (!await page.evaluate(() => window.stickscopeLoaded))
        throw new Error(`${what}: the page was loaded again`);
      const scale = seen.screen.width / WIDTH;
      if (scale !== wanted) throw new Error(`${what}: the screen is at ${scale}x, not ${wanted}x`);
      const words = state === "ended" ? "stickscope has ended." : WORDS[touch ? "touch" : "pointer"].status;
      if (seen.status !== words) throw new Error(`${what}: the page says "${seen.status}", not "${words}"`);
    };
    await become(false, "running");
    await become(true, "running");
    await become(false, "running");
    await page.keyboard.down("Escape");
    await waitForState(page, "ended");
    await page.keyboard.up("Escape");
    await become(true, "ended");
    await become(false, "ended");
  },

  async layout(browser, url) {
    for (const size of SIZES) {
      const what = `${size.width}x${size.height}${size.touch ? ", touch first" : ""}` +
                   `${size.ratio ? `, zoomed to ${size.ratio * 100} %` : ""}`;
      if (size.touch && browserName !== "chromium") {
        console.log(`${browserName}: not tried: ${what}, which needs touch emulation`);
        continue;
      }
      const page = await browser.newPage();
      await setViewport(page, { width: size.width, height: size.height, isMobile: size.touch,
                               hasTouch: size.touch, deviceScaleFactor: size.ratio || 1 });
      await page.goto(url);
      await waitForState(page, "running");
      const seen = await page.evaluate(measureLayout);
      const fault = (text) => new Error(`${what}: ${text}: ${JSON.stringify(seen)}`);
      if (seen.coarse !== size.touch) throw fault("touch first is not as emulated");
      if (size.scale &&
          (seen.screen.width !== WIDTH * size.scale || seen.screen.height !== HEIGHT * size.scale))
        throw fault(`the screen is not at ${size.scale}x`);
      const devicePixels = seen.screen.width * seen.ratio;
      // Within half a device pixel, as the browser lays boxes out in steps.
      if (size.devicePixels && !size.smooth && devicePixels % WIDTH > 0.5 &&
          WIDTH - devicePixels % WIDTH > 0.5)
        throw fault(`the screen's pixels are not whole device pixels (${devicePixels} wide)`);
      if (devicePixels < (size.devicePixels || 0) - 0.5)
        throw fault(`the screen is ${devicePixels} device pixels wide, fewer than at 100 %`);
      if (size.smooth && (seen.screen.width >= WIDTH ||
                          Math.abs(seen.screen.width * HEIGHT / WIDTH - seen.screen.height) > 0.5))
        throw fault("the screen is not smoothly smaller, its shape kept");
      if (!inside(seen.screen, seen.window)) throw fault("the screen is not all in the window");
      if (seen.well.width !== seen.well.height || seen.wellRadius !== "50%")
        throw fault("the stick is not round");
      if (size.touch) {
        const small = seen.controls.filter(({ box }) => box.width < FINGER_PX || box.height < FINGER_PX);
        if (small.length)
          throw fault(`controls smaller than ${FINGER_PX}x${FINGER_PX}: ` +
                      small.map(({ what, box }) => `${what} ${box.width}x${box.height}`).join(", "));
      }
      if (size.touch && !inside(seen.stick, seen.window))
        throw fault("the stick is not all in the window");
      for (const id of size.inView || [])
        if (!inside(seen.boxes[id], seen.window)) throw fault(`#${id} is not all in the window`);
      if (seen.keyTableOpen) throw fault("the key table is open");
      const words = WORDS[size.touch ? "touch" : "pointer"];
      if (seen.status !== words.status || seen.session !== words.session)
        throw fault(`the page says ${JSON.stringify([seen.status, seen.session])}, not ` +
                    JSON.stringify([words.status, words.session]));
      if (!seen.note || seen.note.text !== START_NOTE)
        throw fault(`START is not described as "${START_NOTE}"`);
      if ((size.touch || size.inView) && !inside(seen.note.box, seen.window))
        throw fault("what START does is not in the window");
      if (size.stickBeside && seen.stick.left < seen.screen.right)
        throw fault("the stick is not beside the screen");
      if (seen.scrolled[0] !== 0 || seen.scrolled[1] !== 0) throw fault("the page is scrolled");
      if (seen.page[0] > seen.window[0]) throw fault("the page is wider than the window");
      if (!seen.focused) throw fault("the screen does not have the keyboard's focus");
      console.log(`${what}: screen ${seen.screen.width}x${seen.screen.height} ` +
                  `(${devicePixels} device pixels wide) at ${seen.screen.left},${seen.screen.top}, ` +
                  `stick at ${seen.stick.left},${seen.stick.top}`);
      await page.close();
    }
  },
};

runCase("touch_test", CASES);
