// The demo tour played in Chromium: hotspot navigation with a transition, the one-file build on a
// plain page without any module loader, guided tours, and the gyroscope driven by synthetic
// device-orientation events.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';
import { BANDS, bandColour, writeDemoAssets } from '../../frontend/runtime/demo/generate-panoramas.mjs';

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

async function openDemo(page, file, query = '') {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/runtime/demo/${file}${query}`);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.body.dataset.ready), 'true');
  return errors;
}

function assertColour(actual, expected, what, tolerance = 24) {
  assert.ok(
    actual.every((c, i) => Math.abs(c - expected[i]) <= tolerance),
    `${what}: got rgb(${actual}) expected rgb(${expected})`,
  );
}

const centre = (page) => page.evaluate(() => window.demo.sample([[640, 400]])[0]);

test('clicking a navigation hotspot fades to the target scene and back', async () => {
  const page = await browser.context.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  const errors = await openDemo(page, 'index.html');
  assert.equal(await page.locator('#status').getAttribute('data-scene'), 'bands');
  // The neighbour behind the hotspot is prefetched in idle time, before any click.
  await page.waitForFunction(() => window.demo.renderer.textureCache.has('generated/reverse.png'), null, { timeout: 15000 });
  assertColour(await centre(page), BANDS[0], 'start scene');

  await page.locator('[data-hotspot-id="h_to_reverse"]').click();
  // The overlay covers the panorama during the fade-out.
  await page.waitForFunction(() => Number(getComputedStyle(document.querySelector('.skyweavejs-transition')).opacity) > 0.5);
  await page.waitForFunction(() => document.getElementById('status').dataset.scene === 'reverse');
  assertColour(await centre(page), bandColour(22.5, 0, true), 'reverse scene at its initial view');
  await page.waitForFunction(() => Number(getComputedStyle(document.querySelector('.skyweavejs-transition')).opacity) === 0);
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-after-navigation.png') });

  const events = await page.evaluate(() => window.demo.events);
  assert.deepEqual(
    events.filter((e) => e[1] === 'reverse'),
    [
      ['transitionStart', 'reverse'],
      ['sceneChange', 'reverse', 'bands'],
      ['transitionEnd', 'reverse'],
    ],
  );
  // The navigation used the prefetched image: it was fetched once.
  assert.equal(requests.filter((p) => p.endsWith('/generated/reverse.png')).length, 1);

  // Back through the other hotspot (behind the start view of this scene).
  await page.evaluate(() => window.demo.renderer.cameraController.setView({ hlookat: 200 }));
  await page.evaluate(() => window.demo.renderer.renderFrame());
  await page.locator('[data-hotspot-id="h_to_bands"]').click();
  await page.waitForFunction(() => document.getElementById('status').dataset.scene === 'bands');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the one-file build plays the tour from a plain page, with guided tours', async () => {
  const bundle = readFileSync(join(FRONTEND, 'dist', 'runtime', 'skyweavejs.bundle.umd.js'), 'utf8');
  assert.equal(/<\/script/i.test(bundle), false, 'the bundle can be inlined into a page');

  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'umd.html');
  const info = await page.evaluate(() => ({
    loader: typeof window.define + ' ' + typeof window.require,
    tag: Object.prototype.toString.call(window.SkyweaveJS),
    names: Object.keys(window.SkyweaveJS),
  }));
  assert.equal(info.loader, 'undefined undefined');
  assert.equal(info.tag, '[object Module]');
  for (const name of ['TourManager', 'PanoramaRenderer', 'GuidedTourPlayer', 'LoadingScreen', 'VRController', 'GyroscopeController']) {
    assert.ok(info.names.includes(name), `${name} is exported`);
  }
  assertColour(await centre(page), BANDS[0], 'one-file build renders the start scene');
  // The loading screen covered the start and is gone.
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.skyweavejs-loading')).opacity === '0');

  const played = await page.evaluate(async () => {
    const { S, tour, data } = window.demo;
    const log = [];
    const player = new S.GuidedTourPlayer(tour, {
      onStepStart: (step, i, n) => log.push(['start', step.sceneId, i, n]),
      onStepEnd: (step, i) => log.push(['end', i]),
      onCaptionChange: (text) => log.push(['caption', text]),
      onTourEnd: () => log.push(['tourEnd']),
    });
    player.setLanguage('en');
    player.play(data.settings.guidedTours[0]);
    await new Promise((resolve) => {
      const poll = setInterval(() => {
        if (!player.isPlaying()) {
          clearInterval(poll);
          resolve();
        }
      }, 50);
    });
    return { log, view: tour.renderer.cameraController.getView(), scene: tour.getCurrentScene().id };
  });
  assert.deepEqual(played.log, [
    ['start', 'reverse', 0, 2],
    ['caption', 'Reverse'],
    ['end', 0],
    ['start', 'bands', 1, 2],
    ['caption', 'Bands (en)'],
    ['end', 1],
    ['tourEnd'],
    ['caption', ''],
  ]);
  assert.equal(played.scene, 'bands');

  // A second copy of the script replaces the global object.
  const replaced = await page.evaluate(async () => {
    const first = window.SkyweaveJS;
    await new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = '../../dist/runtime/skyweavejs.bundle.umd.js';
      s.onload = resolve;
      s.onerror = reject;
      document.head.appendChild(s);
    });
    return window.SkyweaveJS !== first && window.SkyweaveJS.TourManager !== first.TourManager;
  });
  assert.equal(replaced, true);
  await page.screenshot({ path: join(ARTIFACTS, 'runtime-umd.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the gyroscope turns the view from synthetic device-orientation events', async () => {
  const page = await browser.context.newPage();
  const errors = await openDemo(page, 'umd.html');
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const orient = (alpha, beta, gamma) =>
    page.evaluate(([a, b, g]) => window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', { alpha: a, beta: b, gamma: g })), [alpha, beta, gamma]);

  await page.evaluate(async () => {
    const { S, renderer } = window.demo;
    window.gyro = new S.GyroscopeController(renderer);
    await window.gyro.enable();
  });
  assert.equal(await page.evaluate(() => window.demo.renderer.isCameraControlEnabled()), false);
  // Phone held upright: the heading at enabling becomes hlookat 0, looking at the horizon.
  await orient(0, 90, 0);
  await frame();
  let view = await page.evaluate(() => window.demo.renderer.cameraController.getView());
  assert.ok(Math.abs(view.hlookat) < 0.5 && Math.abs(view.vlookat) < 0.5, JSON.stringify(view));
  // Turning the phone 90° to the left turns the view left; tilting it back looks up.
  await orient(90, 135, 0);
  await frame();
  view = await page.evaluate(() => window.demo.renderer.cameraController.getView());
  assert.ok(Math.abs(view.hlookat + 90) < 0.5, `hlookat ${view.hlookat}`);
  assert.ok(Math.abs(view.vlookat - 45) < 0.5, `vlookat ${view.vlookat}`);
  // A reading with a missing angle is ignored.
  await page.evaluate(() => window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', { alpha: null, beta: 10, gamma: 0 })));
  await frame();
  assert.ok(Math.abs((await page.evaluate(() => window.demo.renderer.cameraController.getView())).vlookat - 45) < 0.5);
  // The panorama follows: level again at hlookat −67.5, the middle of band 6.
  await orient(67.5, 90, 0);
  await frame();
  await page.evaluate(() => window.demo.renderer.cameraController.setView({ fov: 40 }));
  assertColour(await centre(page), bandColour(-67.5, 0), 'panorama under the gyroscope view');
  await page.evaluate(() => window.gyro.disable());
  assert.equal(await page.evaluate(() => window.demo.renderer.isCameraControlEnabled()), true);
  assert.deepEqual(errors, []);
  await page.close();
});
