#!/usr/bin/env node
// The layout previews' reaction to one edit against the same preview's first build, in headless
// Chromium (SwiftShader) on the browser build with a 40-scene tour: for the desktop window one
// layout change (the whole layout re-applied to the runtime's layout manager, and the panel
// redrawn); for the mobile window one occupancy-slider step (the mobile interface rebuilt: bar,
// layout manager, shared pane, floor map and scene menu). Runs are interleaved: each opens the
// window (timed), makes a series of edits (each timed), closes it.
// Goal: an edit under a tenth of the first build and under 16 ms; else the window rebuilds at most
// once per animation frame (the mobile window does: a second edit within a frame waits for the next).
// Run after `npm run build` in frontend/:  node bench/skin-layouts.bench.mjs [runs] [changes]
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { bandedPng } from '../frontend/runtime/demo/generate-panoramas.mjs';

const RUNS = Math.max(5, Number(process.argv[2] ?? 7));
const CHANGES = Number(process.argv[3] ?? 20);
const SCENES = 40;
const PANORAMA = bandedPng(512, 256);

const server = await serveFolder(join(ROOT, 'frontend', 'dist'));
const browser = await launchBrowser({ webgl: true });

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

try {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(120000);
  await page.route('**/bench-pano.png', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PANORAMA }));
  await page.addInitScript(() => localStorage.setItem('trelluna.locale', 'en'));
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await page.evaluate((n) => {
    const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
    window.__store = (id) => stores.get(id);
    const scenes = [];
    for (let i = 0; i < n; i++) {
      scenes.push({ id: `s${i}`, title: `Scene ${i}`, source: { url: 'bench-pano.png' }, initialView: { hlookat: 0, vlookat: 0, fov: 75 }, hotspots: [] });
    }
    const widgets = [];
    for (let i = 0; i < 6; i++) {
      widgets.push({ id: `w${i}`, type: i % 2 ? 'button' : 'text', anchor: 'top-left', offsetX: 16, offsetY: 16 + i * 30, content: `Widget ${i}`, style: { fontSize: 14, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.6)', paddingY: 6, paddingX: 10, borderRadius: 6 }, onClick: i % 2 ? { action: 'navigate', targetSceneId: 's1' } : { action: 'none' } });
    }
    widgets.push({ id: 'wt', type: 'scene-title', anchor: 'top', offsetX: 0, offsetY: 0, content: '', prefix: '', suffix: '', style: {}, onClick: { action: 'none' } });
    const skinLayout = { controlBar: { position: 'bottom' }, sceneMenu: { visible: true }, thumbnailPanel: { position: 'bottom' }, widgets };
    const pane = { displayMode: 'pane', pane: { edge: 'bottom', occupancy: 0.5 } };
    const mobileSkinLayout = { portrait: { floorPlan: pane, sceneMenu: { visible: true, ...pane }, widgets }, landscape: {}, landscapeSameAsPortrait: false };
    const settings = { startScene: 's0', floorPlans: [{ id: 'f1', name: '1F' }, { id: 'f2', name: '2F' }], activeFloorPlanId: 'f1' };
    const doc = { version: 1, meta: { id: 'b', name: 'bench' }, tour: { scenes, settings }, skin: {}, skinLayout, mobileSkinLayout, snapshots: [], editor: {} };
    window.__store('project').loadFile(doc);
  }, SCENES);
  await page.waitForTimeout(1000);

  const open = () =>
    page.evaluate(async () => {
      const t0 = performance.now();
      window.__store('ui').skinLayoutPreviewOpen = true;
      const built = () => document.querySelector('[data-testid=skin-layout-canvas] .skyweavejs-pos-container');
      while (!built()) await Promise.resolve().then(() => new Promise((r) => setTimeout(r, 0)));
      return performance.now() - t0;
    });
  // The first open also loads the window's code; it is not counted.
  const warm = await open();
  await page.waitForFunction(() => document.querySelector('[data-testid=skin-layout-preview]')?.dataset.scene === 's0');
  await page.evaluate(() => (window.__store('ui').skinLayoutPreviewOpen = false));

  const change = (i) =>
    page.evaluate(async (i) => {
      const p = window.__store('project');
      const positions = ['top', 'bottom-left', 'bottom', 'top-left', 'bottom-right', 'right'];
      const t0 = performance.now();
      if (i % 2) p.updateSkinLayout({ controlBar: { ...(p.skinLayout.controlBar ?? {}), position: positions[i % positions.length] } });
      else p.updateWidget('w0', { offsetX: 16 + (i % 10) });
      // Vue runs the watchers and the panel's render in the microtask the change queued.
      await Promise.resolve();
      await Promise.resolve();
      const ms = performance.now() - t0;
      window.__store('history').flush?.();
      return ms;
    }, i);

  const report = (label, runs, unit) => {
    console.table(runs);
    const ratios = runs.map((x) => Number(x.ratio));
    const builds = runs.map((x) => Number(x['first build (ms)']));
    const per = runs.map((x) => Number(x[unit]));
    const med = median(ratios);
    console.log(`goal: ratio under 0.1 and one edit under 16 ms; median ratio ${med.toFixed(4)}, edit ${median(per).toFixed(3)} ms`);
    console.log(['RATIO', label, med, Math.min(...ratios), Math.max(...ratios), median(per).toFixed(3), median(builds).toFixed(2), 'ms', RUNS, ''].join('\t'));
  };

  const runs = [];
  for (let r = 0; r < RUNS; r++) {
    const build = await open();
    await page.waitForFunction(() => document.querySelector('[data-testid=skin-layout-preview]')?.dataset.scene === 's0');
    const changes = [];
    for (let i = 0; i < CHANGES; i++) changes.push(await change(r * CHANGES + i));
    await page.evaluate(() => (window.__store('ui').skinLayoutPreviewOpen = false));
    await page.waitForTimeout(200);
    const per = median(changes);
    runs.push({ 'first build (ms)': build.toFixed(2), 'one change (ms)': per.toFixed(3), ratio: (per / build).toFixed(4) });
  }
  console.log(`warm-up open (code loading included): ${warm.toFixed(1)} ms`);
  report(`desktop layout re-apply vs first build (${SCENES} scenes)`, runs, 'one change (ms)');

  // The mobile window: opened until its interface stands, then the floor map's occupancy slider
  // moved one step at a time, each timed until the rebuilt pane has the new height.
  const openMobile = () =>
    page.evaluate(async () => {
      const t0 = performance.now();
      window.__store('ui').mobileLayoutPreviewOpen = true;
      const built = () => document.querySelector('[data-testid=mobile-canvas] .skyweavejs-mobile-pane .skyweavejs-scene-menu');
      while (!built()) await Promise.resolve().then(() => new Promise((r) => setTimeout(r, 0)));
      return performance.now() - t0;
    });
  const step = (i) =>
    page.evaluate(async (i) => {
      const slider = document.querySelector('[data-testid=m-card-floorPlan] [data-role=occupancy]');
      const value = 10 + ((i % 16) + 1) * 5;
      const want = `${value}%`;
      const pane = () => document.querySelector('[data-testid=mobile-canvas] .skyweavejs-mobile-pane');
      // A dragged slider delivers at most one input a frame: each step starts on a new frame.
      await new Promise((r) => requestAnimationFrame(() => r()));
      const t0 = performance.now();
      slider.value = String(value);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      for (let n = 0; pane()?.style.height !== want && n < 1000; n++) await Promise.resolve();
      while (pane()?.style.height !== want) await new Promise((r) => setTimeout(r, 0));
      const ms = performance.now() - t0;
      window.__store('history').flush?.();
      return ms;
    }, i);
  const warmMobile = await openMobile();
  await page.evaluate(() => (window.__store('ui').mobileLayoutPreviewOpen = false));
  await page.waitForTimeout(200);
  const mobileRuns = [];
  for (let r = 0; r < RUNS; r++) {
    const build = await openMobile();
    await page.waitForFunction(() => document.querySelector('[data-testid=mobile-layout-preview]')?.dataset.scene === 's0');
    const steps = [];
    for (let i = 0; i < CHANGES; i++) steps.push(await step(r * CHANGES + i));
    await page.evaluate(() => (window.__store('ui').mobileLayoutPreviewOpen = false));
    await page.waitForTimeout(200);
    const per = median(steps);
    mobileRuns.push({ 'first build (ms)': build.toFixed(2), 'one slider step (ms)': per.toFixed(3), ratio: (per / build).toFixed(4) });
  }
  console.log(`mobile warm-up open (code loading included): ${warmMobile.toFixed(1)} ms`);
  report(`mobile interface rebuild per occupancy step vs first build (${SCENES} scenes)`, mobileRuns, 'one slider step (ms)');
} finally {
  await browser.close();
  await server.close();
}
