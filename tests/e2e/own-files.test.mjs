// The project's own files on the site of an exported tour: a web-server and a progressive-web-app
// export from the editor running as a web page, and a folder written by the host, served as a
// static server serves them. No published file runs with the tour's origin, however it is reached:
// opened at its address, or from a frame of another site that navigates or is redirected there.
// The tour still shows the author's page in its sandboxed window and the drawing in its card.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ARTIFACTS, openSeededPage, serveFolder, useEditorBuild } from './lib/harness.mjs';
import { exportFolder, loadExportBuilders } from './lib/exportedPage.mjs';

const env = useEditorBuild({ webgl: true });
const work = mkdtempSync(join(tmpdir(), 'tl360-own-files-'));
const cleanups = [];
after(async () => {
  for (const c of cleanups.reverse()) await c();
  rmSync(work, { recursive: true, force: true });
});

// Wherever one of these runs with the tour's origin it leaves a mark in the tour's storage and
// window; in a sandbox of its own it can only say so by message.
const mark = (what) =>
  `try { localStorage.setItem('own-file', '${what} ' + location.href); } catch (e) {}` +
  'try { (opener || parent).__hostile = 1; } catch (e) {}' +
  `try { parent.postMessage('${what} ran', '*'); } catch (e) {}`;
const OWN_FILES = {
  e1: { fileName: 'intro.html', mime: 'text/html', text: `<!DOCTYPE html><title>intro</title><p>Welcome in</p><script>${mark('page')}</script>` },
  e2: {
    fileName: 'book.xhtml',
    mime: 'application/xhtml+xml',
    text: `<html xmlns="http://www.w3.org/1999/xhtml"><body><p>book</p><script>${mark('book')}</script></body></html>`,
  },
  e3: {
    fileName: 'logo.svg',
    mime: 'image/svg+xml',
    text: `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" onload="${mark('drawing').replaceAll("'", '&apos;')}"><rect width="40" height="40" fill="#d02020"/><script>${mark('drawing')}</script></svg>`,
  },
};
// The addresses the naming rule of an export would give these files as they are.
const GUESSES = ['images/e1_intro.html', 'images/e2_book.xhtml', 'images/e3_logo.svg'];

let foreign;
before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  // Another site: a page to frame, and a redirect to wherever it is asked.
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/redirect') res.writeHead(302, { Location: url.searchParams.get('to') }).end();
    else res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!DOCTYPE html><title>outside</title><p>outside page</p>');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  // Another origin than the tour's loopback address.
  foreign = `http://localhost:${server.address().port}`;
  cleanups.push(() => new Promise((ok) => server.close(ok)));
});

const at = (hlookat) => ({ hlookat, vlookat: 0 });

/** The editor as a web page, holding a scene whose hotspots use each own file and an outside page. */
async function editorWithOwnFiles() {
  const { page, errors } = await openSeededPage(env.browser, `${env.server.url}/index.html`, { 'trelluna.locale': 'en' });
  await page.getByTestId('app-frame').waitFor({ timeout: 60000 });
  await page.evaluate(
    async ({ files, hotspots }) => {
      const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
      const project = stores.get('project');
      const assets = stores.get('assets');
      const c = new OffscreenCanvas(1024, 512);
      const g = c.getContext('2d');
      g.fillStyle = '#3a6';
      g.fillRect(0, 0, 1024, 512);
      assets.addFromBlob('pa', 'hall.jpg', 'image/jpeg', 'panorama', await c.convertToBlob({ type: 'image/jpeg' }));
      for (const [id, f] of Object.entries(files)) assets.addFromBlob(id, f.fileName, f.mime, 'media', new Blob([f.text], { type: f.mime }));
      project.meta = { ...project.meta, name: 'Own files' };
      project.scenes = [{ id: 's1', title: 'Hall', initialView: { yaw: 0, pitch: 0, fov: 90 }, source: { url: 'asset:pa' }, hotspots }];
      project.settings = { ...project.settings, startScene: 's1' };
    },
    {
      files: OWN_FILES,
      hotspots: [
        { id: 'own-frame', type: 'media', position: at(-30), title: 'Intro', mediaType: 'iframe', src: 'asset:e1' },
        { id: 'web-frame', type: 'media', position: at(-15), title: 'Outside', mediaType: 'iframe', src: `${foreign}/page.html` },
        { id: 'doc', type: 'media', position: at(0), title: 'Book', mediaType: 'office', src: 'asset:e2' },
        { id: 'card', type: 'info', position: at(15), title: 'Logo', content: '<p>Our logo</p><p><img src="asset:e3" alt="logo"></p>' },
      ],
    },
  );
  return { page, errors };
}

