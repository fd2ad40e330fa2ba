#!/usr/bin/env node
// The browser's mosaic bake (`mosaicBakeJs`) on an 8192 × 4096 photo-like JPEG with 10 blur, 10
// pixelate and 10 solid regions, against a plain decode and canvas re-encode of the same image (the
// least any canvas bake must do), in headless Chromium, both warm in one page, interleaved pairs.
// The source is made in the page: fractal value noise with hard edges and grain, like
// bench/photo_texture.hpp, encoded at Q90 by the browser.
// The bake runs twice: with the 2D blur filter, and with the filter ignored (as some engines do),
// where its own Gaussian blurs. Goal: at most 2× the reference.
// Run from the repository root:  node bench/mosaic-bake.bench.mjs [pairs]
import { launchBrowser, pageScript } from '../tests/e2e/lib/harness.mjs';

const PAIRS = Math.max(5, Number(process.argv[2] ?? process.env.BENCH_PAIRS ?? (process.env.BENCH_QUICK === '1' ? 5 : 7)));
const W = 8192;
const H = 4096;

// The bake as a page script of its own: the editor's build does not expose it.
const bakeScript = await pageScript('common/mosaicBake.ts', '__mosaicBake');

/** 10 regions of each kind, rectangles and polygons of 8°–30°, spread over the sphere. */
function regionList() {
  let seed = 11;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const list = [];
  for (const kind of ['blur', 'pixelate', 'solid']) {
    for (let i = 0; i < 10; i++) {
      const lng = Math.round(rand() * 360 - 180);
      const lat = Math.round(rand() * 120 - 60);
      const widthDeg = 8 + Math.round(rand() * 22);
      const heightDeg = 8 + Math.round(rand() * 16);
      const r = { id: `${kind}${i}`, kind, strength: kind === 'blur' ? 8 : 16, lng, lat, widthDeg, heightDeg };
      if (kind === 'solid') r.color = '#202020';
      if (i % 2) {
        r.shape = 'polygon';
        r.points = [
          { lat: lat + heightDeg / 2, lng },
          { lat, lng: lng + widthDeg / 2 },
          { lat: lat - heightDeg / 2, lng: lng + widthDeg / 4 },
          { lat: lat - heightDeg / 2, lng: lng - widthDeg / 4 },
          { lat, lng: lng - widthDeg / 2 },
        ];
      }
      list.push(r);
    }
  }
  return list;
}

const browser = await launchBrowser();

