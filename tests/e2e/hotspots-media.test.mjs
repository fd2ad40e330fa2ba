// The hotspot media panels inside the editor's properties panel (browser build, canvas running):
// hotspots picked on the canvas, the media panel, the information media dialog with its folders
// and card preview, and a rich-text image that survives a save and reopen (browser path).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, useEditorBuild, useSourceServer } from './lib/harness.mjs';
import { bandedPng } from '../../frontend/runtime/demo/generate-panoramas.mjs';

const env = useEditorBuild({ webgl: true });
const source = useSourceServer();
const PANORAMA = bandedPng(512, 256).toString('base64');

/** The editor with one imported scene, shown on the canvas. */
async function editorWithScene(locale, theme) {
  const page = await env.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((prefs) => {
    if (sessionStorage.getItem('seeded')) return;
    localStorage.clear();
    for (const [k, v] of Object.entries(prefs)) localStorage.setItem(k, v);
    sessionStorage.setItem('seeded', '1');
  }, { 'trelluna.locale': locale, 'trelluna360-theme': theme });
  await page.goto(`${env.server.url}/index.html`);
  await page.getByTestId('canvas-empty').waitFor();
  await installStore(page);
  await page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'hall.png', { type: 'image/png' }));
    for (const type of ['dragenter', 'dragover', 'drop']) window.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, PANORAMA);
  await page.waitForFunction(() => window.__store('project').scenes.length === 1, null, { polling: 50 });
  const scene = await page.evaluate(() => window.__store('project').scenes[0].id);
  await page.evaluate((id) => window.__store('selection').selectScene(id), scene);
  await shownScene(page, scene);
  return { page, errors, scene };
}

