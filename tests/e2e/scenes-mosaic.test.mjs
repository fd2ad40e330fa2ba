// Mosaics in Chromium with WebGL (SwiftShader) on the browser build: a rectangle and a polygon drawn
// on the editing canvas over the generated bands, the hidden pixels on screen and in the canvas bake
// (also where the 2D blur filter does nothing), a palette PNG kept exact outside its region, and the
// canvas with mosaics in both themes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, pageScript, serveFolder } from './lib/harness.mjs';
import { BANDS, bandedPng } from '../../frontend/runtime/demo/generate-panoramas.mjs';
import { pngRgba } from './lib/exportedPage.mjs';

let server;
let browser;
let bakeScript;
const IMG_W = 1024;
const IMG_H = 512;
const PANORAMA = bandedPng(IMG_W, IMG_H).toString('base64');
// Fill colours that no band has.
const GREY = [128, 128, 128];
const DARK = [32, 32, 32];

before(async () => {
  server = await serveFolder(join(ROOT, 'frontend', 'dist'));
  browser = await launchBrowser({ webgl: true });
  mkdirSync(ARTIFACTS, { recursive: true });
  // The canvas bake as a page script of its own: the editor's build does not expose it.
  bakeScript = await pageScript('common/mosaicBake.ts', '__mosaicBake');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openEditor(theme, initScript) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((t) => {
    localStorage.clear();
    localStorage.setItem('trelluna.locale', 'en');
    localStorage.setItem('trelluna360-theme', t);
  }, theme);
  if (initScript) await page.addInitScript(initScript);
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await page.evaluate(() => {
    window.__store = (id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(id);
  });
  await page.addScriptTag({ content: bakeScript });
  return { page, errors };
}

async function importPanorama(page) {
  await page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'hall.png', { type: 'image/png' }));
    for (const type of ['dragenter', 'dragover', 'drop']) window.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, PANORAMA);
  await page.waitForFunction(() => window.__store('project').scenes.length === 1, null, { polling: 50 });
  const id = await page.evaluate(() => window.__store('selection').sceneId);
  await page.waitForFunction((id) => document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === id, id, { polling: 50 });
  await frames(page);
  return id;
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
const regions = (page, id) => page.evaluate((id) => JSON.parse(JSON.stringify(window.__store('project').getScene(id).data.panoEdit.mosaics)), id);

/** RGB of screen points, read from a screenshot decoded in the page. */
async function screenPixels(page, points) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(
    async ({ png, points }) => {
      const bmp = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const g = c.getContext('2d');
      g.drawImage(bmp, 0, 0);
      return points.map((p) => Array.from(g.getImageData(Math.round(p.x), Math.round(p.y), 1, 1).data.slice(0, 3)));
    },
    { png, points },
  );
}

/** RGB of image pixels of the panorama baked with the given regions. */
async function bakedPixels(page, regionList, points) {
  return page.evaluate(
    async ({ data, regionList, points }) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const out = await window.__mosaicBake.mosaicBakeJs(new Blob([bytes], { type: 'image/png' }), regionList);
      const bmp = await createImageBitmap(out);
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const g = c.getContext('2d');
      g.drawImage(bmp, 0, 0);
      return { type: out.type, px: points.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3))) };
    },
    { data: PANORAMA, regionList, points },
  );
}

const near = (a, b, tol = 12) => a.every((v, i) => Math.abs(v - b[i]) <= tol);
const bandAt = (lng) => BANDS[Math.floor((((lng % 360) + 360) % 360) / 45) % 8];
const imgX = (lng) => Math.floor(((((lng % 360) + 360) % 360) / 360) * IMG_W);

