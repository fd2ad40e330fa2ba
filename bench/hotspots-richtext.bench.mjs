#!/usr/bin/env node
// One keystroke in an information hotspot's rich-text editor (the properties panel) with 300
// hotspots in the scene, in headless Chromium (SwiftShader): with the editing canvas mounted
// beside the panel, against the same keystroke with the canvas unmounted, on one page, runs
// interleaved. Each run times the typed character until every reaction to it has run (the
// editor's update, the store write, Vue's flush with the canvas's watchers).
// Usage: node bench/hotspots-richtext.bench.mjs [runs]
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { bandedPng } from '../frontend/runtime/demo/generate-panoramas.mjs';

const RUNS = Number(process.argv[2] ?? (process.env.BENCH_QUICK ? 5 : 21));
const HOTSPOTS = 300;
const PANORAMA = bandedPng(1024, 512);
const FRONTEND = join(ROOT, 'frontend');

const require = createRequire(join(FRONTEND, 'package.json'));
const { build } = await import(pathToFileURL(require.resolve('vite')).href);
const out = mkdtempSync(join(tmpdir(), 'trelluna-richtext-bench-'));
await build({
  // The editor's own configuration (its plugins make the page scripts), on the bench page.
  configFile: join(FRONTEND, 'vite.config.ts'),
  root: join(FRONTEND, 'e2e', 'hotspots-richtext-bench'),
  base: './',
  logLevel: 'error',
  build: { outDir: out, emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 8000 },
});
const server = await serveFolder(out);
const browser = await launchBrowser({ webgl: true });

async function openPage() {
  const page = await browser.context.newPage();
  await page.route('**/bench-pano.png', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PANORAMA }));
  await page.addInitScript(() => localStorage.setItem('trelluna.locale', 'en'));
  await page.goto(`${server.url}/index.html`);
  await page.evaluate((count) => {
    const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
    window.__store = (id) => stores.get(id);
    const types = ['nav', 'info', 'url', 'media'];
    const hotspots = [];
    for (let j = 0; j < count; j++)
      hotspots.push({ id: `h_${j}`, type: types[j % 4], title: `Hotspot ${j}`, content: j === 1 ? '<p>Open daily</p>' : undefined, position: { hlookat: (j * 1.2) % 360 - 180, vlookat: (j % 9) * 4 - 16 } });
    const scene = { id: 's0', title: 'Hall', source: { url: 'bench-pano.png' }, initialView: { hlookat: 0, vlookat: 0, fov: 90 }, hotspots };
    window.__store('project').loadFile({ version: 1, meta: { id: 'b', name: 'bench' }, tour: { scenes: [scene], settings: { startScene: 's0' } }, skin: {}, skinLayout: {}, snapshots: [], editor: {} });
    window.__store('selection').selectScene('s0');
    window.__store('selection').selectHotspot('h_1');
  }, HOTSPOTS);
  await page.waitForFunction(() => document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === 's0', null, { timeout: 60000 });
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid=canvas-host] [data-hotspot-id]').length >= n, HOTSPOTS, { timeout: 60000 });
  await page.locator('[data-field=content] .ProseMirror').click();
  await page.keyboard.press('End');
  await page.waitForTimeout(500);
  return page;
}

/** Mounts or unmounts the canvas, then lets it settle outside the timing. */
async function setCanvas(page, on) {
  await page.evaluate((v) => window.bench.setCanvas(v), on);
  if (on) await page.waitForFunction((n) => document.querySelectorAll('[data-testid=canvas-host] [data-hotspot-id]').length >= n, HOTSPOTS, { timeout: 60000 });
  await page.waitForTimeout(300);
  await page.locator('[data-field=content] .ProseMirror').focus();
}

/** One timed keystroke; resolves to milliseconds. */
async function keystroke(page) {
  await page.evaluate(() => {
    window.__t0 = null;
    const target = document.querySelector('[data-field=content] .ProseMirror');
    target.addEventListener('keydown', () => (window.__t0 = performance.now()), { once: true, capture: true });
  });
  await page.keyboard.type('a');
  return page.evaluate(async () => {
    // Everything queued by the key (microtasks, Vue's flush, observers) runs before a new task.
    // No frame is waited for: under software GL the canvas's own drawing of the panorama would
    // swamp what the keystroke costs.
    await new Promise((resolve) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => resolve();
      ch.port2.postMessage(0);
    });
    const ms = performance.now() - window.__t0;
    if (!window.__store('project').getScene('s0').hotspots[1].content.includes('a</p>')) throw new Error('the keystroke did not reach the store');
    return ms;
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[Math.floor(s.length / 4)], s[Math.floor((3 * s.length) / 4)]];
};

try {
  const page = await openPage();
  const r = { mounted: [], unmounted: [] };
  for (let i = 0; i < RUNS + 2; i++) {
    for (const on of i % 2 ? [false, true] : [true, false]) {
      await setCanvas(page, on);
      const ms = await keystroke(page);
      if (i >= 2) r[on ? 'mounted' : 'unmounted'].push(ms);
    }
  }
  const [mq1, mq3] = quartiles(r.mounted);
  const [uq1, uq3] = quartiles(r.unmounted);
  console.table([
    { side: `canvas mounted, ${HOTSPOTS} hotspots`, 'median (ms)': median(r.mounted).toFixed(2), 'IQR (ms)': `${mq1.toFixed(2)}–${mq3.toFixed(2)}` },
    { side: 'canvas unmounted', 'median (ms)': median(r.unmounted).toFixed(2), 'IQR (ms)': `${uq1.toFixed(2)}–${uq3.toFixed(2)}` },
  ]);
  const ratio = median(r.mounted) / median(r.unmounted);
  const pairs = r.mounted.map((m, k) => m / r.unmounted[k]).sort((x, y) => x - y);
  const [lo, hi] = [pairs[Math.floor(pairs.length / 10)], pairs[Math.floor((9 * pairs.length) / 10)]];
  console.log(`ratio ${ratio.toFixed(2)}× (goal ≤ 2×, under 16 ms), pairs ${lo.toFixed(2)}–${hi.toFixed(2)}, ${RUNS} interleaved runs`);
  console.log(['RATIO', `rich-text keystroke, ${HOTSPOTS} hotspots, canvas mounted vs unmounted`, ratio.toFixed(2), lo.toFixed(2), hi.toFixed(2), median(r.mounted).toFixed(2), median(r.unmounted).toFixed(2), 'ms', RUNS, ''].join('\t'));
} finally {
  await browser.close();
  await server.close();
  rmSync(out, { recursive: true, force: true });
}
