// The floor-plan dock in the browser build: floors, placing by drop, the heading cone, automatic
// linking, and screenshots of the dock and the link dialog in both themes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, useEditorBuild } from './lib/harness.mjs';

const editor = useEditorBuild();

async function openEditor(theme) {
  const page = await editor.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((th) => {
    localStorage.clear();
    localStorage.setItem('trelluna.locale', 'en');
    localStorage.setItem('trelluna360-theme', th);
  }, theme);
  await page.goto(`${editor.server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  return { page, errors };
}

/** Runs `fn(stores, arg)` in the page with the Pinia stores by id. */
const withStores = (page, fn, arg) =>
  page.evaluate(
    ([src, a]) => {
      const s = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
      const stores = { project: s.get('project'), ui: s.get('ui'), camera: s.get('camera'), selection: s.get('selection'), assets: s.get('assets') };
      // eslint-disable-next-line no-new-func
      return new Function('stores', 'arg', `return (${src})(stores, arg)`)(stores, a);
    },
    [fn.toString(), arg],
  );

/** Drops a scene card's data on the map pane at client point (x, y). */
const dropScene = (page, id, x, y) =>
  page.getByTestId('floorplan-pane').evaluate(
    (pane, [sceneId, cx, cy]) => {
      const dt = new DataTransfer();
      dt.setData('text/x-scene-id', sceneId);
      pane.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true, clientX: cx, clientY: cy }));
      pane.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true, clientX: cx, clientY: cy }));
    },
    [id, x, y],
  );

const scene = (page, id) => withStores(page, ({ project }, sid) => JSON.parse(JSON.stringify(project.getScene(sid))), id);

/** The client point of a map fraction (fx, fy). */
async function mapPoint(page, fx, fy) {
  const box = await page.getByTestId('floorplan-map').boundingBox();
  return [box.x + fx * box.width, box.y + fy * box.height];
}

for (const theme of ['dark', 'light']) {
  test(`a virtual floor, scenes placed by drop, a heading set by the cone, and auto-links (${theme})`, async () => {
    const { page, errors } = await openEditor(theme);
    await page.getByTestId('floorplan-empty').waitFor();
    await page.getByTestId('floor-add').click();
    await page.getByTestId('floor-add-virtual').click();
    await page.locator('.fp-tab.active:has-text("Floor 1")').waitFor();

    // A fresh virtual floor is fitted: 800 × 600 inside the pane with a 24 px margin.
    const fit = await page.evaluate(() => {
      const pane = document.querySelector('[data-testid=floorplan-pane]');
      const map = document.querySelector('[data-testid=floorplan-map]').getBoundingClientRect();
      return { P: pane.clientWidth, Q: pane.clientHeight, w: map.width, h: map.height };
    });
    const zoom = Math.min((fit.P - 48) / 800, (fit.Q - 48) / 600);
    assert.ok(Math.abs(fit.w - 800 * zoom) < 0.5 && Math.abs(fit.h - 600 * zoom) < 0.5, JSON.stringify(fit));

    const ids = await withStores(page, ({ project }) => ['Lobby', 'Hall', 'Kitchen', 'Garden'].map((title) => project.addScene({ title }).id));
    const spots = [
      [0.3, 0.5],
      [0.5, 0.5],
      [0.5, 0.2],
    ];
    for (let i = 0; i < spots.length; i++) await dropScene(page, ids[i], ...(await mapPoint(page, ...spots[i])));
    // Far outside the map: lands on its nearest edge.
    await dropScene(page, ids[3], ...(await mapPoint(page, 1.5, -0.5)));
    const floorId = await withStores(page, ({ project }) => project.settings.activeFloorPlanId);
    for (let i = 0; i < spots.length; i++) {
      const s = await scene(page, ids[i]);
      assert.equal(s.floorPlanId, floorId);
      assert.ok(Math.abs(s.mapPosition.x - spots[i][0]) < 0.01 && Math.abs(s.mapPosition.y - spots[i][1]) < 0.01, JSON.stringify(s.mapPosition));
    }
    assert.deepEqual((await scene(page, ids[3])).mapPosition, { x: 1, y: 0 });
    await withStores(page, ({ project }, id) => project.updateScene(id, { mapPosition: undefined, floorPlanId: undefined }), ids[3]);
    assert.equal(await page.locator('.marker').count(), 3);

    // Heading mode: a press on a marker without heading gives it 0 and shows its cone.
    await page.getByTestId('mode-heading').check();
    const [ax, ay] = await mapPoint(page, 0.3, 0.5);
    await page.mouse.click(ax, ay);
    assert.equal((await scene(page, ids[0])).mapHeading, 0);
    const cone = page.getByTestId('view-cone');
    await cone.waitFor();
    // Drag from inside the cone (it opens upward) to straight right of the marker (bearing 90°). The
    // canvas writes its live view into the camera store on every frame, so the heading is 90° less
    // the live view as the canvas has it.
    await page.mouse.move(ax, ay - 25);
    await page.mouse.down();
    await page.mouse.move(ax + 40, ay - 10);
    await page.mouse.move(ax + 60, ay);
    const live = await withStores(page, ({ camera }) => camera.hlookat);
    await page.mouse.up();
    const heading = (await scene(page, ids[0])).mapHeading;
    assert.equal(heading, Math.round((((90 - live) % 360) + 540) % 360 - 180));
    assert.match(await page.locator('.placed-row.selected .badge').innerText(), new RegExp(`^${heading}°$`));
    // The auto-link expectations below take Lobby's heading as 60°.
    await withStores(page, ({ project }, id) => project.updateScene(id, { mapHeading: 60 }), ids[0]);
    await page.getByTestId('mode-heading').uncheck();
    await page.screenshot({ path: join(ARTIFACTS, `floorplan-dock-${theme}.png`) });

    // Auto-link: Lobby (heading 60), Hall and Kitchen are within reach of each other.
    await page.getByTestId('autolink-open').click();
    const dialog = page.getByTestId('autolink-dialog');
    await dialog.waitFor();
    assert.equal(await page.getByTestId('autolink-count').innerText(), '6');
    await page.screenshot({ path: join(ARTIFACTS, `floorplan-autolink-${theme}.png`) });
    await page.getByTestId('autolink-run').click();
    await page.getByTestId('autolink-result').waitFor();
    assert.match(await page.getByTestId('autolink-added').innerText(), /^6 nav hotspot\(s\) added$/);
    const lobby = await scene(page, ids[0]);
    const toHall = lobby.hotspots.find((h) => h.targetSceneId === ids[1]);
    // Hall is due right of Lobby on the map (bearing 90); Lobby's heading is 60.
    assert.deepEqual(
      { type: toHall.type, title: toHall.title, position: toHall.position, data: toHall.data, visual: toHall.visual },
      { type: 'nav', title: 'Hall', position: { hlookat: 30, vlookat: 0 }, data: { autoLink: true }, visual: { shape: 'arrow' } },
    );
    await page.screenshot({ path: join(ARTIFACTS, `floorplan-autolink-result-${theme}.png`) });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // A second run in keep mode adds nothing.
    await page.getByTestId('autolink-open').click();
    await page.getByTestId('autolink-run').click();
    assert.match(await page.getByTestId('autolink-added').innerText(), /^0 nav/);
    await page.locator('[data-testid=autolink-dialog] .dialog-footer button').click();

    // "Clear all" asks first, and leaves alone a scene that was never placed (Garden).
    await withStores(page, ({ project }, [from, to]) => project.addHotspot(from, { id: 'h_manual', type: 'nav', position: { hlookat: 0, vlookat: 0 }, targetSceneId: to }), [ids[3], ids[0]]);
    const asked = [];
    page.once('dialog', (d) => {
      asked.push(d.message());
      d.accept();
    });
    await page.getByTestId('autolink-open').click();
    await page.locator('[data-mode=clear-all]').click();
    assert.equal(await page.getByTestId('autolink-remove').innerText(), '6');
    await page.getByTestId('autolink-run').click();
    await page.getByTestId('autolink-result').waitFor();
    assert.deepEqual(asked, ['This will delete and regenerate 6 existing navigation hotspot(s). Continue?']);
    assert.match(await page.getByTestId('autolink-result').innerText(), /6 nav hotspot\(s\) added[\s\S]*Removed: 6/);
    assert.deepEqual((await scene(page, ids[3])).hotspots.map((h) => h.id), ['h_manual']);
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('an image floor: refused and failed files add nothing, a good one is added, and a drop before a newly shown floor image has loaded places nothing', async () => {
  const { page, errors } = await openEditor('dark');
  const png = await page.evaluate(async () => {
    const c = new OffscreenCanvas(400, 200);
    const g = c.getContext('2d');
    g.fillStyle = '#8ab';
    g.fillRect(0, 0, 400, 200);
    const bytes = new Uint8Array(await (await c.convertToBlob({ type: 'image/png' })).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  const pick = async (file) => {
    await page.getByTestId('floor-add').click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByTestId('floor-add-image').click();
    await (await chooser).setFiles(file);
  };
  // Refused by its extension, then a picture that cannot be decoded: a toast each, no floor.
  await pick({ name: 'plan.tiff', mimeType: 'image/tiff', buffer: Buffer.from(png, 'base64') });
  await page.getByText('Unsupported image format. Supported formats: JPEG, PNG, WebP, GIF, BMP').waitFor();
  await pick({ name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
  await page.getByText('Failed to add image').waitFor();
  assert.equal(await withStores(page, ({ project }) => project.settings.floorPlans?.length ?? 0), 0);
  await pick({ name: 'plan.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  await page.waitForFunction(() => document.querySelector('.fp-image')?.naturalWidth === 400);
  const [floor] = await withStores(page, ({ project }) => project.settings.floorPlans);
  assert.match(floor.image, /^asset:/);
  const id = await withStores(page, ({ project }) => project.addScene({ title: 'Lobby' }).id);
  const [x, y] = await mapPoint(page, 0.25, 0.75);
  await dropScene(page, id, x, y);
  const placed = await scene(page, id);
  assert.ok(Math.abs(placed.mapPosition.x - 0.25) < 0.01 && Math.abs(placed.mapPosition.y - 0.75) < 0.01);

  // A second floor whose image never arrives: the first floor's size must not be used for it.
  await withStores(page, ({ project }, sid) => {
    const fp = project.addFloorPlan('Upper', 'asset:missing');
    project.updateScene(sid, { mapPosition: undefined, floorPlanId: undefined });
    project.setActiveFloorPlan(fp.id);
  }, id);
  await page.locator('.fp-tab.active:has-text("Upper")').waitFor();
  await dropScene(page, id, x, y);
  assert.equal((await scene(page, id)).mapPosition, undefined);
  assert.deepEqual(errors, []);
  await page.close();
});
