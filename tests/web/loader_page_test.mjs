// The page built with the program's pictures re-saved as palette PNGs, the
// marker with a tRNS chunk (palette_pictures.py), through the program's own
// start-up, in a real browser: it runs, and its canvas is the desktop
// program's frame for the same pictures and contacts.
//
//     node loader_page_test.mjs BROWSER palette
//
// with the environment page_test.mjs takes, and STICKSCOPE_PALETTE_PAGE (the
// page) and STICKSCOPE_PALETTE_PICTURES (the folder whose data/ holds the
// pictures).

import { serve } from "../../headless/browsers.mjs";
import {
  LEFT, UP, UP_LEFT, expectFrame, expectedFrames, hold, openPage, releaseAll, runCase,
} from "./page_test.mjs";

const env = (name) => {
  if (!process.env[name]) throw new Error(`${name} is not set`);
  return process.env[name];
};

// Keys held, and the buttons they hold: nothing, a cardinal, two at once.
const HELD = [{ keys: [], mask: 0 }, { keys: ["KeyW"], mask: UP },
              { keys: ["KeyQ", "KeyA"], mask: UP_LEFT | LEFT }];

const CASES = {
  async palette(browser) {
    const frames = expectedFrames(HELD.map(({ mask }) => mask), env("STICKSCOPE_PALETTE_PICTURES"));
    const { server, address } = serve(env("STICKSCOPE_PALETTE_PAGE"));
    try {
      const page = await openPage(browser, await address);
      for (const { keys, mask } of HELD) {
        await hold(page, keys);
        await expectFrame(page, frames, mask, `palette pictures, keys ${keys.join(" ") || "none"}`);
        await releaseAll(page, keys);
      }
    } finally {
      server.kill();
    }
  },
};

runCase("loader_page_test", CASES);
