// Shared set-up for browser tests: a static server for a build folder on 127.0.0.1 and Debian's
// Chromium driven by playwright-core (never a downloaded browser).
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { after, before } from 'node:test';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const ROOT = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const ARTIFACTS = join(ROOT, 'test-artifacts');
const require = createRequire(join(ROOT, 'frontend', 'package.json'));
const { chromium } = require('playwright-core');

// As common static servers type them by ending.
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.xhtml': 'application/xhtml+xml',
  '.xml': 'application/xml',
  '.txt': 'text/plain; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.glb': 'model/gltf-binary',
};

/** Serves `folder` on a free loopback port; resolves to { url, close, requests } (path and status of each). */
export function serveFolder(folder) {
  const base = resolve(folder);
  const requests = [];
  const server = createServer((req, res) => {
    res.on('finish', () => requests.push({ path: req.url, status: res.statusCode }));
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = normalize(join(base, path));
    if (file !== base && !file.startsWith(base + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) file = join(file, 'index.html');
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  return new Promise((ok) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      ok({ url: `http://127.0.0.1:${port}`, requests, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

/** Launches headless Chromium with the flags this machine needs; `webgl` adds SwiftShader. */
export async function launchBrowser({ webgl = false } = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'trelluna-chromium-'));
  const args = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (webgl) args.push('--use-angle=swiftshader', '--enable-unsafe-swiftshader');
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args,
    viewport: { width: 1280, height: 800 },
  });
  const close = async () => {
    await context.close();
    rmSync(userDataDir, { recursive: true, force: true });
  };
  return { context, close };
}

/** One front-end module built as a page script that sets `window[name]` (for what the editor's build does not expose). */
export async function pageScript(entry, name) {
  const { build } = await import(join(ROOT, 'frontend', 'node_modules', 'vite', 'dist', 'node', 'index.js'));
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
    root: join(ROOT, 'frontend'),
    build: { write: false, lib: { entry: join(ROOT, 'frontend', entry), formats: ['iife'], name } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}

/**
 * For a test file of the editor's browser build: serves frontend/dist and starts Chromium before
 * its tests, closes both after them. The returned object holds `server` and `browser` once started.
 */
export function useEditorBuild({ webgl = false } = {}) {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serveFolder(join(ROOT, 'frontend', 'dist'));
    env.browser = await launchBrowser({ webgl });
    mkdirSync(ARTIFACTS, { recursive: true });
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

/**
 * For a test file that runs the editor's own modules in Chromium: serves frontend/ from source
 * through Vite and starts Chromium before its tests, closes both after them. The returned object
 * holds `base` (the server's address) and `browser` once started.
 */
export function useSourceServer() {
  const env = { base: null, browser: null };
  let vite;
  before(async () => {
    const { createServer } = await import(pathToFileURL(join(ROOT, 'frontend', 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
    vite = await createServer({
      configFile: join(ROOT, 'frontend', 'vite.config.ts'),
      root: join(ROOT, 'frontend'),
      server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
      logLevel: 'error',
    });
    await vite.listen();
    env.base = vite.resolvedUrls.local[0].replace(/\/$/, '');
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await vite?.close();
  });
  return env;
}

/** Drops solid-colour JPEG files ({ name, width, height, colour }) on the editor's window. */
export function dropImages(page, images) {
  return page.evaluate(async (list) => {
    const dt = new DataTransfer();
    for (const { name, width, height, colour } of list) {
      const c = new OffscreenCanvas(width, height);
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, width, height);
      dt.items.add(new File([await c.convertToBlob({ type: 'image/jpeg', quality: 0.8 })], name, { type: 'image/jpeg' }));
    }
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, images);
}

/**
 * A new page of the browser build with a fresh store holding `theme` and `locale`, reduced motion,
 * its page errors collected, and `window.__store(id)` giving the pinia store with that id.
 */
export async function openEditorWindow(env, { theme = 'dark', locale = 'en', viewport } = {}) {
  const page = await env.browser.context.newPage();
  page.setDefaultTimeout(15000);
  if (viewport) await page.setViewportSize(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.addInitScript(
    ({ theme, locale }) => {
      localStorage.clear();
      localStorage.setItem('trelluna360-theme', theme);
      localStorage.setItem('trelluna.locale', locale);
    },
    { theme, locale },
  );
  await page.goto(`${env.server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await page.evaluate(() => {
    window.__store = (id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(id);
  });
  return { page, errors };
}

/** Drops 512×256 panoramas of two alternating colours on a window of `openEditorWindow`; gives back the scene ids. */
export async function importPanoramas(page, names) {
  await dropImages(page, names.map((name, i) => ({ name, width: 512, height: 256, colour: i % 2 ? '#3c6' : '#c36' })));
  await page.waitForFunction((n) => window.__store('project').scenes.length === n, names.length, { polling: 50 });
  return page.evaluate(() => window.__store('project').scenes.map((s) => s.id));
}

/** A new page of the editor with the given stored preferences (set once, before the first load). */
export async function openSeededPage(browser, url, prefs = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((p) => {
    if (sessionStorage.getItem('seeded')) return;
    localStorage.clear();
    for (const [k, v] of Object.entries(p)) localStorage.setItem(k, v);
    sessionStorage.setItem('seeded', '1');
  }, prefs);
  await page.goto(url);
  return { page, errors };
}

/** Runs `fn(store, arg)` in the page on the pinia store with that id and gives back its result. */
export const storeCall = (page, id, fn, arg) =>
  page.evaluate(
    ([i, f, a]) => new Function('s', 'a', `return (${f})(s, a)`)(document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(i), a),
    [id, fn.toString(), arg],
  );

/** Equirectangular test panoramas drawn in the page, one solid colour each, as JPEG bytes. */
export async function drawPanoramas(page, colours) {
  const encoded = await page.evaluate(async (list) => {
    const out = [];
    for (const colour of list) {
      const c = document.createElement('canvas');
      c.width = 512;
      c.height = 256;
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, 512, 256);
      const blob = await new Promise((done) => c.toBlob(done, 'image/jpeg', 0.8));
      out.push(btoa(String.fromCharCode(...new Uint8Array(await blob.arrayBuffer()))));
    }
    return out;
  }, colours);
  return encoded.map((b64) => Buffer.from(b64, 'base64'));
}

/**
 * Bundles front-end sources (TypeScript included) with the front end's own Vite into `outDir`:
 * `entries` maps output names to files; format "es" for Node or module pages, "iife" (one entry)
 * for a classic page script.
 */
export async function bundleSources(entries, outDir, { format = 'es' } = {}) {
  const frontend = join(ROOT, 'frontend');
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  await build({
    root: frontend,
    configFile: false,
    logLevel: 'error',
    mode: 'production',
    resolve: { alias: { '@': frontend } },
    build: {
      outDir,
      emptyOutDir: false,
      minify: false,
      target: 'es2022',
      lib: { entry: entries, formats: [format], name: 'pageSteps', fileName: (_f, name) => `${name}.js` },
    },
  });
}