const installStore = (page) =>
  page.evaluate(() => {
    window.__store = (id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(id);
  });
const shownScene = (page, id) =>
  page.waitForFunction((s) => document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === s, id, { polling: 50 });

/** Places a hotspot with a canvas tool at a fraction of the canvas; resolves to its id. */
async function place(page, scene, tool, fx, fy) {
  const before = await page.evaluate((id) => window.__store('project').getScene(id).hotspots.length, scene);
  await page.locator(`[data-tool=${tool}]`).click();
  const box = await page.locator('[data-testid=canvas-host] canvas').boundingBox();
  await page.mouse.click(box.x + box.width * fx, box.y + box.height * fy);
  await page.waitForFunction(([id, n]) => window.__store('project').getScene(id).hotspots.length === n + 1, [scene, before], { polling: 50 });
  return page.evaluate((id) => window.__store('project').getScene(id).hotspots.at(-1).id, scene);
}

/** Picks a hotspot by clicking it on the canvas and waits for the properties panel to show it. */
async function pick(page, id) {
  await page.locator('[data-tool=select]').click();
  await page.locator(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`).first().click();
  await page.locator(`[data-testid=hotspot-properties][data-hotspot-id="${id}"]`).waitFor();
  return page.getByTestId('hotspot-properties');
}

const record = (page, scene, id) =>
  page.evaluate(([s, h]) => JSON.parse(JSON.stringify(window.__store('project').getScene(s).hotspots.find((x) => x.id === h))), [scene, id]);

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

/** The window with the part of the properties panel named in view. */
async function shot(locator, name) {
  await locator.scrollIntoViewIfNeeded();
  await locator.page().screenshot({ path: join(ARTIFACTS, `hotspots-media-${name}.png`) });
}

for (const [locale, theme] of [
  ['en', 'dark'],
  ['ja', 'light'],
]) {
  test(`media, label and information media in the properties panel (${locale}, ${theme})`, async () => {
    const { page, errors, scene } = await editorWithScene(locale, theme);
    const info = await place(page, scene, 'add-info', 0.3, 0.5);
    const media = await place(page, scene, 'add-info', 0.5, 0.35);
    const label = await place(page, scene, 'add-label', 0.7, 0.6);

    // The media panel appears in the properties panel once the type becomes media.
    let panel = await pick(page, media);
    await panel.locator('[data-field=type]').selectOption('media');
    const mediaPanel = panel.getByTestId('hotspot-media-panel');
    await mediaPanel.waitFor();
    // An Office file in the browser build is embedded as it is, with no diagnosis offered.
    await mediaPanel.locator('select[data-field=media-category]').selectOption('document');
    await mediaPanel.locator('[data-tab=file]').click();
    await mediaPanel.locator('input[type=file]').setInputFiles({ name: 'report.final.pptx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK') });
    await mediaPanel.getByTestId('media-file-chip').waitFor();
    const stored = await record(page, scene, media);
    assert.equal(stored.mediaType, 'office');
    assert.match(stored.src, /^asset:a_/);
    assert.equal(await mediaPanel.locator('[data-action=diagnose]').count(), 0);
    assert.equal(await mediaPanel.getByTestId('media-error').count(), 0);
    await mediaPanel.locator('[data-field=window-width]').fill('640');
    assert.equal((await record(page, scene, media)).windowWidth, 640);
    await shot(mediaPanel, `panel-media-${locale}-${theme}`);

    panel = await pick(page, label);
    await panel.getByTestId('label-block').waitFor();
    await shot(panel.getByTestId('label-block'), `panel-label-${locale}-${theme}`);

    // The information media dialog: images, attachments in folders, and the card in the preview.
    panel = await pick(page, info);
    const infoPanel = panel.getByTestId('hotspot-info-media-panel');
    await shot(infoPanel, `panel-info-${locale}-${theme}`);
    await infoPanel.locator('[data-action=edit-info-media]').click();
    const dialog = page.getByTestId('info-media-dialog');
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
    await dialog.getByTestId('folder-header').filter({ hasText: 'Manuals' }).locator('[data-action=folder-menu]').click();
    await page.locator('[data-action=new-subfolder]').click();
    await dialog.locator('[data-testid=info-add-attachment] input').setInputFiles([
      { name: 'guide.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(2048, 1) },
      { name: 'map.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(10, 1) },
    ]);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=info-attachment-row]').length === 2);
    // Drag guide.pdf onto the sub-folder's header.
    await dialog.getByTestId('info-attachment-row').filter({ hasText: 'guide.pdf' }).dragTo(dialog.getByTestId('folder-header').filter({ hasText: 'Manuals/2024' }));
    const card = await record(page, scene, info);
    assert.deepEqual(card.attachmentFolders, ['Manuals', 'Manuals/2024']);
    assert.deepEqual(
      card.attachments.map((a) => [a.name, a.folder ?? null, a.size]),
      [
        ['guide.pdf', 'Manuals/2024', 2048],
        ['map.pdf', null, 10],
      ],
    );
    assert.equal(card.images.length, 2);
    // The card in the preview shows the hotspot's title and the attachments under their folders.
    const stage = dialog.getByTestId('info-preview-stage');
    await page.waitForFunction(() => document.querySelector('[data-testid=info-preview-stage]')?.textContent.includes('guide.pdf'));
    assert.match(await stage.innerText(), new RegExp(card.title));
    assert.match(await stage.innerText(), /Manuals/);
    await page.screenshot({ path: join(ARTIFACTS, `hotspots-media-dialog-${locale}-${theme}.png`) });

    // Escape closes the dialog; the summary counts what was added.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.match(await infoPanel.getByTestId('info-media-summary').innerText(), /2/);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a rich-text image from a file is kept as a reference and still shown after save and reopen', async () => {
  const { page, errors, scene } = await editorWithScene('en', 'dark');
  const info = await place(page, scene, 'add-info', 0.5, 0.5);
  const editor = (await pick(page, info)).locator('[data-field=content] [data-testid=rich-text-editor]');
  await editor.locator('.ProseMirror').click();
  await editor.locator('[data-rte=image-input]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: await pngBuffer(page, '#2a2') });
  await editor.locator('.ProseMirror img').waitFor();
  const content = (await record(page, scene, info)).content;
  assert.match(content, /<img src="asset:a_[a-z0-9]+" alt="logo.png">/);

  // Save through the browser path (a download), reload, and open that file again.
  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+s');
  const saved = join(ARTIFACTS, 'hotspots-media-richtext.trelluna');
  await (await download).saveAs(saved);
  assert.ok(readFileSync(saved).length > 0);
  await page.reload();
  await page.getByTestId('canvas-empty').waitFor();
  await installStore(page);
  const chooser = page.waitForEvent('filechooser');
  await page.keyboard.press('Control+o');
  await (await chooser).setFiles(saved);
  await page.waitForFunction(() => window.__store('project').scenes.length === 1, null, { polling: 50 });
  await shownScene(page, scene);
  assert.equal((await record(page, scene, info)).content, content);
  const reopened = (await pick(page, info)).locator('[data-field=content] [data-testid=rich-text-editor] .ProseMirror img');
  await reopened.waitFor();
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-field=content] .ProseMirror img');
    return el && el.complete && el.naturalWidth === 48;
  });
  assert.match(await reopened.getAttribute('src'), /^blob:/);
  await shot(reopened, 'rich-text-editor');

  // The card preview shows it too, resolved like the hotspot's own images.
  await page.locator('[data-action=edit-info-media]').click();
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-testid=info-preview-stage] img');
    return el && el.complete && el.naturalWidth === 48;
  });
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-media-rich-text-image.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test("only an image's own address in the editor's schemes gets through the cleaning; nothing active does", async () => {
  const page = await source.browser.context.newPage();
  await page.goto(`${source.base}/index.html`);
  const cleaned = await page.evaluate(async () => {
    const { sanitizeHtml } = await import('/runtime/components/sanitize.ts');
    return [
      '<img src="blob:http://127.0.0.1/x">',
      '<img src="asset://localhost/%2Fcache%2Fa.png">',
      '<a href="blob:http://127.0.0.1/x">x</a>',
      '<img src="javascript:alert(1)" onerror="alert(1)">',
      '<iframe src="blob:http://127.0.0.1/x"></iframe>',
    ].map((h) => sanitizeHtml(h));
  });
  assert.deepEqual(cleaned, [
    '<img src="blob:http://127.0.0.1/x">',
    '<img src="asset://localhost/%2Fcache%2Fa.png">',
    '<a>x</a>',
    '<img>',
    '',
  ]);
  await page.close();
});
