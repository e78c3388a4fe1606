// Captures the README's screenshot of the page: build-web/ served by
// tools/serve-web, in headless Chromium, with Up and Up-Left held.
//
//     node tools/take_web_screenshot.mjs NODE_DIR PAGE_DIR OUTPUT.png
//
// NODE_DIR is where npm installed tests/web/package-lock.json
// (build-emscripten/node after make test-web).

import { launch, puppeteerIn, serve } from "./browser.mjs";

const [nodeDir, pageDir, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: take_web_screenshot.mjs NODE_DIR PAGE_DIR OUTPUT.png");
  process.exit(2);
}
const puppeteer = puppeteerIn(nodeDir);
const HELD = ["KeyW", "KeyQ"];
const VIEWPORT = { width: 1120, height: 680 };

const { server, address } = serve(pageDir);
let chromium;
try {
  chromium = await launch(puppeteer, "chromium", ["--hide-scrollbars"]);
  const page = await chromium.browser.newPage();
  await page.setViewport(VIEWPORT);
  await page.goto(await address);
  await page.waitForFunction(() => document.body.dataset.state === "running");
  for (const code of HELD) await page.keyboard.down(code);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.screenshot({ path: output });
} finally {
  if (chromium) await chromium.close();
  server.kill();
}
