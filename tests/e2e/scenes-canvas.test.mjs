// The editing canvas in Chromium with WebGL (SwiftShader) on the browser build: panoramas imported
// by a file drop, hotspots placed with each tool and through the context menu with the panorama
// levelled by 10°, scene cards dropped on the canvas, hotspot drags, deletion, quick selections.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';
import { bandedPng } from '../../frontend/runtime/demo/generate-panoramas.mjs';

let server;
let browser;
const PANORAMA = bandedPng(1024, 512).toString('base64');
// The element must stand this close to the point that placed it (CSS pixels).
const UNDER_POINTER_PX = 3;

before(async () => {
  server = await serveFolder(join(ROOT, 'frontend', 'dist'));
  browser = await launchBrowser({ webgl: true });
  mkdirSync(ARTIFACTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openEditor(prefs = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((p) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(p)) localStorage.setItem(k, v);
  }, { 'trelluna.locale': 'en', ...prefs });
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await page.getByTestId('canvas-empty').waitFor();
  return { page, errors };
}

/** Drops generated panoramas on the window, as a user dragging files in would. */
async function importPanoramas(page, names) {
  const count = (await page.evaluate(() => window.__store?.('project').scenes.length)) ?? 0;
  await page.evaluate(
    async ({ names, data }) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      for (const name of names) dt.items.add(new File([bytes], name, { type: 'image/png' }));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        window.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
      }
    },
    { names, data: PANORAMA },
  );
  await page.waitForFunction((n) => window.__store('project').scenes.length === n, count + names.length, { polling: 50 });
  const last = await page.evaluate(() => window.__store('selection').sceneId);
  await waitShown(page, last);
}

