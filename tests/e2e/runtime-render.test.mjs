// The viewer runtime in Chromium with WebGL (SwiftShader): the generated demo tour renders, and
// pixels read back from the canvas match the known colours of the generated panoramas.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';
import { pngPixel } from './lib/exportedPage.mjs';
import { BANDS, BOTTOM, FACES, PATCH, PREVIEW, TOP, bandColour, writeDemoAssets } from '../../frontend/runtime/demo/generate-panoramas.mjs';

const FRONTEND = join(ROOT, 'frontend');
let server;
let browser;

before(async () => {
  writeDemoAssets(join(FRONTEND, 'runtime', 'demo', 'generated'));
  mkdirSync(ARTIFACTS, { recursive: true });
  server = await serveFolder(FRONTEND);
  browser = await launchBrowser({ webgl: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** Opens a demo page and waits until the start scene is on screen. */
export async function openDemo(page, file, query = '') {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/runtime/demo/${file}${query}`);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.body.dataset.ready), 'true', `demo failed: ${await page.evaluate(() => JSON.stringify(window.demo?.errors))}`);
  return errors;
}

function near(actual, expected, tolerance = 24) {
  return actual.every((c, i) => Math.abs(c - expected[i]) <= tolerance);
}

function assertColour(actual, expected, what) {
  assert.ok(near(actual, expected), `${what}: got rgb(${actual}) expected rgb(${expected})`);
}

/** Sets the view and reads the canvas centre (and any other points). */
async function look(page, view, points = [[640, 400]]) {
  return page.evaluate(
    ([v, pts]) => {
      window.demo.renderer.cameraController.setView(v);
      return window.demo.sample(pts);
    },
    [view, points],
  );
}

async function goTo(page, id) {
  await page.evaluate((sceneId) => window.demo.tour.goTo(sceneId, { transition: 'none' }), id);
}

test('equirectangular panorama: every band and both caps at their directions', async () => {
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'index.html');
  // The start scene has a preview; with the 30 s first-scene wait the full image shows directly.
  for (let i = 0; i < 8; i++) {
    const h = 22.5 + 45 * i;
    const [c] = await look(page, { hlookat: h, vlookat: 0, fov: 40 });
    assertColour(c, BANDS[i], `band ${i} at hlookat ${h}`);
  }
  // hlookat is not wrapped: -337.5 is the same direction as 22.5.
  assertColour((await look(page, { hlookat: -337.5, vlookat: 0, fov: 40 }))[0], BANDS[0], 'unwrapped hlookat');
  assertColour((await look(page, { hlookat: 0, vlookat: 80, fov: 40 }))[0], TOP, 'zenith cap');
  assertColour((await look(page, { hlookat: 0, vlookat: -80, fov: 40 }))[0], BOTTOM, 'nadir cap');
  // Right of the centre is a larger hlookat: at 40° the next band begins right of the middle.
  const [left, right] = await look(page, { hlookat: 45, vlookat: 0, fov: 60 }, [[540, 400], [740, 400]]);
  assertColour(left, BANDS[0], 'left of the band edge');
  assertColour(right, BANDS[1], 'right of the band edge');
  assert.ok(!near((await look(page, { hlookat: 22.5, vlookat: 0, fov: 40 }))[0], PREVIEW), 'full image replaced the preview');
  await look(page, { hlookat: 22.5, vlookat: 0, fov: 90 });
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-equirectangular.png') });
  // A date variant swaps the image in place: view and hotspots stay.
  const variant = await page.evaluate(async () => {
    const r = window.demo.renderer;
    r.cameraController.setView({ hlookat: 67.5, vlookat: 0, fov: 40 });
    const before = r.hotspots.getAll().length;
    await r.switchVariantTexture({ url: 'generated/reverse.png' });
    return { view: r.cameraController.getView(), before, after: r.hotspots.getAll().length, colour: window.demo.sample([[640, 400]])[0] };
  });
  assert.deepEqual(variant.view, { hlookat: 67.5, vlookat: 0, fov: 40 });
  assert.equal(variant.after, variant.before);
  assertColour(variant.colour, bandColour(67.5, 0, true), 'date variant image');
  assert.deepEqual(errors, []);
  await page.close();
});

test('cube map, little planet and side-by-side stereo show their known colours', async () => {
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'index.html');
  await goTo(page, 'cube');
  const cases = [
    [{ hlookat: 0, vlookat: 0 }, FACES.px, '+x face at hlookat 0'],
    [{ hlookat: 180, vlookat: 0 }, FACES.nx, '−x face at hlookat 180'],
    [{ hlookat: 90, vlookat: 0 }, FACES.pz, '+z face at hlookat 90'],
    [{ hlookat: -90, vlookat: 0 }, FACES.nz, '−z face at hlookat −90'],
    [{ hlookat: 0, vlookat: 85 }, FACES.py, '+y face at the zenith'],
    [{ hlookat: 0, vlookat: -85 }, FACES.ny, '−y face at the nadir'],
  ];
  for (const [view, colour, what] of cases) assertColour((await look(page, { ...view, fov: 40 }))[0], colour, what);
  await look(page, { hlookat: 45, vlookat: 20, fov: 100 });
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-cubemap.png') });
  // The cube's six faces are the scene's own: leaving the scene frees them.
  assert.equal(
    await page.evaluate(() => {
      const cube = window.demo.renderer.projection.getCurrentTexture();
      if (!cube?.isCubeTexture) return 'no cube texture on screen';
      window.__cubeFreed = false;
      cube.addEventListener('dispose', () => (window.__cubeFreed = true));
      return 'ok';
    }),
    'ok',
  );

  await goTo(page, 'planet');
  assert.equal(await page.evaluate(() => window.__cubeFreed), true, 'the cube texture is disposed on leaving');
  assert.equal(await page.evaluate(() => window.demo.renderer.isLittlePlanetMode()), true);
  // Looking straight down: the centre is the nadir; up on screen is the direction of hlookat at
  // the horizon, reached where the stereographic radius is 1 (|p| = 1 ⇒ θ = 90°).
  const fov = 120;
  const zoom = 1 / Math.tan((fov * Math.PI) / 360);
  const yAt = (r) => 400 - r * zoom * 400;
  const [centre, up] = await look(page, { hlookat: 22.5, vlookat: -90, fov }, [[640, 400], [640, yAt(1)]]);
  assertColour(centre, BOTTOM, 'little planet centre');
  assertColour(up, bandColour(22.5, 0), 'little planet, up on screen at the horizon');
  const [, turned] = await look(page, { hlookat: 22.5 + 90, vlookat: -90, fov }, [[640, 400], [640, yAt(1)]]);
  assertColour(turned, bandColour(112.5, 0), 'little planet follows hlookat');
  // Through the pole the picture must not flip: vlookat −100 still shows the nadir near the centre.
  const [pole] = await look(page, { hlookat: 22.5, vlookat: -100, fov }, [[640, 400]]);
  assertColour(pole, BOTTOM, 'little planet past the pole');
  await look(page, { hlookat: 22.5, vlookat: -90, fov: 150 });
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-little-planet.png') });

  await goTo(page, 'stereo');
  assert.equal(await page.evaluate(() => window.demo.renderer.projection.getAllMeshes().length), 2);
  for (const i of [0, 3, 6]) {
    assertColour((await look(page, { hlookat: 22.5 + 45 * i, vlookat: 0, fov: 40 }))[0], BANDS[i], `stereo left eye band ${i}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a glTF model and a nadir patch are drawn in the panorama', async () => {
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'index.html');
  await goTo(page, 'model');
  assert.deepEqual(await page.evaluate(() => window.demo.renderer.models.getModelIds()), ['mdl_cube']);
  const [centre, beside] = await look(page, { hlookat: 0, vlookat: 0, fov: 75 }, [[640, 400], [640 + 500, 400]]);
  assert.ok(centre[0] > 200 && centre[1] > 100 && centre[1] < 220 && centre[2] < 40, `model colour at the centre: ${centre}`);
  assertColour(beside, bandColour(41, 0), 'panorama beside the model');
  // The patch covers the nadir with its own colour once its image has arrived.
  await page.waitForFunction(() => !!window.demo.renderer.patches.getPatches().nadir?.material.map?.image);
  assertColour((await look(page, { hlookat: 0, vlookat: -85, fov: 40 }))[0], PATCH, 'nadir patch');
  await look(page, { hlookat: 0, vlookat: -30, fov: 100 });
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-model-patch.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a 16K panorama beyond the GPU limit is downscaled and shows', async () => {
  const { bandedPng } = await import('../../frontend/runtime/demo/generate-panoramas.mjs');
  const { writeFileSync } = await import('node:fs');
  writeFileSync(join(FRONTEND, 'runtime', 'demo', 'generated', 'large.png'), bandedPng(16384, 8192));
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'index.html');
  const info = await page.evaluate(async () => {
    const { tour, renderer } = window.demo;
    tour.addScene({ id: 'large', source: { url: 'generated/large.png' }, initialView: { hlookat: 22.5, vlookat: 0, fov: 40 } });
    await tour.goTo('large', { transition: 'none' });
    const image = renderer.getCurrentTexture().image;
    return { gpu: renderer.renderer.capabilities.maxTextureSize, width: image.width, height: image.height };
  });
  assert.ok(info.width <= info.gpu && info.height <= info.gpu, `texture ${info.width}×${info.height} fits ${info.gpu}`);
  assert.equal(info.width, 2 * info.height);
  for (const i of [0, 2, 5]) assertColour((await look(page, { hlookat: 22.5 + 45 * i, vlookat: 0, fov: 40 }))[0], BANDS[i], `large band ${i}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('loading: previews, broken previews, overtaken loads and a panorama video', async () => {
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'index.html');
  // A lost and restored WebGL context shows the last panorama again.
  const restored = await page.evaluate(async () => {
    const r = window.demo.renderer;
    const ext = r.renderer.getContext().getExtension('WEBGL_lose_context');
    const lost = new Promise((res) => r.renderer.domElement.addEventListener('webglcontextlost', res, { once: true }));
    ext.loseContext();
    await lost;
    await new Promise((res) => setTimeout(res, 200));
    const back = new Promise((res) => r.renderer.domElement.addEventListener('webglcontextrestored', res, { once: true }));
    ext.restoreContext();
    await back;
    await new Promise((res) => setTimeout(res, 300));
    r.cameraController.setView({ hlookat: 112.5, vlookat: 0, fov: 40 });
    return window.demo.sample([[640, 400]])[0];
  });
  assertColour(restored, BANDS[2], 'panorama after a restored context');
  const gate = {};
  // Hold the full image back until the test lets it through.
  // A query keeps this address apart from the neighbour prefetch of the start scene.
  await page.route(/reverse\.png\?gated$/, async (route) => {
    await new Promise((resolve) => (gate.release = resolve));
    await route.continue();
  });
  const loadWithoutWaiting = page.evaluate(() =>
    window.demo.renderer.loadPanorama({ url: 'generated/reverse.png?gated', previewUrl: 'generated/preview.png' }, { fullResWaitMs: 0 }),
  );
  await loadWithoutWaiting;
  assertColour((await look(page, { hlookat: 22.5, vlookat: 0, fov: 40 }))[0], PREVIEW, 'preview shown at once');
  gate.release();
  await page.waitForFunction(() => window.demo.renderer.textureCache.has('generated/reverse.png?gated'));
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assertColour((await look(page, { hlookat: 22.5, vlookat: 0, fov: 40 }))[0], bandColour(22.5, 0, true), 'full image replaced the preview in place');
  await page.unroute(/reverse\.png\?gated$/);

  // A preview that fails must not fail a scene whose full image loads.
  const shown = await page.evaluate(async () => {
    await window.demo.renderer.loadPanorama({ url: 'generated/px.png', previewUrl: 'generated/missing-preview.png' });
    return window.demo.sample([[640, 400]])[0];
  });
  assertColour(shown, FACES.px, 'full image behind a broken preview');

  // Two loads in quick succession: only the second is shown, whatever order they arrive in.
  await page.route('**/generated/nx.png', async (route) => {
    await new Promise((r) => setTimeout(r, 400));
    await route.continue();
  });
  const last = await page.evaluate(async () => {
    const r = window.demo.renderer;
    const slow = r.loadPanorama({ url: 'generated/nx.png' });
    const fast = r.loadPanorama({ url: 'generated/pz.png' });
    await Promise.all([slow, fast]);
    return { colour: window.demo.sample([[640, 400]])[0], meshes: r.projection.getAllMeshes().length, inScene: r.scene.children.filter((c) => c.isMesh && c.geometry.type === 'SphereGeometry').length };
  });
  assertColour(last.colour, FACES.pz, 'the newer load wins');
  assert.equal(last.inScene, 1);

  // A panorama video, recorded in the page from a canvas (nothing is downloaded).
  const video = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 256;
    canvas.height = 128;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = 'rgb(0, 130, 200)';
    ctx.fillRect(0, 0, 256, 128);
    const stream = canvas.captureStream(30);
    const recorder = new MediaRecorder(stream, { mimeType: 'video/webm;codecs=vp8' });
    const chunks = [];
    recorder.ondataavailable = (e) => chunks.push(e.data);
    const stopped = new Promise((r) => (recorder.onstop = r));
    recorder.start();
    const started = performance.now();
    await new Promise((resolve) => {
      const draw = () => {
        ctx.fillStyle = 'rgb(0, 130, 200)';
        ctx.fillRect(0, 0, 256, 128);
        if (performance.now() - started > 1200) return resolve();
        requestAnimationFrame(draw);
      };
      draw();
    });
    recorder.stop();
    await stopped;
    const url = URL.createObjectURL(new Blob(chunks, { type: 'video/webm' }));
    const r = window.demo.renderer;
    await r.loadPanorama({ url, mediaType: 'video' });
    const v = r.getCurrentVideo();
    // Past the first recorded frames, which may still be blank.
    while (v.currentTime < 0.4) await new Promise((resolve) => setTimeout(resolve, 50));
    await new Promise((resolve) => v.requestVideoFrameCallback(() => resolve()));
    return { colour: window.demo.sample([[640, 400]])[0], muted: v.muted, loop: v.loop };
  });
  assertColour(video.colour, [0, 130, 200], 'video frame on the sphere', 40);
  assert.equal(video.muted, true);
  assert.equal(video.loop, true);
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-video.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

/** The panorama draws so far (three counts every render call). */
const draws = (page) => page.evaluate(() => window.demo.renderer.renderer.info.render.frame);

/** Runs `act` in the page and counts the draws during it and the `ms` after it. */
async function drawsAfter(page, act, ms = 500) {
  const before = await draws(page);
  await page.evaluate(act);
  await page.waitForTimeout(ms);
  return (await draws(page)) - before;
}

/** Runs `act`, waits (under load, as long as it takes) for its first draw, then counts any more. */
async function drawsFor(page, act) {
  const before = await draws(page);
  await page.evaluate(act);
  await page.waitForFunction((n) => window.demo.renderer.renderer.info.render.frame > n, before, { timeout: 10000 }).catch(() => undefined);
  await page.waitForTimeout(300);
  return (await draws(page)) - before;
}

/** The colour on screen (not read back from WebGL) at the viewer's centre. */
async function screenCentre(page) {
  const box = await page.locator('#viewer canvas').boundingBox();
  return pngPixel(await page.screenshot(), Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
}

test('the viewer draws when what it shows changes, and on its own only while something moves', async () => {
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'index.html');
  await page.waitForTimeout(500);
  assert.equal(await drawsAfter(page, () => undefined, 800), 0, 'a settled view draws nothing');

  // Each change is drawn once (a few frames at most), with nothing drawn after it.
  const changes = [
    ['a new view', () => window.demo.renderer.cameraController.setView({ hlookat: 67.5 }), BANDS[1]],
    ['a field of view', () => window.demo.renderer.cameraController.setFov(50), BANDS[1]],
    ['a tilted panorama', () => window.demo.renderer.setPanoOrientation({ roll: 0, pitch: 5 }), null],
    ['a new size', () => (document.getElementById('viewer').style.width = '90%'), null],
    ['a scene change', () => window.demo.tour.goTo('reverse', { transition: 'none' }), bandColour(22.5, 0, true)],
  ];
  for (const [what, act, colour] of changes) {
    const n = await drawsFor(page, act);
    assert.ok(n >= 1 && n <= 3, `${what}: ${n} draws`);
    assert.equal(await drawsAfter(page, () => undefined, 300), 0, `${what}: nothing drawn after it`);
    if (colour) assertColour(await screenCentre(page), colour, `${what} is on screen`);
  }

  // A hotspot added to a still view is placed without drawing the panorama again.
  const placed = await drawsAfter(page, () => {
    const { hlookat, vlookat } = window.demo.renderer.cameraController.getView();
    window.demo.renderer.hotspots.add({ id: 'h_late', type: 'info', title: 'Late', position: { hlookat, vlookat } });
  });
  assert.equal(placed, 0);
  const box = await page.locator('[data-hotspot-id="h_late"]').boundingBox();
  const canvas = await page.locator('#viewer canvas').boundingBox();
  assert.ok(Math.abs(box.x + box.width / 2 - (canvas.x + canvas.width / 2)) < 4, `the late hotspot is at the view centre: ${JSON.stringify(box)}`);

  // Auto-rotation draws every frame until it is switched off.
  const start = await page.evaluate(() => window.demo.renderer.cameraController.getView().hlookat);
  const turning = await drawsAfter(page, () => window.demo.renderer.setAutoRotate(true, 30), 1000);
  assert.ok(turning >= 5, `auto-rotation drew ${turning} frames`);
  assert.ok((await page.evaluate(() => window.demo.renderer.cameraController.getView().hlookat)) > start + 5, 'the view turned');
  await page.evaluate(() => window.demo.renderer.setAutoRotate(false));
  await page.waitForTimeout(200);
  assert.equal(await drawsAfter(page, () => undefined, 500), 0, 'no draws once auto-rotation is off');

  // A flung drag coasts on after the release, then comes to rest. The pointer events go in one
  // task, a few milliseconds apart: a slow software draw between them would read as a pause.
  const released = await page.evaluate(() => {
    const el = window.demo.renderer.renderer.domElement;
    const r = el.getBoundingClientRect();
    const send = (type, x) =>
      el.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, pointerType: 'mouse', clientX: x, clientY: r.top + r.height * 0.75 }));
    const pause = (ms) => {
      for (const t = performance.now(); performance.now() - t < ms; );
    };
    const x = r.left + r.width / 2;
    send('pointerdown', x);
    for (let i = 1; i <= 5; i++) {
      pause(4);
      send('pointermove', x - 30 * i);
    }
    send('pointerup', x - 150);
    return window.demo.renderer.cameraController.getView().hlookat;
  });
  const before = await draws(page);
  await page.waitForTimeout(300);
  const coasted = await page.evaluate(() => window.demo.renderer.cameraController.getView().hlookat);
  assert.ok(coasted > released + 1, `the view coasts on after the release: ${released} → ${coasted}`);
  assert.ok((await draws(page)) - before >= 2, 'the coasting view is drawn');
  await page.waitForFunction(() => !window.demo.renderer.cameraController.isCoasting(), null, { timeout: 10000 });
  await page.waitForTimeout(200);
  assert.equal(await drawsAfter(page, () => undefined, 500), 0, 'no draws once the view is at rest');
  assert.deepEqual(errors, []);
  await page.close();
});
