#!/usr/bin/env node
// The editing canvas's reaction to one title keystroke and one marker-drag step (a map position
// written), in headless Chromium (SwiftShader) on the browser build: a project of 500 scenes × 20
// hotspots against one of 5 scenes, every scene placed on one floor (so the floor-plan dock shows
// a marker and a row for each), one page each, runs interleaved. Each run times the store
// action and then everything Vue runs for it (the canvas's watchers, in Vue's flush); the
// undo history's pending step is committed after each run, outside the timing.
// It does not measure what the user feels: no input event, style, layout or paint is in its
// times, and its drag step is a floor-plan write. bench/editor-scale.bench.mjs times those steps
// from real input events to the end of the next frame.
// Run after `npm run build` in frontend/:  node bench/scenes-canvas.bench.mjs [runs]
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { openBenchProject } from './lib/editorTour.mjs';

const RUNS = Number(process.argv[2] ?? 41);

const server = await serveFolder(join(ROOT, 'frontend', 'dist'));
const browser = await launchBrowser({ webgl: true });

const openProject = (scenes, hotspots) => openBenchProject(browser, server.url, scenes, hotspots);

/** One timed change of the shown scene; returns [store action ms, whole reaction ms]. */
function step(page, kind, i) {
  return page.evaluate(
    async ({ kind, i }) => {
      const p = window.__store('project');
      const nextTask = () =>
        new Promise((resolve) => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => resolve();
          ch.port2.postMessage(0);
        });
      await nextTask();
      const t0 = performance.now();
      if (kind === 'title') p.updateScene('s0', { title: `Scene 0 ${'x'.repeat(i % 20)}` });
      else p.updateScene('s0', { mapPosition: { x: 0.1 + (i % 50) / 1000, y: 0.2 } });
      const t1 = performance.now();
      // Vue flushes its watchers in a microtask queued by the change: these run after it.
      await Promise.resolve();
      await Promise.resolve();
      const t2 = performance.now();
      window.__store('history').flush();
      return [t1 - t0, t2 - t0];
    },
    { kind, i },
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[Math.floor(s.length / 4)], s[Math.floor((3 * s.length) / 4)]];
};

try {
  const small = await openProject(5, 20);
  const large = await openProject(500, 20);
  const rows = [];
  for (const kind of ['title', 'mapPosition']) {
    const r = { small: { store: [], total: [] }, large: { store: [], total: [] } };
    for (let i = 0; i < RUNS + 3; i++) {
      for (const [name, page] of i % 2 ? [['large', large], ['small', small]] : [['small', small], ['large', large]]) {
        const [store, total] = await step(page, kind, i);
        if (i < 3) continue; // warm-up
        r[name].store.push(store);
        r[name].total.push(total);
      }
    }
    const canvas = (x) => x.total.map((t, k) => t - x.store[k]);
    for (const [label, pick] of [
      ['whole reaction', (x) => x.total],
      ['after the store action', canvas],
      ['store action alone', (x) => x.store],
    ]) {
      const s = pick(r.small);
      const l = pick(r.large);
      const [lq1, lq3] = quartiles(l);
      rows.push({
        change: kind === 'title' ? 'title keystroke' : 'marker-drag step',
        part: label,
        '5 scenes (ms)': median(s).toFixed(3),
        '500 scenes (ms)': median(l).toFixed(3),
        '500 IQR (ms)': `${lq1.toFixed(2)}–${lq3.toFixed(2)}`,
        ratio: (median(l) / median(s)).toFixed(2),
      });
    }
  }
  console.table(rows);
  console.log('goal: ratio ≤ 2× and the 500-scene reaction under 16 ms');
  for (const r of rows.filter((x) => x.part === 'whole reaction')) {
    console.log(['RATIO', `canvas ${r.change} 500 vs 5 scenes, store and watchers only`, r.ratio, '', '', r['500 scenes (ms)'], r['5 scenes (ms)'], 'ms', RUNS, ''].join('\t'));
  }
} finally {
  await browser.close();
  await server.close();
}
