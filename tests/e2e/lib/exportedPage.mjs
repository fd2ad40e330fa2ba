// Exported tours for browser tests and benchmarks: the page builders of frontend/export loaded
// through Vite, panorama images drawn in Chromium, and folders written by the host's `export_tour`.
import { execFileSync } from 'node:child_process';
import { inflateSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT } from './harness.mjs';

const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
const FRONTEND = join(ROOT, 'frontend');
const require = createRequire(join(FRONTEND, 'package.json'));

/** A module of frontend/export (its face, index.ts, unless named), as the editor builds it. */
export async function loadExportBuilders(entry = '/export/index.ts') {
  const { createServer } = await import(require.resolve('vite'));
  const server = await createServer({
    root: FRONTEND,
    configFile: join(FRONTEND, 'vite.config.ts'),
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
  });
  try {
    return await server.ssrLoadModule(entry);
  } finally {
    await server.close();
  }
}

/**
 * A 2:1 JPEG in base64 whose left and right halves have the two colours (so a look in one direction
 * shows a known colour), drawn by a page of `context`.
 */
export async function panoramaJpeg(context, left, right, width = 1024) {
  const page = await context.newPage();
  try {
    return await page.evaluate(
      async ({ left, right, width }) => {
        const c = new OffscreenCanvas(width, width / 2);
        const g = c.getContext('2d');
        g.fillStyle = left;
        g.fillRect(0, 0, width / 2, width / 2);
        g.fillStyle = right;
        g.fillRect(width / 2, 0, width / 2, width / 2);
        const bytes = new Uint8Array(await (await c.convertToBlob({ type: 'image/jpeg', quality: 0.9 })).arrayBuffer());
        let bin = '';
        for (const b of bytes) bin += String.fromCharCode(b);
        return btoa(bin);
      },
      { left, right, width },
    );
  } finally {
    await page.close();
  }
}

/** The runtime's one-file build that exported folders carry. */
export function runtimeBundle() {
  return readFileSync(join(FRONTEND, 'dist', 'runtime', 'skyweavejs.bundle.umd.js'), 'utf8');
}

/**
 * Writes an exported folder (or, in mode "singlefile", one page `file`) with the host and returns
 * its path. `images` maps an asset id to { fileName, base64 }; the tour refers to them as
 * "images/<id>_<fileName>".
 */
export function exportFolder({ tour, template, skinCss = '', password, images = {}, out, mode = 'webserver' }) {
  const dir = out ?? mkdtempSync(join(tmpdir(), 'tl360-export-'));
  const site = join(dir, 'site');
  const args = {
    outputPath: site,
    mode,
    tourJson: JSON.stringify(tour),
    skinCss,
    htmlTemplate: template,
    runtimeJs: runtimeBundle(),
    threeJs: '',
    assets: Object.entries(images).map(([id, { fileName, base64 }]) => ({ id, fileName, dataBase64: base64 })),
    maxImageSize: 0,
    jpegQuality: 90,
    ...(password ? { password } : {}),
  };
  const home = join(dir, 'home');
  execFileSync(join(BUILD, 'tl-invoke'), ['export_tour'], {
    input: JSON.stringify({ args }),
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  return { site, file: `${site}.html`, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** The RGB colour at (x, y) of a PNG screenshot. */
export function pngPixel(png, x, y) {
  const { width, data } = pngRgba(png);
  const o = (y * width + x) * 4;
  return [data[o], data[o + 1], data[o + 2]];
}

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

/**
 * Every pixel of an 8-bit PNG (grey, RGB, palette, grey with alpha or RGBA; not interlaced) as
 * RGBA, decoded here rather than by a browser, so that nothing converts or premultiplies them.
 */
export function pngRgba(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const type = png[25];
  const bpp = CHANNELS[type];
  if (png[24] !== 8 || bpp === undefined || png[28] !== 0) throw new Error('unsupported PNG');
  let palette = null;
  let alpha = null;
  const parts = [];
  for (let off = 8; off < png.length; ) {
    const len = png.readUInt32BE(off);
    const kind = png.toString('ascii', off + 4, off + 8);
    const body = png.subarray(off + 8, off + 8 + len);
    if (kind === 'PLTE') palette = body;
    else if (kind === 'tRNS') alpha = body;
    else if (kind === 'IDAT') parts.push(body);
    off += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * bpp;
  const data = new Uint8Array(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let r = 0; r < height; r++) {
    const filter = raw[r * (stride + 1)];
    const line = raw.subarray(r * (stride + 1) + 1, (r + 1) * (stride + 1));
    const row = Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? row[i - bpp] : 0;
      const b = prev[i];
      const c = i >= bpp ? prev[i - bpp] : 0;
      const p = a + b - c;
      const pr = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const add = [0, a, b, (a + b) >> 1, pr][filter];
      row[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; x++) {
      const s = row.subarray(x * bpp, (x + 1) * bpp);
      let rgba;
      if (type === 3) rgba = [...palette.subarray(s[0] * 3, s[0] * 3 + 3), alpha && s[0] < alpha.length ? alpha[s[0]] : 255];
      else if (type === 0 || type === 4) rgba = [s[0], s[0], s[0], type === 4 ? s[1] : 255];
      else rgba = type === 2 ? [...s, 255] : s;
      data.set(rgba, (r * width + x) * 4);
    }
    prev = row;
  }
  return { width, height, data };
}
