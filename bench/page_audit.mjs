// Lighthouse's audit of the browser build's page on its mobile preset (a
// phone's screen, a slow network and CPU simulated), in Debian's Chromium:
// its four scores, each wanted at 100, and the figures behind the
// performance score; what lost points where one is not. A score under 100
// ends it with status 1, but for performance's: its simulated timings take
// the machine's own, which a loaded machine makes slower, so that one is
// said and left to a person to judge.
//
//     node page_audit.mjs LIGHTHOUSE_DIR PAGE_DIR
//
// LIGHTHOUSE_DIR is where npm installed bench/audit/package.json;
// PAGE_DIR the page's folder, served here as a web host would. Not a test:
// the simulated timings take the machine's own, which a loaded machine
// makes slower.

import { spawnSync } from "node:child_process";
import path from "node:path";

import { serve } from "../headless/browsers.mjs";

const [lighthouseDir, pageDir] = process.argv.slice(2);
if (!lighthouseDir || !pageDir) {
  console.error("usage: page_audit.mjs LIGHTHOUSE_DIR PAGE_DIR");
  process.exit(2);
}
const FIGURES = ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
                 "cumulative-layout-shift", "speed-index"];
const AUDIT_SECONDS = 240;

const { server, address } = serve(pageDir);
let failed = false;
try {
  const run = spawnSync(process.execPath, [
    path.join(lighthouseDir, "node_modules", "lighthouse", "cli", "index.js"), await address,
    "--output=json", "--output-path=stdout", "--quiet", "--form-factor=mobile",
    "--chrome-flags=--headless=new --no-sandbox"],
    // Lighthouse finds Debian's chromium on the PATH; STICKSCOPE_CHROMIUM
    // names another, as for the page's tests.
    { env: process.env.STICKSCOPE_CHROMIUM ? { ...process.env, CHROME_PATH: process.env.STICKSCOPE_CHROMIUM }
                                           : process.env,
      maxBuffer: 256 << 20, timeout: AUDIT_SECONDS * 1000, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`Lighthouse failed: ${run.error || run.stderr.trim()}`);
  const report = JSON.parse(run.stdout);
  for (const [name, category] of Object.entries(report.categories)) {
    const score = Math.round(category.score * 100);
    console.log(`${category.title}: ${score}`);
    if (score < 100) {
      if (name === "performance")
        console.log("  performance: under 100, on a machine as busy as this one is now");
      else
        failed = true;
      for (const ref of category.auditRefs) {
        const audit = report.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1)
          console.log(`  ${name}: ${audit.title}: ${audit.displayValue || audit.score}`);
      }
    }
  }
  console.log(FIGURES.map((id) => `${report.audits[id].title} ${report.audits[id].displayValue}`)
    .join("; "));
} catch (error) {
  console.error(`page_audit: ${error.message}`);
  failed = true;
} finally {
  server.kill();
}
process.exit(failed ? 1 : 0);
