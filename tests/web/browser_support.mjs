// Test steps that an older browser cannot take: the WebDriver BiDi command
// puppeteer sends for each, and the release that has it. Firefox ESR 140
// (Debian 12's without its security updates) knows neither command; ESR
// 153 knows both. Where a command is missing, the step says so in one line,
// naming the browser and what it needs, and the test goes on with what the
// browser can do.

const NEEDED = {
  "emulation.setScreenOrientationOverride": "Firefox ESR 153 or later",
  "browser.setDownloadBehavior": "Firefox ESR 153 or later",
};

// The command of NEEDED that `error` says the browser does not know, or null.
function unknownCommand(error) {
  const match = /unknown command (\S+)/.exec(error.message);
  return match && NEEDED[match[1]] ? match[1] : null;
}

// "firefox 140.12.0: not tried: WHAT, which needs ... (COMMAND); INSTEAD".
async function sayLacking(browser, what, command, instead) {
  const version = (await browser.version()).replace("/", " ");
  console.log(`${version}: not tried: ${what}, which needs ${NEEDED[command]} (${command}); ` +
              instead);
}

const said = new Set();

// page.setViewport. puppeteer sets the size and the screen's orientation
// together; where the browser cannot set the orientation, the window still
// takes its size (said once a run), which is what the tests look at.
export async function setViewport(page, viewport) {
  try {
    await page.setViewport(viewport);
  } catch (error) {
    const command = unknownCommand(error);
    if (command !== "emulation.setScreenOrientationOverride") throw error;
    if (!said.has(command)) {
      said.add(command);
      await sayLacking(page.browser(), "the screen's orientation", command,
                       "the window is sized without it");
    }
    const { width, height, deviceScaleFactor = 0 } = viewport;
    await page.waitForFunction((w, h, ratio) => innerWidth === w && innerHeight === h &&
                                                (!ratio || devicePixelRatio === ratio),
                               { timeout: 5000 }, width, height, deviceScaleFactor)
      .catch(() => { throw new Error(`the window did not take the size ${width}x${height}`); });
  }
}

// A browser context whose downloads go to `dir`; null where the browser
// cannot say where downloads go, having said that `what` is not tried and
// what is done `instead`.
export async function downloadingContext(browser, dir, what, instead) {
  try {
    return await browser.createBrowserContext({
      downloadBehavior: { policy: "allow", downloadPath: dir } });
  } catch (error) {
    const command = unknownCommand(error);
    if (!command) throw error;
    await sayLacking(browser, what, command, instead);
    return null;
  }
}
