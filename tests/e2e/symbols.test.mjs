// Icons and emoji on Linux: the editor and an exported page name their icon (no favicon.ico that
// is not there), and the emoji of the frame and the viewer's button faces draw as glyphs, not as empty boxes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';

let browser;
const DIST = join(ROOT, 'frontend', 'dist');

before(async () => {
  browser = await launchBrowser();
  mkdirSync(ARTIFACTS, { recursive: true });
});
after(() => browser?.close());

/** Loads `path` from a server of `folder` and gives back every failed request and the page's icon address. */
async function loadAndListFailures(folder, path) {
  const server = await serveFolder(folder);
  const page = await browser.context.newPage();
  try {
    await page.goto(`${server.url}/${path}`, { waitUntil: 'load' });
    // The browser asks for an icon after the load; give it the time to.
    await page.waitForTimeout(1500);
    const icon = await page.evaluate(() => document.querySelector('link[rel~=icon]')?.href ?? null);
    return { page, icon, failed: server.requests.filter((r) => r.status >= 400) };
  } finally {
    await server.close();
  }
}

test('the editor and an exported page name their icon, so no request for one fails', async () => {
  const editor = await loadAndListFailures(DIST, 'index.html');
  assert.deepEqual(editor.failed, []);
  assert.match(editor.icon, /\.png$/);
  await editor.page.close();

  // An exported page loads the runtime file beside it and names no icon of its own.
  const folder = mkdtempSync(join(tmpdir(), 'trelluna-export-'));
  try {
    copyFileSync(join(DIST, 'runtime', 'skyweavejs.bundle.umd.js'), join(folder, 'skyweavejs.bundle.umd.js'));
    writeFileSync(
      join(folder, 'index.html'),
      '<!doctype html><html><head><title>Tour</title><script defer src="skyweavejs.bundle.umd.js"></script></head><body></body></html>',
    );
    const exported = await loadAndListFailures(folder, 'index.html');
    assert.deepEqual(exported.failed, []);
    assert.match(exported.icon, /^data:image\/png;base64,/);
    await exported.page.close();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('the emoji of the frame and the faces of the viewer\'s buttons draw as glyphs', async () => {
  const server = await serveFolder(DIST);
  const page = await browser.context.newPage();
  await page.addInitScript(() => localStorage.setItem('trelluna.locale', 'en'));
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  // A glyph the fonts lack comes out as the same box for every such character.
  const drawnLikeAMissingGlyph = await page.evaluate(() => {
    const font = `32px ${getComputedStyle(document.body).fontFamily}`;
    const pixels = (text) => {
      const c = document.createElement('canvas');
      c.width = c.height = 48;
      const g = c.getContext('2d');
      g.font = font;
      g.fillText(text, 4, 38);
      return Array.from(g.getImageData(0, 0, 48, 48).data).join(',');
    };
    const missing = pixels('\u{10FFFD}');
    // The control bar's and the information card's faces as well: an exported tour shows them.
    return ['📷', '🌐', '🗺', '📌', '◀', '▶', '−', '⟳', '⟲', '◎', '⛶', '⤓'].filter((e) => pixels(e) === missing);
  });
  assert.deepEqual(drawnLikeAMissingGlyph, []);

  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'x.jpg', { type: 'image/jpeg' }));
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
  });
  await page.getByTestId('drop-overlay').waitFor();
  await page.screenshot({ path: join(ARTIFACTS, 'symbols-drop-overlay.png') });
  await page.close();
  await server.close();
});
