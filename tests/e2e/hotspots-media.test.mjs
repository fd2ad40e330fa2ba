// The hotspot media panels in Chromium: the media panel, the information media dialog with its
// folders and card preview, and a rich-text image that survives a save and reopen (browser path).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';

const FRONTEND = join(ROOT, 'frontend');
const env = { out: null, server: null, browser: null };

before(async () => {
  const require = createRequire(join(FRONTEND, 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const { default: vue } = await import(pathToFileURL(require.resolve('@vitejs/plugin-vue')).href);
  env.out = mkdtempSync(join(tmpdir(), 'trelluna-hotspots-media-'));
  await build({
    configFile: false,
    root: join(FRONTEND, 'e2e', 'hotspots-media'),
    base: './',
    logLevel: 'error',
    plugins: [vue()],
    resolve: { alias: { '@': FRONTEND } },
    build: { outDir: env.out, emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 8000 },
  });
  env.server = await serveFolder(env.out);
  env.browser = await launchBrowser();
  mkdirSync(ARTIFACTS, { recursive: true });
});

after(async () => {
  await env.browser?.close();
  await env.server?.close();
  if (env.out) rmSync(env.out, { recursive: true, force: true });
});

async function openPage(locale, theme) {
  const page = await env.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(
    ([l, th]) => {
      localStorage.setItem('trelluna.locale', l);
      localStorage.setItem('trelluna360-theme', th);
    },
    [locale, theme],
  );
  await page.goto(`${env.server.url}/index.html`);
  await page.locator('[data-testid=harness-inspector]').waitFor();
  return { page, errors };
}

const store = (page, id, fn, arg) =>
  page.evaluate(
    ([i, f, a]) => new Function('s', 'a', `return (${f})(s, a)`)(document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(i), a),
    [id, fn.toString(), arg],
  );

/** A scene holding one hotspot of each kind the panels edit; selects the one named. */
async function seed(page, select) {
  await store(page, 'project', (s) => {
    const scene = s.addScene({ title: 'Hall' });
    const at = { hlookat: 0, vlookat: 0 };
    s.addHotspot(scene.id, { id: 'h_media', type: 'media', title: 'Media', mediaType: 'image', src: '', position: at });
    s.addHotspot(scene.id, { id: 'h_info', type: 'info', title: 'Opening hours', content: '<p>Open daily.</p>', position: at });
  });
  await store(page, 'selection', (s, id) => s.selectHotspot(id), select);
}

async function pngBuffer(page, colour) {
  const b64 = await page.evaluate(async (c) => {
    const canvas = new OffscreenCanvas(48, 32);
    const g = canvas.getContext('2d');
    g.fillStyle = c;
    g.fillRect(0, 0, 48, 32);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  }, colour);
  return Buffer.from(b64, 'base64');
}

const shot = (page, name) => page.screenshot({ path: join(ARTIFACTS, `hotspots-media-${name}.png`) });

for (const [locale, theme] of [
  ['en', 'dark'],
  ['ja', 'light'],
]) {
  test(`media panel and information media dialog (${locale}, ${theme})`, async () => {
    const { page, errors } = await openPage(locale, theme);
    await seed(page, 'h_media');
    const panel = page.locator('[data-testid=hotspot-media-panel]');
    await panel.waitFor();

    // An Office file in the browser build is embedded as it is, with no diagnosis offered.
    await panel.locator('select[data-field=media-category]').selectOption('document');
    await panel.locator('[data-tab=file]').click();
    await panel.locator('input[type=file]').setInputFiles({ name: 'report.final.pptx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK') });
    await panel.locator('[data-testid=media-file-chip]').waitFor();
    const media = await store(page, 'project', (s) => s.scenes[0].hotspots[0]);
    assert.equal(media.mediaType, 'office');
    assert.match(media.src, /^asset:a_/);
    assert.equal(await panel.locator('[data-action=diagnose]').count(), 0);
    assert.equal(await panel.locator('[data-testid=media-error]').count(), 0);
    await panel.locator('[data-field=window-width]').fill('640');
    assert.equal(await store(page, 'project', (s) => s.scenes[0].hotspots[0].windowWidth), 640);
    await shot(page, `panel-${locale}-${theme}`);

    // The information media dialog: images, attachments in folders, and the card in the preview.
    await store(page, 'selection', (s) => s.selectHotspot('h_info'));
    const infoPanel = page.locator('[data-testid=hotspot-info-media-panel]');
    await infoPanel.locator('[data-action=edit-info-media]').click();
    const dialog = page.locator('[data-testid=info-media-dialog]');
    await dialog.waitFor();
    await dialog.locator('[data-testid=info-add-image] input').setInputFiles([
      { name: 'red.png', mimeType: 'image/png', buffer: await pngBuffer(page, '#c33') },
      { name: 'blue.png', mimeType: 'image/png', buffer: await pngBuffer(page, '#36c') },
    ]);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=info-image-row]').length === 2);
    await dialog.locator('[data-field=folder-view]').check();
    const prompts = ['Manuals', '2024'];
    page.on('dialog', (d) => (d.type() === 'prompt' ? d.accept(prompts.shift()) : d.accept()));
    await dialog.locator('[data-action=new-folder]').click();
    await dialog.locator('[data-testid=folder-header]', { hasText: 'Manuals' }).locator('[data-action=folder-menu]').click();
    await page.locator('[data-action=new-subfolder]').click();
    await dialog.locator('[data-testid=info-add-attachment] input').setInputFiles([
      { name: 'guide.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(2048, 1) },
      { name: 'map.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(10, 1) },
    ]);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=info-attachment-row]').length === 2);
    // Drag guide.pdf onto the sub-folder's header.
    await dialog.locator('[data-testid=info-attachment-row]', { hasText: 'guide.pdf' }).dragTo(dialog.locator('[data-testid=folder-header]', { hasText: 'Manuals/2024' }));
    const info = await store(page, 'project', (s) => s.scenes[0].hotspots[1]);
    assert.deepEqual(info.attachmentFolders, ['Manuals', 'Manuals/2024']);
    assert.deepEqual(
      info.attachments.map((a) => [a.name, a.folder ?? null, a.size]),
      [
        ['guide.pdf', 'Manuals/2024', 2048],
        ['map.pdf', null, 10],
      ],
    );
    assert.equal(info.images.length, 2);
    // The card in the preview shows both images and the attachments under their folders.
    const stage = dialog.locator('[data-testid=info-preview-stage]');
    await page.waitForFunction(() => document.querySelector('[data-testid=info-preview-stage]')?.textContent.includes('guide.pdf'));
    assert.match(await stage.innerText(), /Opening hours/);
    assert.match(await stage.innerText(), /Manuals/);
    await shot(page, `dialog-${locale}-${theme}`);

    // Escape closes the dialog; the summary counts what was added.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.match(await infoPanel.locator('[data-testid=info-media-summary]').innerText(), /2/);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a rich-text image from a file is kept as a reference and still shown after save and reopen', async () => {
  const { page, errors } = await openPage('en', 'dark');
  await seed(page, 'h_info');
  const editor = page.locator('[data-testid=rich-text-editor]');
  await editor.locator('.ProseMirror').click();
  await editor.locator('[data-rte=image-input]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: await pngBuffer(page, '#2a2') });
  await editor.locator('.ProseMirror img').waitFor();
  const content = await store(page, 'project', (s) => s.scenes[0].hotspots[1].content);
  assert.match(content, /<img src="asset:a_[a-z0-9]+" alt="logo.png">/);

  // Save through the browser path (a download), then open that file again.
  const [download] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => window.harness.saveProject())]);
  const saved = readFileSync(await download.path());
  await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    await window.harness.openProjectWeb(new File([bytes], 'tour.trelluna'));
  }, saved.toString('base64'));
  await store(page, 'selection', (s) => s.selectHotspot('h_info'));
  const img = editor.locator('.ProseMirror img');
  await img.waitFor();
  assert.equal(await store(page, 'project', (s) => s.scenes[0].hotspots[1].content), content);
  await page.waitForFunction(() => {
    const el = document.querySelector('.ProseMirror img');
    return el && el.complete && el.naturalWidth === 48;
  });
  assert.match(await img.getAttribute('src'), /^blob:/);

  await shot(page, 'rich-text-editor');

  // The card preview shows it too, resolved like the hotspot's own images.
  await page.locator('[data-action=edit-info-media]').click();
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-testid=info-preview-stage] img');
    return el && el.complete && el.naturalWidth === 48;
  });
  await shot(page, 'rich-text-image');

  // Only an image's own address in the editor's schemes gets through; nothing active does.
  const cleaned = await page.evaluate(() =>
    [
      '<img src="blob:http://127.0.0.1/x">',
      '<img src="asset://localhost/%2Fcache%2Fa.png">',
      '<a href="blob:http://127.0.0.1/x">x</a>',
      '<img src="javascript:alert(1)" onerror="alert(1)">',
      '<iframe src="blob:http://127.0.0.1/x"></iframe>',
    ].map((h) => window.harness.sanitizeHtml(h)),
  );
  assert.deepEqual(cleaned, [
    '<img src="blob:http://127.0.0.1/x">',
    '<img src="asset://localhost/%2Fcache%2Fa.png">',
    '<a>x</a>',
    '<img>',
    '',
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});
