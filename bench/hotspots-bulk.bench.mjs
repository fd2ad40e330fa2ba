#!/usr/bin/env node
// Opening the hotspot bulk dialog over 10,000 hotspots (100 scenes × 100) and switching its scene
// filter from the current scene to all scenes, in headless Chromium on the browser build, against
// the same rows built as a bare DOM table (no framework) in the same page. Each run ends with a
// forced layout, so both sides pay for putting the rows on screen. Runs interleave the two.
// Run after `npm run build` in frontend/:  node bench/hotspots-bulk.bench.mjs [runs]
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';

const RUNS = Number(process.argv[2] ?? 21);
const SCENES = 100;
const PER_SCENE = 100;

const server = await serveFolder(join(ROOT, 'frontend', 'dist'));
const browser = await launchBrowser();

async function openProject() {
  const page = await browser.context.newPage();
  await page.addInitScript(() => localStorage.setItem('trelluna.locale', 'en'));
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await page.evaluate(
    ({ scenes, perScene }) => {
      const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
      window.__store = (id) => stores.get(id);
      const types = ['nav', 'info', 'url', 'media'];
      const list = [];
      for (let i = 0; i < scenes; i++) {
        const hotspots = [];
        for (let j = 0; j < perScene; j++) {
          hotspots.push({ id: `h_${i}_${j}`, type: types[j % 4], title: `Hotspot ${j}`, position: { hlookat: j * 3.6 - 180, vlookat: (j % 7) - 3 } });
        }
        list.push({ id: `s${i}`, title: `Scene ${i}`, hotspots });
      }
      const doc = { version: 1, meta: { id: 'b', name: 'bench' }, tour: { scenes: list, settings: { startScene: 's0' } }, skin: {}, skinLayout: {}, snapshots: [], editor: {} };
      window.__store('project').loadFile(doc);
      window.__store('selection').selectScene('s0');
    },
    { scenes: SCENES, perScene: PER_SCENE },
  );
  await page.waitForTimeout(500);
  return page;
}

/** One timed open and filter change; `bare` builds the same rows without the dialog. */
function step(page, bare) {
  return page.evaluate(async (bare) => {
    const flush = async () => {
      for (let k = 0; k < 4; k++) await Promise.resolve();
    };
    const nextTask = () =>
      new Promise((resolve) => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve();
        ch.port2.postMessage(0);
      });
    await nextTask();
    const scenes = window.__store('project').scenes;
    const t0 = performance.now();
    if (bare) {
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:40px;overflow:auto;background:#222;z-index:9999';
      const table = document.createElement('table');
      const fill = (list) => {
        const body = document.createElement('tbody');
        for (const s of list) {
          for (const h of s.hotspots) {
            const tr = body.insertRow();
            const cb = document.createElement('input');
            cb.type = 'checkbox';
            tr.insertCell().append(cb);
            tr.insertCell().textContent = h.type;
            tr.insertCell().textContent = h.title;
            tr.insertCell().textContent = s.title;
            tr.insertCell().textContent = `${Math.round(h.position.hlookat)}°, ${Math.round(h.position.vlookat)}°`;
          }
        }
        table.tBodies[0]?.remove();
        table.append(body);
      };
      fill(scenes.slice(0, 1));
      box.append(table);
      document.body.append(box);
      void box.offsetHeight;
      fill(scenes);
      void box.offsetHeight;
      const t1 = performance.now();
      box.remove();
      return t1 - t0;
    }
    window.__store('ui').hotspotBulkDialogOpen = true;
    await flush();
    const dialog = document.querySelector('[data-testid=hotspot-bulk-dialog]');
    if (!dialog) throw new Error('the dialog did not open in one flush');
    void dialog.offsetHeight;
    const select = dialog.querySelector('[data-field=scene-filter]');
    select.value = 'all';
    select.dispatchEvent(new Event('change'));
    await flush();
    void dialog.offsetHeight;
    const t1 = performance.now();
    if (dialog.querySelectorAll('tbody tr').length !== 10000) throw new Error('not every row is shown');
    window.__store('ui').hotspotBulkDialogOpen = false;
    await flush();
    return t1 - t0;
  }, bare);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[Math.floor(s.length / 4)], s[Math.floor((3 * s.length) / 4)]];
};

try {
  const page = await openProject();
  // The dialog's code is loaded on its first opening: that one is not timed.
  await page.evaluate(() => (window.__store('ui').hotspotBulkDialogOpen = true));
  await page.getByTestId('hotspot-bulk-dialog').waitFor();
  await page.evaluate(() => (window.__store('ui').hotspotBulkDialogOpen = false));
  await page.getByTestId('hotspot-bulk-dialog').waitFor({ state: 'detached' });
  const r = { dialog: [], bare: [] };
  for (let i = 0; i < RUNS + 2; i++) {
    for (const bare of i % 2 ? [true, false] : [false, true]) {
      const ms = await step(page, bare);
      if (i >= 2) r[bare ? 'bare' : 'dialog'].push(ms);
    }
  }
  const [dq1, dq3] = quartiles(r.dialog);
  const [bq1, bq3] = quartiles(r.bare);
  console.table([
    { side: 'bulk dialog', 'median (ms)': median(r.dialog).toFixed(1), 'IQR (ms)': `${dq1.toFixed(1)}–${dq3.toFixed(1)}` },
    { side: 'bare table', 'median (ms)': median(r.bare).toFixed(1), 'IQR (ms)': `${bq1.toFixed(1)}–${bq3.toFixed(1)}` },
  ]);
  const ratio = median(r.dialog) / median(r.bare);
  const pairs = r.dialog.map((d, k) => d / r.bare[k]).sort((x, y) => x - y);
  const [lo, hi] = [pairs[Math.floor(pairs.length / 10)], pairs[Math.floor((9 * pairs.length) / 10)]];
  console.log(`ratio ${ratio.toFixed(2)}× (goal ≤ 1.5×), pairs ${lo.toFixed(2)}–${hi.toFixed(2)}, ${RUNS} interleaved runs`);
  console.log(['RATIO', 'bulk dialog open + filter, 10000 hotspots, vs bare table', ratio.toFixed(2), lo.toFixed(2), hi.toFixed(2), median(r.dialog).toFixed(1), median(r.bare).toFixed(1), 'ms', RUNS, ''].join('\t'));
} finally {
  await browser.close();
  await server.close();
}
