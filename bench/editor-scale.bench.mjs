#!/usr/bin/env node
// The editor at tour scale as the user feels it, in headless Chromium (SwiftShader) on the browser
// build: a tour of 500 scenes × 20 hotspots on one floor against the same with 5 scenes, one page
// each, rounds interleaved. Each step starts at a real input event sent through the browser (a
// click on a scene card, a key in the title field, Ctrl+Z on the page, a pointer move dragging a
// canvas marker), takes the event's own time stamp as its start, and ends after the next frame's
// style and layout (a forced layout in requestAnimationFrame, then the task after that frame, so
// its paint is in). Every step is checked to have done its work before it counts.
// Run after `npm run build` in frontend/:  node bench/editor-scale.bench.mjs [rounds]
// EDITOR_SCALE_LARGE=2000 adds a third tour of that many scenes.
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { openBenchProject } from './lib/editorTour.mjs';

const ROUNDS = Number(process.argv[2] ?? 15);
const WARMUP = 2;
const SIZES = [5, 500, ...(process.env.EDITOR_SCALE_LARGE ? [Number(process.env.EDITOR_SCALE_LARGE)] : [])];

const server = await serveFolder(join(ROOT, 'frontend', 'dist'));
const browser = await launchBrowser({ webgl: true });

async function openProject(scenes, hotspots) {
  const page = await openBenchProject(browser, server.url, scenes, hotspots);
  await page.evaluate(() => {
    // Arms one measurement: from the time stamp of the next `type` event to the task after the
    // first frame in which `done()` holds, that frame's layout forced.
    window.__arm = (type, done) => {
      window.__result = new Promise((resolve, reject) => {
        const start = (e) => {
          removeEventListener(type, start, true);
          const t0 = e.timeStamp;
          const deadline = performance.now() + 20000;
          const frame = () => {
            void document.body.offsetHeight;
            if (!done()) {
              if (performance.now() > deadline) reject(new Error(`${type}: the step never finished`));
              else requestAnimationFrame(frame);
              return;
            }
            const ch = new MessageChannel();
            ch.port1.onmessage = () => resolve(performance.now() - t0);
            ch.port2.postMessage(0);
          };
          requestAnimationFrame(frame);
        };
        addEventListener(type, start, true);
      });
    };
  });
  return page;
}

const result = (page) => page.evaluate(() => window.__result);

/** One round on one page: select, keystroke, undo, drag step; returns ms per step. */
async function round(page, i) {
  const out = {};
  const target = i % 2 ? 's1' : 's0';

  // Select another scene; its panorama is the one already cached.
  await page.evaluate((id) => window.__arm('pointerdown', () => window.__store('selection').sceneId === id && document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === id), target);
  await page.locator(`.scene-card[data-scene-id="${target}"]`).click();
  out.select = await result(page);

  // One title keystroke at the end of the field.
  const field = page.locator('[data-field=title]');
  await field.focus();
  await field.evaluate((el) => el.setSelectionRange(el.value.length, el.value.length));
  const typed = await page.evaluate((id) => {
    const expected = `${window.__store('project').getScene(id).title}x`;
    window.__arm('keydown', () => window.__store('project').getScene(id).title === expected);
    return expected;
  }, target);
  await page.keyboard.press('x');
  out.keystroke = await result(page);
  await page.evaluate(() => {
    window.__store('history').flush();
    document.activeElement?.blur();
  });

  // Ctrl+Z on the page undoes that keystroke, one step.
  await page.evaluate(
    ({ id, typed }) => {
      const h = window.__store('history');
      const depth = h.undoStack.length;
      window.__arm('keydown', () => h.undoStack.length === depth - 1 && window.__store('project').getScene(id).title === typed.slice(0, -1));
    },
    { id: target, typed },
  );
  await page.keyboard.press('Control+z');
  out.undo = await result(page);

  // One pointer move of a marker drag on the canvas.
  const marker = page.locator('[data-testid=preview-canvas] [data-hotspot-id$="_2"]').first();
  const box = await marker.boundingBox();
  if (box) {
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 4, y);
    await page.evaluate(() => {
      const el = document.querySelector('[data-testid=preview-canvas] [data-hotspot-id$="_2"]');
      const before = el.style.transform;
      window.__arm('pointermove', () => el.style.transform !== before);
    });
    await page.mouse.move(x + 12, y + 3);
    out.drag = await result(page);
    await page.mouse.up();
    await page.evaluate(() => window.__store('history').flush());
  }
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[Math.floor(s.length / 4)], s[Math.floor((3 * s.length) / 4)]];
};

try {
  const pages = [];
  for (const n of SIZES) pages.push({ n, page: await openProject(n, 20), times: {} });
  for (let i = 0; i < ROUNDS + WARMUP; i++) {
    // Interleaved, the order turned each round so that no size always goes first.
    const order = i % 2 ? [...pages].reverse() : pages;
    for (const p of order) {
      // A page behind another gets no frames: each takes the front for its round.
      await p.page.bringToFront();
      await p.page.waitForTimeout(200);
      const r = await round(p.page, i);
      if (i < WARMUP) continue;
      for (const [step, ms] of Object.entries(r)) (p.times[step] ??= []).push(ms);
    }
  }
  const small = pages[0];
  const rows = [];
  const labels = { select: 'select another scene', keystroke: 'title keystroke', undo: 'undo (Ctrl+Z)', drag: 'hotspot drag step' };
  for (const step of Object.keys(labels)) {
    if (!small.times[step]) continue;
    const row = { step: labels[step] };
    for (const p of pages) {
      const [q1, q3] = quartiles(p.times[step]);
      row[`${p.n} scenes (ms)`] = `${median(p.times[step]).toFixed(1)} (${q1.toFixed(1)}–${q3.toFixed(1)})`;
    }
    for (const p of pages.slice(1)) row[`${p.n} / 5`] = (median(p.times[step]) / median(small.times[step])).toFixed(2);
    rows.push(row);
    for (const p of pages.slice(1)) {
      const ours = median(p.times[step]);
      const ref = median(small.times[step]);
      console.log(['RATIO', `editor ${labels[step]} ${p.n} vs 5 scenes`, (ours / ref).toFixed(3), '', '', ours.toFixed(1), ref.toFixed(1), 'ms', ROUNDS, ''].join('\t'));
    }
  }
  console.table(rows);
  console.log('goals: undo ≤ 2× and under 16 ms; keystroke ≤ 1.5× and under 16 ms; select under 50 ms at every size');
} finally {
  await browser.close();
  await server.close();
}
