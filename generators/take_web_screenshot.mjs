// Captures the README's screenshots of the page: build-web/ served by
// tools/serve-web, in headless Chromium. In a desktop window of 1280x800,
// with Up held by its key, then Up-Left too; or, given `phone`, on a phone
// held upright (touch first), with a finger at NNW and one at S on the touch
// stick. Each held long enough for the timeline to show it.
//
//     node generators/take_web_screenshot.mjs NODE_DIR PAGE_DIR OUTPUT.png [phone]
//
// NODE_DIR is where npm installed tests/web/package-lock.json
// (build-emscripten/node after make test-web).

import { launch, puppeteerIn, serve } from "../headless/browsers.mjs";

const [nodeDir, pageDir, output, kind = "desktop"] = process.argv.slice(2);
if (!output || !["desktop", "phone"].includes(kind)) {
  console.error("usage: take_web_screenshot.mjs NODE_DIR PAGE_DIR OUTPUT.png [phone]");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
// Pressed one after the other, HOLD_MS apart.
const HELD = ["KeyW", "KeyQ"];
const HOLD_MS = 1200;
const VIEWPORT = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true };
// Where the fingers go: degrees clockwise from N, at 80 % of the way to the
// ring of contacts.
const FINGERS = [-22.5, 180];
const FINGER_OUT = 0.8;

// Puts the fingers down through the DevTools protocol's touch events.
async function touchStick(page) {
  const { x, y, ring } = await page.evaluate(() => {
    const centre = (element) => {
      const rect = element.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    };
    const stick = centre(document.querySelector("#stick"));
    const north = centre(document.querySelector("#stick [data-point=N]"));
    return { ...stick, ring: stick.y - north.y };
  });
  const touchPoints = FINGERS.map((degrees, id) => ({
    id, x: x + FINGER_OUT * ring * Math.sin(degrees * Math.PI / 180),
    y: y - FINGER_OUT * ring * Math.cos(degrees * Math.PI / 180) }));
  const cdp = await page.createCDPSession();
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints });
}

const { server, address } = serve(pageDir);
let chromium;
try {
  chromium = await launch(puppeteer, ["--hide-scrollbars"]);
  const page = await chromium.browser.newPage();
  await page.setViewport(kind === "phone" ? PHONE : VIEWPORT);
  await page.goto(await address);
  await page.waitForFunction(() => document.body.dataset.state === "running");
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  if (kind === "phone") {
    await touchStick(page);
    await sleep(HOLD_MS * HELD.length);
  } else {
    for (const code of HELD) {
      await page.keyboard.down(code);
      await sleep(HOLD_MS);
    }
  }
  await page.screenshot({ path: output });
} finally {
  if (chromium) await chromium.close();
  server.kill();
}