test('a rectangle and a polygon hide what was drawn over, on screen and in the bake', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openEditor(theme);
    const scene = await importPanorama(page);
    const box = await page.locator('[data-testid=canvas-host] canvas').boundingBox();
    const at = (fx, fy) => ({ x: box.x + box.width * fx, y: box.y + box.height * fy });

    // Rectangle over the screen centre, which looks at longitude 0: the image's left and right edge.
    await page.locator('[data-tool=add-mosaic]').click();
    const a = at(0.42, 0.4);
    const b = at(0.58, 0.6);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2);
    await page.mouse.move(b.x, b.y);
    await page.getByTestId('mosaic-drag-rect').waitFor();
    await page.mouse.up();
    assert.equal(await page.locator('[data-tool=select].active').count(), 1, 'back to select');

    // Polygon to the left, closed on its first vertex.
    await page.locator('[data-tool=add-mosaic-poly]').click();
    const poly = [at(0.15, 0.35), at(0.3, 0.35), at(0.3, 0.65), at(0.15, 0.65)];
    for (const p of poly) await page.mouse.click(p.x, p.y);
    await page.getByTestId('mosaic-poly').waitFor();
    await page.mouse.click(poly[0].x + 3, poly[0].y + 3);

    const [rect, polygon] = await regions(page, scene);
    assert.equal(rect.view.shape.type, 'rect');
    assert.equal(polygon.shape, 'polygon');
    assert.equal(polygon.view.shape.type, 'poly');
    assert.ok(Math.abs(rect.lat) < 1 && Math.abs(rect.lng) < 1, `rectangle centre ${rect.lat}, ${rect.lng}`);

    const inRect = at(0.5, 0.5);
    const inPoly = at(0.225, 0.5);
    const outside = [at(0.5, 0.25), at(0.8, 0.5), at(0.225, 0.75)];
    const before = await screenPixels(page, [inRect, inPoly, ...outside]);

    // Solid colours through the store, as the panel writes them.
    await page.evaluate(({ scene, r, p }) => {
      const s = window.__store('project');
      s.updateMosaic(scene, r, { kind: 'solid', color: '#808080' });
      s.updateMosaic(scene, p, { kind: 'solid', color: '#202020' });
    }, { scene, r: rect.id, p: polygon.id });
    await frames(page);
    await frames(page);
    const after = await screenPixels(page, [inRect, inPoly, ...outside]);
    assert.ok(!near(before[0], GREY) && !near(before[1], DARK), 'the fills differ from the bands');
    assert.ok(near(after[0], GREY), `rectangle on screen: ${after[0]}`);
    assert.ok(near(after[1], DARK), `polygon on screen: ${after[1]}`);
    for (let i = 2; i < after.length; i++) assert.ok(near(after[i], before[i], 4), `outside ${i}: ${after[i]} vs ${before[i]}`);

    const shot = `scenes-mosaic-canvas-${theme}.png`;
    await page.locator('[data-testid=mosaic-region]').last().scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(ARTIFACTS, shot) });

    if (theme === 'dark') {
      // The bake: the rectangle covers both sides of the image's edge, the polygon its own band.
      const list = await regions(page, scene);
      const row = IMG_H / 2;
      const polyLng = (polygon.lng + 360) % 360;
      const { type, px } = await bakedPixels(page, list, [
        [2, row],
        [IMG_W - 3, row],
        [imgX(polyLng), row],
        [IMG_W / 2, row],
      ]);
      assert.equal(type, 'image/png');
      assert.deepEqual(px[0], GREY, 'right of the edge');
      assert.deepEqual(px[1], GREY, 'left of the edge');
      assert.deepEqual(px[2], DARK, 'polygon');
      assert.deepEqual(px[3], bandAt(180), 'untouched band');
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// View-less boxes straddling band edges: 45° (x = 128) blurred, 90° (x = 256) pixelated.
const EDGE_REGIONS = [
  { id: 'b', kind: 'blur', strength: 6, lat: 0, lng: 45, widthDeg: 20, heightDeg: 20 },
  { id: 'p', kind: 'pixelate', strength: 16, lat: 0, lng: 90, widthDeg: 10, heightDeg: 20 },
];
const mixed = (px, a, b) => !near(px, a, 2) && !near(px, b, 2);

for (const filterWorks of [true, false]) {
  test(`the canvas bake blurs and pixelates ${filterWorks ? 'with' : 'without'} a working blur filter`, async () => {
    // An engine that takes the filter and ignores it.
    const init = filterWorks
      ? undefined
      : () => Object.defineProperty(CanvasRenderingContext2D.prototype, 'filter', { get: () => 'none', set() {}, configurable: true });
    const { page, errors } = await openEditor('dark', init);
    const row = IMG_H / 2;
    const { px } = await bakedPixels(page, EDGE_REGIONS, [
      [127, row],
      [129, row],
      [250, row],
      [129, 150],
    ]);
    assert.ok(mixed(px[0], BANDS[0], BANDS[1]) && mixed(px[1], BANDS[0], BANDS[1]), `blurred edge: ${px[0]} ${px[1]}`);
    assert.ok(mixed(px[2], BANDS[1], BANDS[2]), `pixelated cell across the edge: ${px[2]}`);
    assert.deepEqual(px[3], bandAt(45), 'outside the box');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function pngChunk(type, body) {
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), body]);
  let c = 0xffffffff;
  for (const b of typed) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  typed.copy(out, 4);
  out.writeUInt32BE((c ^ 0xffffffff) >>> 0, 8 + body.length);
  return out;
}

/**
 * A palette PNG of 256 colours in diagonal stripes, with the gamma chunk (1/1.8) that some tools
 * write: a browser that applies it moves every colour.
 */
function palettePng(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 3;
  const gamma = Buffer.alloc(4);
  gamma.writeUInt32BE(55555);
  const palette = Buffer.from(Array.from({ length: 256 }, (_, i) => [i, (i * 7) & 255, 255 - i]).flat());
  const rows = Array.from({ length: height }, (_, y) => Buffer.from([0, ...Array.from({ length: width }, (_, x) => (x + 3 * y) & 255)]));
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    pngChunk('IHDR', header),
    pngChunk('gAMA', gamma),
    pngChunk('PLTE', palette),
    pngChunk('IDAT', deflateSync(Buffer.concat(rows))),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

test('a baked palette PNG stays a PNG, its pixels outside the region exactly those of its source', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.addScriptTag({ content: bakeScript });
  const source = palettePng(IMG_W, IMG_H);
  // 20° square at the image's centre: columns 484–540, rows 228–284.
  const region = { id: 'm', kind: 'solid', color: '#000000', strength: 1, lat: 0, lng: 180, widthDeg: 20, heightDeg: 20 };
  const { type, b64 } = await page.evaluate(
    async ({ data, region }) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const out = await window.__mosaicBake.mosaicBakeJs(new Blob([bytes], { type: 'image/png' }), [region]);
      let bin = '';
      for (const b of new Uint8Array(await out.arrayBuffer())) bin += String.fromCharCode(b);
      return { type: out.type, b64: btoa(bin) };
    },
    { data: source.toString('base64'), region },
  );
  assert.equal(type, 'image/png');
  const before = pngRgba(source);
  const after = pngRgba(Buffer.from(b64, 'base64'));
  assert.equal(after.width, IMG_W);
  const inBox = (x, y) => x >= 482 && x <= 542 && y >= 226 && y <= 286;
  let moved = 0;
  for (let y = 0; y < IMG_H; y++) {
    for (let x = 0; x < IMG_W; x++) {
      if (inBox(x, y)) continue;
      const o = (y * IMG_W + x) * 4;
      if (before.data.subarray(o, o + 4).some((v, c) => v !== after.data[o + c])) moved++;
    }
  }
  assert.equal(moved, 0, 'pixels outside the region that changed');
  const centre = ((IMG_H / 2) * IMG_W + IMG_W / 2) * 4;
  assert.deepEqual([...after.data.subarray(centre, centre + 4)], [0, 0, 0, 255], 'the region is baked');
  await page.close();
});