/** Exports from the dialog as a user does and unpacks the downloaded archive into `dir`. */
async function exportAndUnpack(page, mode, dir) {
  await page.keyboard.press('Control+e');
  await page.getByTestId('export-dialog').waitFor({ timeout: 30000 });
  await page.getByTestId(`export-mode-${mode}`).click();
  const download = page.waitForEvent('download', { timeout: 120000 });
  await page.getByTestId('export-run').click();
  await page.getByTestId('export-success').waitFor({ timeout: 120000 });
  const zip = join(work, `${mode}.zip`);
  await (await download).saveAs(zip);
  await page.keyboard.press('Escape');
  execFileSync('python3', ['-c', 'import sys,zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zip, dir]);
  return dir;
}

/** Serves `site` and checks it as a visitor and as a hostile outside page would reach it. */
async function checkSite(site, label) {
  const server = await serveFolder(site);
  cleanups.push(() => server.close());
  const tourUrl = `${server.url}/index.html`;
  const published = readdirSync(join(site, 'images')).map((n) => `images/${n}`);
  for (const name of ['e1_intro_html.txt', 'e2_book_xhtml.txt', 'e3_logo.svg'])
    assert.ok(published.includes(`images/${name}`), `${label}: ${name} is published (${published})`);

  const page = await env.browser.context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(tourUrl);
  await page.waitForSelector('#pano canvas', { timeout: 60000 });
  await page.locator('[data-hotspot-id="card"]').waitFor({ timeout: 60000 });
  await page.evaluate(() => {
    window.heard = [];
    addEventListener('message', (e) => window.heard.push(e.data));
  });
  const untouched = async (what) => {
    await page.waitForTimeout(300);
    assert.deepEqual(
      await page.evaluate(() => [localStorage.getItem('own-file'), window.__hostile ?? null, document.title]),
      [null, null, 'Own files'],
      `${label}, ${what}: an own file ran with the tour's origin`,
    );
  };

  // The author's page still shows, and runs, in its own sandbox.
  await page.locator('[data-hotspot-id="own-frame"]').click();
  await page.waitForFunction(() => window.heard.includes('page ran'), null, { timeout: 30000 });
  assert.equal(await page.frameLocator('.skyweavejs-window iframe').getByText('Welcome in').count(), 1);
  await page.screenshot({ path: join(ARTIFACTS, `own-files-${label}-frame.png`) });
  await page.locator('.skyweavejs-window').getByRole('button').click();
  await untouched('the frame hotspot');

  // The drawing still shows in its card.
  await page.locator('[data-hotspot-id="card"]').click();
  const logo = page.locator('.skyweavejs-infocard img[alt="logo"]');
  await logo.waitFor();
  await page.waitForFunction(() => document.querySelector('.skyweavejs-infocard img[alt="logo"]')?.naturalWidth === 40);
  assert.match(await logo.getAttribute('src'), /images\/e3_logo\.svg$/);
  await page.screenshot({ path: join(ARTIFACTS, `own-files-${label}-card.png`) });
  await page.keyboard.press('Escape');

  // The Office window's download link leads to the text copy.
  await page.locator('[data-hotspot-id="doc"]').click();
  assert.equal(await page.locator('.skyweavejs-window').getByRole('link').getAttribute('href'), 'images/e2_book_xhtml.txt');
  await page.locator('.skyweavejs-window').getByRole('button').click();

  const addresses = [...published, ...GUESSES].map((p) => `${server.url}/${p}`);
  // Each published file, and each address the export would have given the files as they were,
  // opened as a page of its own ...
  for (const address of addresses) {
    const tab = await env.browser.context.newPage();
    await tab.goto(address).catch(() => undefined);
    await tab.waitForTimeout(200);
    await tab.close();
    await untouched(`${address} opened as a page`);
  }
  // ... and from the outside page's frame, which navigates there and is redirected there.
  for (const address of addresses) {
    for (const via of [address, `${foreign}/redirect?to=${encodeURIComponent(address)}`]) {
      await page.locator('[data-hotspot-id="web-frame"]').click();
      const frame = await (await page.waitForSelector('.skyweavejs-window iframe')).contentFrame();
      await frame.waitForLoadState();
      assert.ok(frame.url().startsWith(foreign), frame.url());
      await frame.evaluate((to) => (location.href = to), via).catch(() => undefined);
      await frame.waitForLoadState().catch(() => undefined);
      await untouched(`the outside frame led to ${via}`);
      await page.locator('.skyweavejs-window').getByRole('button').click();
    }
  }
  assert.deepEqual(problems, []);
  await page.close();
}

describe("a project's own files on the tour's site", () => {
  test('in web-server and app exports from the browser build, and a folder the host writes', async () => {
    const { page, errors } = await editorWithOwnFiles();
    const sites = {};
    for (const mode of ['webserver', 'pwa']) {
      sites[mode] = await exportAndUnpack(page, mode, join(work, mode));
      await checkSite(sites[mode], mode);
    }
    assert.deepEqual(errors, []);
    await page.close();

    // The host's folder writer, handed the files as the editor hands them over (its drawing
    // cleaned, everything else as it is) and a document naming them as they were.
    const builders = await loadExportBuilders();
    const web = sites.webserver;
    const tour = JSON.parse(readFileSync(join(web, 'tour.json'), 'utf8').replaceAll('e1_intro_html.txt', 'e1_intro.html').replaceAll('e2_book_xhtml.txt', 'e2_book.xhtml'));
    const b64 = (text) => Buffer.from(text).toString('base64');
    const out = exportFolder({
      tour,
      template: builders.buildHtmlTemplate({ title: 'Own files', language: 'en', passwordProtected: false, autoStart: true }),
      images: {
        pa: { fileName: 'hall.jpg', base64: readFileSync(join(web, 'images', 'pa_hall.jpg')).toString('base64') },
        e1: { fileName: 'intro.html', base64: b64(OWN_FILES.e1.text) },
        e2: { fileName: 'book.xhtml', base64: b64(OWN_FILES.e2.text) },
        e3: { fileName: 'logo.svg', base64: readFileSync(join(web, 'images', 'e3_logo.svg')).toString('base64') },
      },
    });
    cleanups.push(() => out.remove());
    await checkSite(out.site, 'host-folder');
  });
});
