// The exported page's services in Chromium: a page-made envelope against Python's cryptography,
// analytics to a loopback webhook with the tag scripts intercepted, the file-request menu and its
// mail, and a web-app export that precaches and reloads offline. The pages are written by the host's
// export_tour from these builders; a small stand-in start runs the steps until the page's own start
// function is merged (tests/e2e/lib/page-steps.entry.ts).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { ARTIFACTS, ROOT, bundleSources, launchBrowser } from './lib/harness.mjs';

const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
const RUNTIME = join(ROOT, 'frontend', 'dist', 'runtime', 'skyweavejs.bundle.umd.js');
const work = mkdtempSync(join(tmpdir(), 'trelluna-page-services-'));
const UNLOCK = join(ROOT, 'frontend', 'export', 'page', 'unlock.ts');
const pythonCrypto = spawnSync('python3', ['-c', 'import cryptography'], { stdio: 'ignore' }).status === 0;

const LABELS = {};
let builders;
let stepsJs;

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  const out = join(work, 'bundles');
  const src = (f) => join(ROOT, 'frontend', 'export', f);
  await bundleSources(
    { skinCss: src('skinCss.ts'), pwa: src('pwa.ts'), encryption: src('encryption.ts'), labels: src('page/testing/labels.ts') },
    out,
  );
  await bundleSources({ steps: join(ROOT, 'tests', 'e2e', 'lib', 'page-steps.entry.ts') }, join(work, 'steps'), { format: 'iife' });
  builders = {
    ...(await import(pathToFileURL(join(out, 'skinCss.js')).href)),
    ...(await import(pathToFileURL(join(out, 'pwa.js')).href)),
  };
  const { FILE_REQUEST_LABELS_FIXTURE: fileRequest, PRECACHE_LABELS_FIXTURE: precache } = await import(
    pathToFileURL(join(out, 'labels.js')).href
  );
  for (const lang of ['en', 'ja']) LABELS[lang] = { fileRequest: fileRequest[lang], precache: precache[lang] };
  stepsJs = readFileSync(join(work, 'steps', 'steps.js'), 'utf8').replace(/<\/(script)/gi, '<\\/$1');
  for (const [name, colour] of [['hall', '#c03030'], ['yard', '#3050c0']]) {
    execFileSync('convert', ['-size', '1024x512', `xc:${colour}`, join(work, `${name}.jpg`)]);
  }
});
after(() => rmSync(work, { recursive: true, force: true }));

const TOUR = (settings = {}) => ({
  scenes: [
    {
      id: 's1',
      title: 'Hall <1>',
      source: { url: 'images/p1_hall.jpg' },
      initialView: { hlookat: 0, vlookat: 0, fov: 75 },
      hotspots: [{ id: 'h1', type: 'nav', position: { hlookat: 0, vlookat: 0 }, targetSceneId: 's2', title: 'To the yard' }],
    },
    { id: 's2', title: 'Yard', source: { url: 'images/p2_yard.jpg' } },
  ],
  settings: { title: 'Fixture tour', transition: 'none', ...settings },
  skin: { primary: '#3366aa', shapeStyle: 'capsule' },
});

/** A page template with the host's three placeholders, the stand-in start and, for a web app, the worker. */
function template({ pwa, lang }) {
  const options = { pwa, fileRequestLabels: LABELS[lang].fileRequest, precacheLabels: LABELS[lang].precache };
  return `<!DOCTYPE html><html lang="${lang}"><head><meta charset="UTF-8"><title>Fixture project</title>
${pwa ? '<link rel="manifest" href="./manifest.json">' : ''}
<style>*{box-sizing:border-box}html,body{width:100%;height:100%;margin:0;overflow:hidden;background:#000}#pano{width:100vw;height:100vh}
{{SKIN_CSS}}</style>{{RUNTIME_TAG}}</head><body><div id="pano"></div>
<script>window.TOUR_DATA = {{TOUR_JSON}}; window.PAGE_OPTIONS = ${JSON.stringify(options)};</script>
<script>${stepsJs}</script>
${pwa ? '<script>if ("serviceWorker" in navigator) addEventListener("load", () => navigator.serviceWorker.register("./sw.js").catch((e) => console.warn("[Trelluna360] SW registration failed:", e)));</script>' : ''}
</body></html>`;
}

