// The exported page's deep links, address and guided-tour controls in Chromium, on the one-file
// runtime build: a small page runs these start steps the way the page's start function does.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';
import { importBundledSource } from '../servers/lib/kit.mjs';
import { writeDemoAssets } from '../../frontend/runtime/demo/generate-panoramas.mjs';

const BUNDLE = join(ROOT, 'frontend', 'dist', 'runtime', 'skyweavejs.bundle.umd.js');
let dir;
let server;
let browser;

const TOUR = {
  scenes: [
    { id: 'bands', title: 'Bands', source: { url: 'generated/bands.png' }, initialView: { hlookat: 22.5, vlookat: 5, fov: 60 } },
    { id: 'reverse', title: 'Reverse', source: { url: 'generated/reverse.png' }, initialView: { hlookat: 10, vlookat: -5, fov: 70 } },
  ],
  settings: {
    guidedTours: [
      {
        id: 'intro',
        name: 'Intro',
        steps: [
          { sceneId: 'reverse', caption: 'Reverse side', captionI18n: { en: 'The reverse side' }, durationSec: 30 },
          { sceneId: 'bands', caption: 'Bands', durationSec: 30 },
        ],
      },
    ],
  },
};

// What the page's start function does around these steps: the script object, suppression of the
// address while starting, the scene-change rewrite, then the guided tour named in the address.
const START = `
(function () {
  var S = window.SkyweaveJS;
  var viewer = document.getElementById('pano');
  var renderer = new S.PanoramaRenderer({ container: viewer });
  var data = ${JSON.stringify(TOUR)};
  var tour = new S.TourManager(renderer, data);
  var ctx = { runtime: S, data: data, lang: 'en', viewer: viewer, renderer: renderer, tour: tour,
    suppressUrlUpdate: false, api: window.trelluna360 = window.trelluna360 || {} };
  var guided = tlPage.setupGuidedTours(ctx);
  tour.setEvents({ onSceneChange: function (scene) { if (!ctx.suppressUrlUpdate) tlPage.updateAddress(ctx, scene.id); } });
  ctx.api.buildShareUrl = function () { return tlPage.buildShareUrl(ctx); };
  var link = tlPage.readDeepLink(location.search, data.scenes);
  ctx.suppressUrlUpdate = true;
  window.page = { ctx: ctx, addressAtStart: null };
  tour.start({ startScene: link.startScene, initialView: link.initialView }).then(function () {
    window.page.addressAtStart = location.search;
    ctx.suppressUrlUpdate = false;
    guided.maybeStartGuidedTour();
    document.body.dataset.ready = 'true';
  }, function (err) { console.error(err); document.body.dataset.ready = 'failed'; });
})();
`;

before(async () => {
  assert.ok(existsSync(BUNDLE), `the runtime's one-file build is missing (${BUNDLE}): run npm run build first`);
  dir = mkdtempSync(join(tmpdir(), 'trelluna-page-'));
  writeDemoAssets(join(dir, 'generated'));
  copyFileSync(BUNDLE, join(dir, 'skyweavejs.bundle.umd.js'));
  const steps = await importBundledSource(
    ['export/page/deepLink.ts', 'export/page/guidedTours.ts'].map((e) => join(ROOT, 'frontend', e)),
    { format: 'iife', name: 'tlPage' },
  );
  writeFileSync(join(dir, 'steps.js'), steps);
  writeFileSync(
    join(dir, 'index.html'),
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><style>html,body{margin:0;height:100%}#pano{position:relative;width:100%;height:100%}</style></head>
<body><div id="pano"></div><script src="skyweavejs.bundle.umd.js"></script><script src="steps.js"></script><script>${START}</script></body></html>`,
  );
  mkdirSync(ARTIFACTS, { recursive: true });
  server = await serveFolder(dir);
  browser = await launchBrowser({ webgl: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function open(query) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/index.html${query}`);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.body.dataset.ready), 'true');
  const state = () =>
    page.evaluate(() => ({
      scene: window.page.ctx.tour.getCurrentScene()?.id,
      view: window.page.ctx.renderer.cameraController.getView(),
      search: location.search,
    }));
  return { page, errors, state };
}

test('a deep link opens its scene and view, the fov kept within the zoom limits, and the address follows later scenes', async () => {
  const { page, errors, state } = await open('?scene=reverse&h=90&fov=500&tour=none');
  const first = await state();
  assert.equal(first.scene, 'reverse');
  assert.deepEqual(first.view, { hlookat: 90, vlookat: -5, fov: 120 });
  // The address keeps the deep link while the first scene is shown.
  assert.equal(await page.evaluate(() => window.page.addressAtStart), '?scene=reverse&h=90&fov=500&tour=none');
  await page.evaluate(() => window.page.ctx.tour.goTo('bands', { transition: 'none' }));
  assert.equal((await state()).search, '?scene=bands&tour=none');
  await page.evaluate(() => window.page.ctx.renderer.cameraController.setView({ hlookat: 12.34, vlookat: -4, fov: 74.6 }));
  const share = new URL(await page.evaluate(() => window.trelluna360.buildShareUrl()));
  assert.deepEqual(Object.fromEntries(share.searchParams), { scene: 'bands', tour: 'none', h: '12.3', v: '-4.0', fov: '75' });
  // No guided tour is called "none": nothing shows.
  assert.equal(await page.locator('#tl360-tour-ctrl').isVisible(), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an unknown scene and non-finite numbers fall back to the default start scene and its own view', async () => {
  const { page, state } = await open('?scene=cellar&h=Infinity&v=1e999&fov=50');
  const first = await state();
  assert.equal(first.scene, 'bands');
  assert.deepEqual(first.view, { hlookat: 22.5, vlookat: 5, fov: 50 });
  await page.close();
});

test('a guided tour in the address plays with its caption and controls; skip moves on, stop hides them', async () => {
  const { page, errors, state } = await open('?tour=intro');
  const caption = page.locator('#tl360-caption');
  await caption.waitFor({ state: 'visible', timeout: 20000 });
  assert.equal(await caption.textContent(), 'The reverse side');
  assert.equal((await state()).scene, 'reverse');
  assert.equal(await page.locator('#tl360-tour-ctrl').isVisible(), true);
  await page.screenshot({ path: join(ARTIFACTS, 'page-guided-tour.png') });
  await page.locator('#tl-gt-skip').click();
  await page.waitForFunction(() => document.getElementById('tl360-caption').textContent === 'Bands', null, { timeout: 20000 });
  assert.equal((await state()).scene, 'bands');
  await page.locator('#tl-gt-stop').click();
  assert.equal(await caption.isVisible(), false);
  assert.equal(await page.locator('#tl360-tour-ctrl').isVisible(), false);
  // Through the script object: a record plays, an unknown id warns and returns nothing.
  const warnings = [];
  page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
  assert.equal(await page.evaluate(() => window.trelluna360.startGuidedTour('nope') === undefined), true);
  await page.evaluate(() => void window.trelluna360.startGuidedTour({ id: 'own', steps: [{ sceneId: 'reverse', caption: 'Own', durationSec: 30 }] }));
  await page.waitForFunction(() => document.getElementById('tl360-caption').textContent === 'Own', null, { timeout: 20000 });
  await page.evaluate(() => window.trelluna360.stopGuidedTour());
  assert.equal(await page.locator('#tl360-tour-ctrl').isVisible(), false);
  assert.ok(warnings.some((w) => w.startsWith('[trelluna360] guided tour not found:')), warnings.join('\n'));
  assert.deepEqual(errors, []);
  await page.close();
});