async function waitShown(page, id) {
  await page.waitForFunction((id) => document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === id, id, {
    polling: 50,
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function withStores(page) {
  await page.evaluate(() => {
    window.__store = (id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(id);
  });
}

async function canvasBox(page) {
  return page.locator('[data-testid=canvas-host] canvas').boundingBox();
}

/** The centre of a hotspot's element on screen. */
async function hotspotCentre(page, id) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate((id) => {
    const el = document.querySelector(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, id);
}

function assertNear(actual, expected, what) {
  assert.ok(actual, `${what}: no element`);
  const d = Math.hypot(actual.x - expected.x, actual.y - expected.y);
  assert.ok(d <= UNDER_POINTER_PX, `${what}: ${d.toFixed(1)} px from the pointer (${JSON.stringify(actual)} vs ${JSON.stringify(expected)})`);
}

/** A scene card dropped at a client point, as the scene list's "text/x-scene-id" drag does. */
function dropScene(page, id, p) {
  return page.evaluate(
    ({ id, p }) => {
      const dt = new DataTransfer();
      dt.setData('text/x-scene-id', id);
      const target = document.elementFromPoint(p.x, p.y);
      for (const type of ['dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX: p.x, clientY: p.y, bubbles: true, cancelable: true }));
      }
    },
    { id, p },
  );
}

const hotspots = (page, sceneId) => page.evaluate((id) => window.__store('project').getScene(id).hotspots.map((h) => ({ ...h })), sceneId);
const newest = async (page, sceneId) => (await hotspots(page, sceneId)).at(-1);

test('each tool, the context menu and a dropped card place their hotspot under the pointer with roll 10°', async () => {
  const { page, errors } = await openEditor();
  await withStores(page);
  await importPanoramas(page, ['hall.png', 'kitchen.png']);
  const [hall, kitchen] = await page.evaluate(() => window.__store('project').scenes.map((s) => s.id));
  await page.evaluate((id) => {
    window.__store('project').updatePanoEdit(id, { roll: 10 });
    window.__store('selection').selectScene(id);
  }, hall);
  await waitShown(page, hall);
  const box = await canvasBox(page);
  const at = (fx, fy) => ({ x: Math.round(box.x + box.width * fx), y: Math.round(box.y + box.height * fy) });

  const cases = [
    ['add-info', 'info', 0.3, 0.3],
    ['add-nav', 'nav', 0.7, 0.3],
    ['add-url', 'url', 0.3, 0.75],
    ['add-label', 'custom', 0.7, 0.75],
  ];
  for (const [tool, type, fx, fy] of cases) {
    await page.locator(`[data-tool=${tool}]`).click();
    assert.equal(await page.getByTestId('canvas-hint').innerText(), 'Click to place hotspot (Esc to cancel)');
    const p = at(fx, fy);
    await page.mouse.click(p.x, p.y);
    const h = await newest(page, hall);
    assert.equal(h.type, type, tool);
    assert.equal(await page.evaluate(() => window.__store('selection').hotspotId), h.id, `${tool} selects the new hotspot`);
    assert.equal(await page.locator('[data-tool=select].active').count(), 1, `${tool} returns to select`);
    assertNear(await hotspotCentre(page, h.id), p, tool);
  }
  const placed = (await hotspots(page, hall)).length;
  await page.mouse.click(at(0.5, 0.5).x, at(0.5, 0.5).y);
  assert.equal((await hotspots(page, hall)).length, placed, 'a click with the select tool adds nothing');

  // Escape leaves a tool.
  await page.locator('[data-tool=add-info]').click();
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('[data-tool=select].active').count(), 1);

  // Context menu on the panorama: only "Add hotspot", then the type dialog.
  const m = at(0.5, 0.4);
  await page.mouse.click(m.x, m.y, { button: 'right' });
  assert.deepEqual(await page.locator('[data-testid=canvas-menu] button').allInnerTexts(), ['Add hotspot']);
  await page.keyboard.press('Escape');
  await page.getByTestId('canvas-menu').waitFor({ state: 'detached' });
  await page.mouse.click(m.x, m.y, { button: 'right' });
  await page.locator('[data-action=add]').click();
  await page.getByTestId('hotspot-type-dialog').waitFor();
  assert.equal(await page.locator('[data-testid=hotspot-type-dialog] .card').count(), 5);
  await page.screenshot({ path: join(ARTIFACTS, 'scenes-canvas-type-dialog.png') });
  await page.locator('[data-testid=hotspot-type-dialog] [data-type=media]').click();
  await page.getByTestId('hotspot-type-dialog').waitFor({ state: 'detached' });
  const media = await newest(page, hall);
  assert.equal(media.type, 'media');
  assertNear(await hotspotCentre(page, media.id), m, 'context menu');

  // A card of the other scene dropped on the canvas; the same scene dropped on itself adds nothing.
  const d = at(0.55, 0.6);
  const drop = (id) => dropScene(page, id, d);
  const before = (await hotspots(page, hall)).length;
  await drop(hall);
  assert.equal((await hotspots(page, hall)).length, before, 'a scene dropped on itself');
  await drop(kitchen);
  const nav = await newest(page, hall);
  assert.deepEqual([nav.type, nav.title, nav.targetSceneId], ['nav', 'kitchen', kitchen]);
  assertNear(await hotspotCentre(page, nav.id), d, 'dropped card');

  await page.screenshot({ path: join(ARTIFACTS, 'scenes-canvas-dark.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('dragging, deleting and two quick selections', async () => {
  const { page, errors } = await openEditor({ 'trelluna360-theme': 'light' });
  await withStores(page);
  await importPanoramas(page, ['a.png', 'b.png', 'c.png']);
  const [a, b, c] = await page.evaluate(() => window.__store('project').scenes.map((s) => s.id));
  await page.evaluate(
    ({ a, b, c }) => {
      const p = window.__store('project');
      for (const [scene, id] of [[a, 'h_a'], [b, 'h_b'], [c, 'h_c']]) {
        p.addHotspot(scene, { id, type: 'info', title: id, position: { hlookat: 0, vlookat: 0 }, visual: { shape: 'info' } });
      }
      window.__store('selection').selectScene(a);
    },
    { a, b, c },
  );
  await waitShown(page, a);

  // Drag: the hotspot follows the pointer, and the release writes one position.
  const start = await hotspotCentre(page, 'h_a');
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(start.x + i * 10, start.y + i * 5);
  await page.mouse.up();
  const end = { x: start.x + 80, y: start.y + 40 };
  assertNear(await hotspotCentre(page, 'h_a'), end, 'dragged hotspot');
  const moved = (await hotspots(page, a))[0].position;
  assert.ok(moved.hlookat > 0 && moved.vlookat < 0, `stored ${JSON.stringify(moved)}`);
  assert.equal(await page.evaluate(() => window.__store('history').undoStack.length > 0), true, 'the drag is an undo step at once');

  // Delete through the context menu on the hotspot.
  await page.evaluate(() => window.__store('selection').selectHotspot('h_a'));
  await page.mouse.click(end.x, end.y, { button: 'right' });
  assert.deepEqual(await page.locator('[data-testid=canvas-menu] button').allInnerTexts(), ['Add hotspot', 'Delete selected hotspot']);
  await page.screenshot({ path: join(ARTIFACTS, 'scenes-canvas-light-menu.png') });
  await page.locator('[data-action=delete]').click();
  assert.equal((await hotspots(page, a)).length, 0);
  assert.equal(await page.locator('[data-hotspot-id=h_a]').count(), 0);
  assert.deepEqual(await page.evaluate(() => [window.__store('selection').type, window.__store('selection').sceneId]), ['scene', a]);

  // B is still loading when C is chosen: C is what ends up on screen and selected.
  await page.evaluate(
    ({ b, c }) =>
      new Promise((resolve) => {
        const sel = window.__store('selection');
        sel.selectScene(b);
        setTimeout(() => {
          sel.selectScene(c);
          resolve();
        }, 0);
      }),
    { b, c },
  );
  await waitShown(page, c);
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => document.querySelector('[data-testid=preview-canvas]').dataset.shownScene), c);
  assert.equal(await page.evaluate(() => window.__store('selection').sceneId), c);
  assert.equal(await page.locator('[data-testid=canvas-host] [data-hotspot-id=h_c]').count(), 1);
  assert.equal(await page.locator('[data-testid=canvas-host] [data-hotspot-id=h_b]').count(), 0);
  await page.screenshot({ path: join(ARTIFACTS, 'scenes-canvas-light.png') });

  // A is still loading when a hotspot of B is picked with its scene: B comes on screen, and the
  // hotspot stays selected.
  await page.evaluate(
    ({ a, b }) =>
      new Promise((resolve) => {
        const sel = window.__store('selection');
        sel.selectScene(a);
        setTimeout(() => {
          sel.selectScene(b);
          sel.selectHotspot('h_b');
          resolve();
        }, 0);
      }),
    { a, b },
  );
  await waitShown(page, b);
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => document.querySelector('[data-testid=preview-canvas]').dataset.shownScene), b);
  assert.deepEqual(await page.evaluate(() => [window.__store('selection').type, window.__store('selection').hotspotId]), ['hotspot', 'h_b']);

  // Removing every scene brings the empty notice back and takes the tool bar away.
  await page.evaluate(() => {
    const p = window.__store('project');
    for (const s of [...p.scenes]) p.removeScene(s.id);
  });
  await page.getByTestId('canvas-empty').waitFor();
  assert.equal(await page.getByTestId('canvas-toolbar').count(), 0);
  await page.screenshot({ path: join(ARTIFACTS, 'scenes-canvas-empty-light.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a card dropped on the other pane of split view makes that pane active first', async () => {
  const { page, errors } = await openEditor();
  await withStores(page);
  await importPanoramas(page, ['one.png', 'two.png']);
  const [one, two] = await page.evaluate(() => window.__store('project').scenes.map((s) => s.id));
  await page.evaluate(() => {
    window.__store('splitView').enabled = true;
  });
  await page.locator('[data-pane=B] [data-testid=canvas-host] canvas').waitFor();
  // Pane B shows the scene selected while it becomes active.
  await page.locator('[data-pane=B] [data-testid=canvas-host]').click({ position: { x: 20, y: 20 } });
  await page.evaluate((id) => window.__store('selection').selectScene(id), one);
  await page.waitForFunction((id) => document.querySelector('.split-pane[data-pane=B] [data-testid=preview-canvas]')?.dataset.shownScene === id, one);
  await page.locator('[data-pane=A] [data-testid=canvas-host]').click({ position: { x: 20, y: 20 } });
  assert.equal(await page.evaluate(() => window.__store('splitView').activePane), 'A');
  const box = await page.locator('[data-pane=B] [data-testid=canvas-host] canvas').boundingBox();
  const p = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await dropScene(page, two, p);
  assert.equal(await page.evaluate(() => window.__store('splitView').activePane), 'B');
  const nav = await newest(page, one);
  assert.deepEqual([nav?.type, nav?.targetSceneId], ['nav', two]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('edits of one tick and an undo of several hotspots all reach the markers', async () => {
  const { page, errors } = await openEditor();
  await withStores(page);
  await importPanoramas(page, ['edits.png']);
  const scene = await page.evaluate(() => window.__store('selection').sceneId);
  const ids = ['h_1', 'h_2', 'h_3'];
  await page.evaluate(
    ({ scene, ids }) => {
      const p = window.__store('project');
      ids.forEach((id, i) => p.addHotspot(scene, { id, type: 'info', title: `Old ${i}`, position: { hlookat: i * 10 - 10, vlookat: 0 } }));
      window.__store('history').flush();
    },
    { scene, ids },
  );
  const marker = async (id) => ({
    text: await page.locator(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`).innerText(),
    at: await hotspotCentre(page, id),
  });
  const before = await Promise.all(ids.map(marker));

  // Title and position of one hotspot, and another's position, in the same tick.
  await page.evaluate(
    ({ scene }) => {
      const p = window.__store('project');
      p.updateHotspot(scene, 'h_2', { title: 'Renamed', position: { hlookat: 0, vlookat: -15 } });
      p.updateHotspot(scene, 'h_3', { position: { hlookat: 10, vlookat: 15 } });
      window.__store('history').flush();
    },
    { scene },
  );
  const edited = await Promise.all(ids.map(marker));
  assert.deepEqual(edited[0], before[0], 'the untouched marker stays');
  assert.match(edited[1].text, /Renamed/);
  assert.ok(edited[1].at.y > before[1].at.y + 20, `h_2 moved down: ${JSON.stringify([before[1].at, edited[1].at])}`);
  assert.ok(edited[2].at.y < before[2].at.y - 20, `h_3 moved up: ${JSON.stringify([before[2].at, edited[2].at])}`);

  // Every title at once, one step; its undo puts every marker back.
  await page.evaluate(
    ({ scene, ids }) => {
      const p = window.__store('project');
      for (const id of ids) p.updateHotspot(scene, id, { title: `New ${id}` });
      window.__store('history').flush();
    },
    { scene, ids },
  );
  for (const id of ids) assert.match((await marker(id)).text, new RegExp(`New ${id}`));
  await page.evaluate(() => window.__store('history').undo());
  const undone = await Promise.all(ids.map(marker));
  assert.deepEqual(
    undone.map((m) => m.text),
    edited.map((m) => m.text),
  );
  assert.deepEqual(undone.map((m) => m.at), edited.map((m) => m.at));
  assert.deepEqual(errors, []);
  await page.close();
});

test('undo and redo across a scene added after automatic linking hand the shown scene its hotspots once', async () => {
  const { page, errors } = await openEditor();
  const warnings = [];
  page.on('console', (m) => {
    if (m.type() === 'warning' && m.text().includes('hotspot id duplicated')) warnings.push(m.text());
  });
  await withStores(page);
  await importPanoramas(page, ['lobby.png', 'hall.png', 'kitchen.png']);
  const ids = await page.evaluate(() => window.__store('project').scenes.map((s) => s.id));

  // Three scenes placed on a virtual floor and linked automatically, then a fourth panorama.
  await page.getByTestId('floor-add').click();
  await page.getByTestId('floor-add-virtual').click();
  const map = await page.getByTestId('floorplan-map').boundingBox();
  const spots = [
    [0.3, 0.5],
    [0.5, 0.5],
    [0.5, 0.2],
  ];
  for (let i = 0; i < spots.length; i++) {
    await page.getByTestId('floorplan-pane').evaluate(
      (pane, { id, x, y }) => {
        const dt = new DataTransfer();
        dt.setData('text/x-scene-id', id);
        for (const type of ['dragover', 'drop']) pane.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX: x, clientY: y, bubbles: true, cancelable: true }));
      },
      { id: ids[i], x: map.x + spots[i][0] * map.width, y: map.y + spots[i][1] * map.height },
    );
  }
  await page.getByTestId('autolink-open').click();
  await page.getByTestId('autolink-run').click();
  await page.getByTestId('autolink-result').waitFor();
  await page.keyboard.press('Escape');
  await importPanoramas(page, ['garden.png']);

  // The markers on the canvas, once settled, are the shown scene's hotspots.
  const settled = () =>
    page.waitForFunction(
      () => {
        const shown = document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene;
        const scene = shown && window.__store('project').getScene(shown);
        if (!scene || scene.id !== window.__store('selection').sceneId) return false;
        const drawn = [...document.querySelectorAll('[data-testid=canvas-host] [data-hotspot-id]')].map((el) => el.dataset.hotspotId);
        return JSON.stringify(drawn.sort()) === JSON.stringify(scene.hotspots.map((h) => h.id).sort());
      },
      null,
      { polling: 50 },
    );

  // A hotspot of one scene deleted, another scene retitled, each its own step.
  await page.evaluate((id) => window.__store('selection').selectScene(id), ids[0]);
  await waitShown(page, ids[0]);
  await page.evaluate((id) => window.__store('selection').selectHotspot(window.__store('project').getScene(id).hotspots[0].id), ids[0]);
  await page.keyboard.press('Delete');
  await page.evaluate((id) => window.__store('selection').selectScene(id), ids[1]);
  await waitShown(page, ids[1]);
  const title = page.locator('input[data-field=title]');
  await title.fill('Great hall');
  await title.blur();
  await page.evaluate(() => window.__store('history').flush());
  assert.ok((await hotspots(page, ids[1])).length >= 2, 'the shown scene has its automatic links');

  for (const key of ['Control+z', 'Control+z', 'Control+z', 'Control+y', 'Control+y', 'Control+y', 'Control+z', 'Control+y']) {
    await page.keyboard.press(key);
    await settled();
  }
  assert.equal(await page.evaluate((id) => window.__store('project').getScene(id).title, ids[1]), 'Great hall');
  assert.equal(await page.evaluate(() => window.__store('project').scenes.length), 4);

  // A new scene and a new hotspot style in one step restyle the shown scene's markers during the rebuild.
  await page.evaluate(() => {
    window.__store('project').addScene({ title: 'Yard' });
    window.__store('project').updateSkin({ defaultHotspotStyle: { bgColor: '#224488' } });
    window.__store('history').flush();
  });
  await settled();
  await page.keyboard.press('Control+z');
  await settled();
  assert.deepEqual(warnings, []);
  assert.deepEqual(errors, []);
  await page.close();
});