/** Writes a tour with the host's export_tour (folder output) and returns the folder. */
function exportTour(name, { tour, pwa = false, lang = 'en' }) {
  const outputPath = join(work, name);
  const extraFiles = pwa
    ? [
        { path: 'manifest.json', content: builders.buildManifestFromSkin('Fixture project', tour.skin) },
        { path: 'sw.js', content: builders.buildServiceWorker(`v${Date.now().toString(36)}`) },
      ]
    : [];
  const args = {
    args: {
      outputPath,
      mode: pwa ? 'pwa' : 'webserver',
      tourJson: JSON.stringify(tour),
      skinCss: builders.buildSkinCss(tour.skin),
      htmlTemplate: template({ pwa, lang }),
      runtimeJs: readFileSync(RUNTIME, 'utf8'),
      threeJs: '',
      assetSources: [
        { id: 'p1', fileName: 'hall.jpg', sourcePath: join(work, 'hall.jpg') },
        { id: 'p2', fileName: 'yard.jpg', sourcePath: join(work, 'yard.jpg') },
      ],
      maxImageSize: 0,
      jpegQuality: 90,
    },
  };
  const home = join(work, 'home');
  const invoke = (command, input) =>
    execFileSync(join(BUILD, 'tl-invoke'), [command], {
      input: JSON.stringify(input),
      env: { ...process.env, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home, XDG_DATA_HOME: home },
      stdio: ['pipe', 'ignore', 'inherit'],
    });
  invoke('export_tour', args);
  // A folder output gets its extra files afterwards, as the desktop export path writes them.
  if (extraFiles.length) invoke('write_extra_files', { args: { outputPath, extraFiles } });
  return outputPath;
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.json': 'application/json', '.jpg': 'image/jpeg' };

/**
 * A loopback server for an export folder that can drop off the network (`offline = true` closes
 * every request's connection unanswered) and that collects webhook bodies posted to /hook.
 */
function serve(folder) {
  const state = { offline: false, hooks: [], paths: [] };
  const server = createServer((req, res) => {
    if (state.offline) {
      req.socket.destroy();
      return;
    }
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path === '/hook') {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        state.hooks.push({ type: req.headers['content-type'], body: JSON.parse(body) });
        res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
      });
      return;
    }
    state.paths.push(path);
    let file = normalize(join(folder, path));
    if (!file.startsWith(folder + sep) && file !== folder) return void res.writeHead(403).end();
    try {
      if (statSync(file).isDirectory()) file = join(file, 'index.html');
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () =>
      ok({
        ...state,
        state,
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => {
          server.closeAllConnections();
          return new Promise((done) => server.close(done));
        },
      }),
    ),
  );
}

