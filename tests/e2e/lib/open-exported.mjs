// Plays an exported one-file tour in Chromium for a test that is not a node test (the desktop
// editor's): opens the file from its file: address, checks that the start scene shows its colour,
// then clicks the navigation hotspot of each scene in turn and checks the next colour.
//
//   node open-exported.mjs FILE SHOT-NAME COLOUR...     (colours as #rrggbb, one per scene in order)
//
// Prints one JSON line {ok, seen, errors, failure?} and exits 0 when every colour showed, else 1.
// Screenshots go to test-artifacts/SHOT-NAME-N.png, one per scene.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { ARTIFACTS, launchBrowser } from './harness.mjs';
import { pngPixel } from './exportedPage.mjs';

const [file, shotName, ...colours] = process.argv.slice(2);
const want = colours.map((c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)));
// Left and right of the middle, where neither the hotspot nor the control bar stands.
const POINTS = [
  [120, 200],
  [680, 200],
];
const near = (rgb, target) => rgb.every((v, i) => Math.abs(v - target[i]) <= 40);

const outcome = { ok: false, seen: [], errors: [] };
let browser;
try {
  if (!file || want.length === 0 || want.some((c) => c.some(Number.isNaN))) throw new Error('usage: open-exported.mjs FILE SHOT-NAME #rrggbb...');
  mkdirSync(ARTIFACTS, { recursive: true });
  browser = await launchBrowser({ webgl: true });
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => outcome.errors.push(e.message));
  await page.setViewportSize({ width: 800, height: 500 });
  await page.goto(pathToFileURL(resolve(file)).href);
  await page.waitForSelector('#pano canvas', { timeout: 60000 });

  for (const [i, target] of want.entries()) {
    if (i > 0) {
      const hotspot = page.locator('.skyweavejs-hotspot:visible');
      await hotspot.first().waitFor({ timeout: 30000 });
      if ((await hotspot.count()) !== 1) throw new Error(`scene ${i} shows ${await hotspot.count()} hotspots, not one`);
      // Its title is set in the tour's own type, not the browser's default serif.
      const font = await hotspot.locator('.skyweavejs-hotspot-label').evaluate((e) => getComputedStyle(e).fontFamily).catch(() => null);
      if (font !== null && /^(serif|"?times)/i.test(font)) throw new Error(`scene ${i}'s hotspot title is set in ${font}`);
      await hotspot.click();
    }
    // The transition fades over a moment; the colour settles after it.
    let pixels = [];
    for (let n = 0; n < 60; n++) {
      await page.waitForTimeout(250);
      const png = await page.screenshot();
      pixels = POINTS.map(([x, y]) => pngPixel(png, x, y));
      if (pixels.every((p) => near(p, target))) break;
    }
    await page.screenshot({ path: join(ARTIFACTS, `${shotName}-${i + 1}.png`) });
    outcome.seen.push(pixels);
    if (!pixels.every((p) => near(p, target))) throw new Error(`scene ${i + 1} shows ${JSON.stringify(pixels)}, not ${colours[i]}`);
  }
  outcome.ok = outcome.errors.length === 0;
  if (!outcome.ok) outcome.failure = 'the page raised errors';
} catch (e) {
  outcome.failure = e instanceof Error ? e.message : String(e);
} finally {
  await browser?.close().catch(() => {});
}
console.log(JSON.stringify(outcome));
process.exit(outcome.ok ? 0 : 1);