/** A page with the bake and the source; `filterWorks` false makes the 2D blur filter a no-op. */
async function openPage(filterWorks) {
  const page = await browser.context.newPage();
  if (!filterWorks) {
    await page.addInitScript(() =>
      Object.defineProperty(CanvasRenderingContext2D.prototype, 'filter', { get: () => 'none', set() {}, configurable: true }),
    );
  }
  await page.goto('about:blank');
  await page.addScriptTag({ content: bakeScript });
  const source = await page.evaluate(
    async ({ W, H }) => {
      // Lattice noise in [-1, 1]: the lattice values of a row are blended once per cell column,
      // then each pixel blends two of them.
      const hash3 = (x, y, seed) => {
        let h = Math.imul(x, 0x8da6b343) ^ Math.imul(y, 0xd8163841) ^ Math.imul(seed, 0xcb1ab31f);
        h ^= h >>> 15;
        h = Math.imul(h, 0x2c1b3c6d);
        h ^= h >>> 12;
        h = Math.imul(h, 0x297a2d39);
        return (h ^ (h >>> 15)) >>> 0;
      };
      const v = (i, j, seed) => (hash3(i, j, seed) & 0xffff) / 32767.5 - 1;
      const smooth = (f) => f * f * (3 - 2 * f);
      const octaves = [];
      for (let period = 2048, amp = 48; period >= 2; period /= 2, amp *= 0.72) {
        octaves.push({ period, seed: period, amp, warm: false });
        if (period >= 64) octaves.push({ period, seed: period + 7, amp: amp * 0.5, warm: true });
      }
      const region = { period: 300, seed: 99 };
      const cols = (o, y) => {
        const cy = Math.floor(y / o.period);
        const sy = smooth((y % o.period) / o.period);
        const n = Math.floor(W / o.period) + 2;
        const c = new Float32Array(n);
        for (let i = 0; i < n; i++) {
          const a = v(i, cy, o.seed);
          c[i] = a + (v(i, cy + 1, o.seed) - a) * sy;
        }
        return c;
      };
      const at = (o, c, x) => {
        const cx = Math.floor(x / o.period);
        const sx = smooth((x % o.period) / o.period);
        return c[cx] + (c[cx + 1] - c[cx]) * sx;
      };
      const canvas = new OffscreenCanvas(W, H);
      const g = canvas.getContext('2d');
      const STRIP = 64;
      const img = new ImageData(W, STRIP);
      const d = img.data;
      const lum = new Float32Array(W);
      const warm = new Float32Array(W);
      for (let y0 = 0; y0 < H; y0 += STRIP) {
        for (let y = y0; y < y0 + STRIP; y++) {
          lum.fill(0);
          warm.fill(0);
          for (const o of octaves) {
            const c = cols(o, y);
            const dst = o.warm ? warm : lum;
            for (let x = 0; x < W; x++) dst[x] += o.amp * at(o, c, x);
          }
          const rc = cols(region, y);
          for (let x = 0; x < W; x++) {
            const r = at(region, rc, x);
            const edge = r > 0.15 ? 35 : r < -0.3 ? -30 : 0;
            const n = hash3(x, y, 12345);
            const grain = (2 * ((n & 0xff) + ((n >>> 8) & 0xff) - 255)) / 16;
            const base = 118 + lum[x] + edge;
            const k = ((y - y0) * W + x) * 4;
            d[k] = base + warm[x] + grain;
            d[k + 1] = base * 0.95 + grain + ((n >>> 16) & 7) - 3.5;
            d[k + 2] = base * 0.85 - warm[x] + grain + ((n >>> 19) & 7) - 3.5;
            d[k + 3] = 255;
          }
        }
        g.putImageData(img, 0, y0);
      }
      window.__source = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
      return { bytes: window.__source.size };
    },
    { W, H },
  );
  const bpp = (source.bytes * 8) / (W * H);
  if (filterWorks) console.log(`source: ${W} × ${H} JPEG Q90, ${(source.bytes / 1048576).toFixed(1)} MiB, ${bpp.toFixed(2)} bits a pixel`);
  return page;
}

const run = (page, kind) =>
  page.evaluate(
    async ({ kind, regions }) => {
      const blob = window.__source;
      const t0 = performance.now();
      let out;
      if (kind === 'ours') {
        out = await window.__mosaicBake.mosaicBakeJs(blob, regions);
      } else {
        // The same canvas kind the bake draws on, the same encoder and quality.
        const bitmap = await createImageBitmap(blob);
        const c = document.createElement('canvas');
        c.width = bitmap.width;
        c.height = bitmap.height;
        c.getContext('2d', { willReadFrequently: true }).drawImage(bitmap, 0, 0);
        bitmap.close();
        out = await new Promise((resolve) => c.toBlob(resolve, 'image/jpeg', 0.92));
      }
      const ms = performance.now() - t0;
      if (!out || out.size === 0) throw new Error(`${kind}: no image`);
      return ms;
    },
    { kind, regions: regionList() },
  );

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const spread = (xs) => `${median(xs).toFixed(0)} ms (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;

try {
  for (const filterWorks of [true, false]) {
    const page = await openPage(filterWorks);
    await run(page, 'ours');
    await run(page, 'ref');
    const ours = [];
    const ref = [];
    for (let i = 0; i < PAIRS; i++) {
      for (const kind of i % 2 ? ['ref', 'ours'] : ['ours', 'ref']) (kind === 'ours' ? ours : ref).push(await run(page, kind));
    }
    await page.close();
    const how = filterWorks ? 'blur filter' : 'own Gaussian';
    const ratios = ours.map((o, i) => o / ref[i]);
    const ratio = median(ours) / median(ref);
    console.log(`mosaicBakeJs, 30 regions (${how}): ${spread(ours)}`);
    console.log(`decode and canvas re-encode:  ${spread(ref)}`);
    console.log(`ratio ${ratio.toFixed(2)}× (pairs ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}; goal ≤ 2×)`);
    console.log(
      ['RATIO', 'mosaicBakeJs 8192×4096, 30 regions vs decode + re-encode', ratio, Math.min(...ratios), Math.max(...ratios), median(ours).toFixed(0), median(ref).toFixed(0), 'ms', PAIRS, how].join('\t'),
    );
  }
} finally {
  await browser.close();
}