/** Waits until `fn` returns a truthy value (polled), or fails after `ms`. */
async function until(fn, ms = 15000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('an envelope made in Chromium opens with Python\'s cryptography', { skip: !pythonCrypto && 'python3 cryptography missing' }, async () => {
  const browser = await launchBrowser();
  const server = await serve(join(work, 'bundles'));
  try {
    const page = await browser.context.newPage();
    // Any page of the loopback origin is a secure context for Web Crypto.
    await page.goto(`${server.url}/encryption.js`);
    const doc = JSON.stringify({ scenes: [{ id: 'ü', title: 'Ünïcode ✓ </script>' }] });
    const envelope = await page.evaluate(
      async ({ url, doc }) => JSON.stringify(await (await import(url)).encryptTourJson(doc, 'pässwörd ✓')),
      { url: `${server.url}/encryption.js`, doc },
    );
    assert.match(envelope, /^\{"encrypted":true,"salt":"[^"]{24}","iv":"[^"]{16}","data":"[^"]+","iterations":250000,"v":1\}$/);
    const open = (password) =>
      spawnSync(
        'python3',
        [
          '-c',
          `import base64, json, sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
env = json.loads(sys.stdin.read())
b = lambda k: base64.b64decode(env[k], validate=True)
key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=b("salt"), iterations=env["iterations"]).derive(sys.argv[1].encode("utf-8"))
sys.stdout.buffer.write(AESGCM(key).decrypt(b("iv"), b("data"), None))`,
          password,
        ],
        { input: envelope },
      );
    const good = open('pässwörd ✓');
    assert.equal(good.status, 0, good.stderr.toString());
    assert.equal(good.stdout.toString('utf8'), doc);
    assert.notEqual(open('passwörd ✓').status, 0);
  } finally {
    await browser.close();
    await server.close();
  }
});

test("envelopes of the host and of the browser export open in the page's own unlock", async () => {
  const out = join(work, 'start');
  await bundleSources({ unlock: UNLOCK, encryption: join(ROOT, 'frontend', 'export', 'encryption.ts') }, out);
  const doc = JSON.stringify({ scenes: [{ id: 's1', title: 'Ünïcode ✓ </script>' }] });
  const host = execFileSync(join(BUILD, 'tests', 'tour_envelope'), ['pässwörd'], { input: doc }).toString();
  const browser = await launchBrowser();
  const server = await serve(out);
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.url}/unlock.js`);
    const opened = await page.evaluate(
      async ({ base, host }) => {
        const { decryptTour } = await import(`${base}/unlock.js`);
        const { encryptTourJson } = await import(`${base}/encryption.js`);
        const ours = await encryptTourJson(JSON.stringify({ scenes: [] }), 'pässwörd');
        const attempt = (env, pw) => decryptTour(env, pw).then((d) => d, () => 'refused');
        const sealed = JSON.parse(host).data;
        const damaged = { ...JSON.parse(host), data: (sealed[0] === 'A' ? 'B' : 'A') + sealed.slice(1) };
        return {
          host: await attempt(JSON.parse(host), 'pässwörd'),
          ours: await attempt(ours, 'pässwörd'),
          wrong: await attempt(JSON.parse(host), 'passwörd'),
          damaged: await attempt(damaged, 'pässwörd'),
        };
      },
      { base: server.url, host },
    );
    assert.deepEqual(opened, { host: JSON.parse(doc), ours: { scenes: [] }, wrong: 'refused', damaged: 'refused' });
  } finally {
    await browser.close();
    await server.close();
  }
});

describe('an exported page with analytics and file requests', () => {
  let browser;
  let server;
  let page;
  const outside = [];

  before(async () => {
    const settings = {
      analytics: { gaId: 'G-TEST1', plausibleDomain: 'tour.example' },
      fileRequest: { enabled: true, email: 'owner@example.com' },
    };
    // The webhook lives on the page's own server, which serves every export folder of the run.
    server = await serve(work);
    exportTour('analytics', { tour: TOUR({ ...settings, analytics: { ...settings.analytics, webhookUrl: `${server.url}/hook` } }) });
    browser = await launchBrowser({ webgl: true });
    await browser.context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => {
      const url = route.request().url();
      outside.push(url);
      if (url.startsWith('https://www.googletagmanager.com/gtag/js')) {
        return route.fulfill({ contentType: 'text/javascript', body: 'window.__gtagLoaded = true;' });
      }
      if (url === 'https://plausible.io/js/script.manual.js') {
        return route.fulfill({ contentType: 'text/javascript', body: 'window.__plausibleLoaded = true;' });
      }
      return route.abort();
    });
    page = await browser.context.newPage();
    await page.goto(`${server.url}/analytics/index.html?scene=s1&fov=60`);
    await page.waitForFunction(() => window.__tl360Ready === true, null, { timeout: 30000 });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('the webhook hears the visit, the tag scripts are served by the test, never fetched', async () => {
    const events = () => server.state.hooks.map((h) => h.body);
    await until(() => events().length >= 2, 10000, 'the first two events');
    const [view, loaded] = events();
    assert.equal(view.event, 'tour_scene_view');
    assert.deepEqual(view.payload, { scene_id: 's1', scene_title: 'Hall <1>', previous_scene_id: null });
    assert.equal(loaded.event, 'tour_loaded');
    assert.equal(loaded.tourTitle, 'Fixture tour');
    assert.match(loaded.sessionId, /^tl360_/);
    assert.equal(loaded.sessionId, view.sessionId);
    assert.ok(Math.abs(loaded.timestamp - Date.now()) < 60000);
    assert.match(server.state.hooks[0].type, /^text\/plain/);

    const globals = await page.evaluate(() => ({
      gtag: window.__gtagLoaded,
      plausible: window.__plausibleLoaded,
      layer: window.dataLayer.map((a) => Array.from(a)[0] + ':' + Array.from(a)[1]),
      queued: window.plausible.q.map((a) => Array.from(a)[0]),
    }));
    assert.deepEqual(globals, {
      gtag: true,
      plausible: true,
      layer: [globals.layer[0], 'config:G-TEST1', 'event:tour_scene_view', 'event:tour_loaded'],
      queued: ['tour_scene_view', 'tour_loaded'],
    });
    assert.deepEqual(outside.sort(), ['https://plausible.io/js/script.manual.js', 'https://www.googletagmanager.com/gtag/js?id=G-TEST1']);

    // The hotspot faces the camera at the centre of the viewer.
    const box = await page.locator('[data-hotspot-id="h1"]').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await until(() => events().length >= 4, 10000, 'the click and the next scene');
    assert.deepEqual(events()[2], { ...events()[2], event: 'tour_hotspot_click' });
    assert.deepEqual(events()[2].payload, { hotspot_id: 'h1', hotspot_type: 'nav', scene_id: 's1', scene_title: 'Hall <1>' });
    assert.deepEqual(events()[3].payload, { scene_id: 's2', scene_title: 'Yard', previous_scene_id: 's1' });
  });

  test('a right-click offers the request menu and composes the mail for that spot', async () => {
    await page.evaluate(() => window.__tour.goTo('s1', { transition: 'none' }));
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Page.enable');
    const navigations = [];
    cdp.on('Page.frameRequestedNavigation', (e) => navigations.push(e.url));

    await page.mouse.click(640, 400, { button: 'right' });
    const menu = page.locator('.tl360-filereq-menu');
    assert.equal(await menu.textContent(), 'Request a file addition here');
    // Near the corner the menu stays inside the viewer.
    await page.mouse.click(1275, 795, { button: 'right' });
    const corner = await menu.boundingBox();
    assert.ok(corner.x + 200 <= 1280 && corner.y + corner.height <= 800, JSON.stringify(corner));
    await page.mouse.click(640, 400, { button: 'right' });
    await menu.locator('li').click();
    const popup = page.locator('.tl360-filereq-panel');
    assert.match(await popup.locator('.tl360-filereq-info').textContent(), /^Scene: Hall <1>Position: -?\d+\.\d, -?\d+\.\d$/);
    await page.locator('.tl360-filereq-panel textarea').fill('Please add the floor plan PDF');
    await page.locator('.tl360-filereq-panel input').fill('visitor@example.com');
    await page.screenshot({ path: join(ARTIFACTS, 'page-file-request-en.png') });
    await page.locator('.tl360-filereq-submit').click();
    await until(() => navigations.length > 0, 5000, 'the mail navigation');
    assert.equal(await page.locator('.tl360-filereq-overlay').count(), 0);
    const mail = navigations[0];
    assert.ok(mail.startsWith('mailto:owner%40example.com?subject='), mail);
    const params = Object.fromEntries(mail.split('?')[1].split('&').map((kv) => kv.split('=').map(decodeURIComponent)));
    assert.equal(params.subject, '[Fixture tour] File Addition Request: Hall <1>');
    const lines = params.body.split('\n');
    assert.match(lines[0], new RegExp(`^Scene URL: ${server.url}/analytics/index\\.html\\?scene=s1&h=-?\\d+\\.\\d&v=-?\\d+\\.\\d$`));
    assert.equal(lines[1], 'Scene: Hall <1> (s1)');
    assert.equal(lines[3], 'Contact (optional): visitor@example.com');
    assert.deepEqual(lines.slice(4, 7), ['', 'Message:', 'Please add the floor plan PDF']);
  });
});

test('without file requests the browser keeps its own menu', async () => {
  const server = await serve(exportTour('plain', { tour: TOUR() }));
  const browser = await launchBrowser({ webgl: true });
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => window.__tl360Ready === true, null, { timeout: 30000 });
    // On the viewer element itself, where the request menu would listen.
    const prevented = await page.evaluate(() => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 50, clientY: 50 });
      document.getElementById('pano').dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, false);
    assert.equal(await page.locator('.tl360-filereq-menu').count(), 0);
    assert.deepEqual(server.state.hooks, []);
    assert.equal(await page.evaluate(() => document.head.querySelectorAll('script[src]').length), 1);
  } finally {
    await browser.close();
    await server.close();
  }
});

for (const lang of ['en', 'ja']) {
  test(`a web-app export (${lang}) precaches every panorama and works offline`, async () => {
    const folder = exportTour(`pwa-${lang}`, { tour: TOUR({ fileRequest: { enabled: true, email: 'o@example.com' } }), pwa: true, lang });
    assert.ok(existsSync(join(folder, 'sw.js')) && existsSync(join(folder, 'manifest.json')));
    const server = await serve(folder);
    const browser = await launchBrowser({ webgl: true });
    const L = LABELS[lang].precache;
    try {
      const page = await browser.context.newPage();
      await page.goto(`${server.url}/index.html`);
      await page.waitForFunction(() => window.__tl360Ready === true, null, { timeout: 30000 });
      const cdp = await browser.context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => !!navigator.serviceWorker.controller);
      // Controlled now: this load goes through the worker, which keeps what it fetches.
      await page.reload();
      await page.waitForFunction(() => window.__tl360Ready === true, null, { timeout: 30000 });
      const button = page.locator('#tl360-precache-btn');
      assert.equal(await button.textContent(), L.button);
      await page.screenshot({ path: join(ARTIFACTS, `page-precache-${lang}.png`) });
      await button.click();
      await until(async () => (await button.textContent()) === L.done, 15000, 'the precache');
      assert.equal(await button.isDisabled(), true);
      const cached = await page.evaluate(async () => {
        const [name] = await caches.keys();
        return (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname).sort();
      });
      for (const p of ['/images/p1_hall.jpg', '/images/p2_yard.jpg', '/index.html', '/skyweavejs.bundle.umd.js']) {
        assert.ok(cached.includes(p), `${p} in ${cached}`);
      }

      // The request popup in this language, for the screenshot.
      await page.mouse.click(640, 300, { button: 'right' });
      await page.locator('.tl360-filereq-menu li').click();
      assert.equal(await page.locator('.tl360-filereq-submit').textContent(), LABELS[lang].fileRequest.submit);
      await page.screenshot({ path: join(ARTIFACTS, `page-file-request-${lang}.png`) });
      await page.keyboard.press('Escape');

      server.state.offline = true;
      const before = server.state.paths.length;
      await page.reload();
      await page.waitForFunction(() => window.__tl360Ready === true, null, { timeout: 30000 });
      // The second scene was never shown: its panorama comes from the precache.
      await page.evaluate(() => window.__tour.goTo('s2', { transition: 'none' }));
      assert.equal(await page.evaluate(() => window.__tour.getCurrentScene().id), 's2');
      assert.equal(server.state.paths.length, before);
    } finally {
      await browser.close();
      await server.close();
    }
  });
}
