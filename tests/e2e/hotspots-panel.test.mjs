// The hotspot panels on the browser build with the canvas running (WebGL through SwiftShader): a
// placed hotspot edited through every type, its label, its look and a custom shape from an SVG
// file, then bulk duplicate, copy, apply and delete across two scenes with undo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, useEditorBuild } from './lib/harness.mjs';
import { bandedPng } from '../../frontend/runtime/demo/generate-panoramas.mjs';

const env = useEditorBuild({ webgl: true });
const PANORAMA = bandedPng(512, 256).toString('base64');

/** The editor with two imported scenes, the first selected; `store(id)` reaches a store. */
async function editorWithScenes(locale, theme) {
  const page = await env.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((prefs) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(prefs)) localStorage.setItem(k, v);
  }, { 'trelluna.locale': locale, 'trelluna360-theme': theme });
  await page.goto(`${env.server.url}/index.html`);
  await page.getByTestId('canvas-empty').waitFor();
  await page.evaluate(async (data) => {
    window.__store = (id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(id);
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    for (const name of ['hall.png', 'yard.png']) dt.items.add(new File([bytes], name, { type: 'image/png' }));
    for (const type of ['dragenter', 'dragover', 'drop']) window.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, PANORAMA);
  await page.waitForFunction(() => window.__store('project').scenes.length === 2, null, { polling: 50 });
  const ids = await page.evaluate(() => window.__store('project').scenes.map((s) => s.id));
  await page.evaluate((id) => window.__store('selection').selectScene(id), ids[0]);
  await page.waitForFunction((id) => document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === id, ids[0], { polling: 50 });
  return { page, errors, ids };
}

/** Places an info hotspot with the canvas tool at a fraction of the canvas; resolves to its id. */
async function placeInfo(page, sceneId, fx, fy) {
  const before = await page.evaluate((id) => window.__store('project').getScene(id).hotspots.length, sceneId);
  await page.locator('[data-tool=add-info]').click();
  const box = await page.locator('[data-testid=canvas-host] canvas').boundingBox();
  await page.mouse.click(box.x + box.width * fx, box.y + box.height * fy);
  await page.waitForFunction(([id, n]) => window.__store('project').getScene(id).hotspots.length === n + 1, [sceneId, before], { polling: 50 });
  return page.evaluate((id) => window.__store('project').getScene(id).hotspots.at(-1).id, sceneId);
}

const record = (page, sceneId, id) =>
  page.evaluate(([s, h]) => JSON.parse(JSON.stringify(window.__store('project').getScene(s).hotspots.find((x) => x.id === h) ?? null)), [sceneId, id]);
const onCanvas = (page, id) => page.locator(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`);

test('properties and appearance: every type, the label, the look and a custom shape from a hostile SVG file', async () => {
  const { page, errors, ids } = await editorWithScenes('en', 'dark');
  const [hall, yard] = ids;
  const id = await placeInfo(page, hall, 0.5, 0.5);
  const panel = page.getByTestId('hotspot-properties');
  await panel.waitFor();
  assert.equal(await panel.locator('[data-field=type]').inputValue(), 'info');

  // A placed hotspot keeps its exact position; the fields show it as a person would type it.
  const placedAt = (await record(page, hall, id)).position;
  for (const axis of ['hlookat', 'vlookat']) {
    assert.equal(await panel.locator(`[data-field=${axis}]`).inputValue(), String(Math.round(placedAt[axis] * 10) / 10));
  }

  // Each type through the type choice, as the canvas draws it: the marker wears its type's shape.
  const markerShape = () => onCanvas(page, id).locator('svg').first().innerHTML();
  const typeShapes = new Map([['info', await markerShape()]]);
  for (const type of ['nav', 'url', 'media', 'info']) {
    await panel.locator('[data-field=type]').selectOption(type);
    await page.waitForFunction(([id, type]) => document.querySelector(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`)?.dataset.hotspotType === type, [id, type], { polling: 50 });
    const shape = await markerShape();
    if (typeShapes.has(type)) assert.equal(shape, typeShapes.get(type), type);
    else assert.ok(![...typeShapes.values()].includes(shape), `${type} draws a shape of its own`);
    typeShapes.set(type, shape);
  }
  await panel.locator('[data-field=type]').selectOption('nav');
  await panel.locator('[data-field=target]').selectOption(yard);
  await panel.locator('[data-field=title]').fill('To the yard');
  assert.deepEqual(
    (({ type, targetSceneId, title, content }) => ({ type, targetSceneId, title, content }))(await record(page, hall, id)),
    { type: 'nav', targetSceneId: yard, title: 'To the yard', content: '' },
  );
  await page.waitForFunction((id) => document.querySelector(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`)?.textContent.includes('To the yard'), id, { polling: 50 });

  // Label settings of a non-label: slider on the default background, then transparent.
  await panel.locator('[data-field=title-bg-opacity]').fill('40');
  assert.equal((await record(page, hall, id)).titleBackground, 'rgba(0,0,0,0.40)');
  await panel.locator('[data-field=title-offset-x]').fill('0');
  await panel.locator('[data-field=title-bg-transparent]').check();
  assert.deepEqual((({ titleBackground, titleOffsetX }) => ({ titleBackground, titleOffsetX }))(await record(page, hall, id)), { titleBackground: 'transparent', titleOffsetX: 0 });

  // Appearance: size and animation are stored alone; the speed choice appears with an animation.
  const visual = page.getByTestId('hotspot-visual');
  await visual.locator('[data-field=size]').fill('60');
  assert.equal(await visual.locator('[data-field=anim-speed]').count(), 0);
  await visual.locator('[data-anim=spin]').click();
  assert.equal(await visual.locator('[data-field=anim-speed]').inputValue(), 'normal');
  assert.deepEqual((await record(page, hall, id)).visual, { shape: 'arrow', size: 60, animation: 'spin' }); // now a nav hotspot
  await page.waitForFunction((id) => document.querySelector(`[data-testid=canvas-host] [data-hotspot-id="${id}"]`)?.dataset.panoAnim === 'spin', id, { polling: 50 });

  // A custom shape from an SVG file whose style sheet would restyle the whole editor.
  await visual.locator('[data-action=pick-shape]').click();
  const picker = page.getByTestId('shape-picker');
  await picker.waitFor();
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-shape-picker-dark-en.png') });
  await picker.locator('[data-tab=custom]').click();
  await picker.locator('[data-action=add-shape]').click();
  await picker.locator('[data-field=svg-file] input[type=file]').setInputFiles({
    name: 'Broken.SVG',
    mimeType: 'image/svg+xml',
    buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><g>'),
  });
  await picker.getByTestId('shape-error').waitFor();
  assert.equal(await picker.getByTestId('shape-error').innerText(), 'Could not read the SVG file');
  assert.equal(await picker.locator('[data-field=shape-name]').inputValue(), '');
  const evil =
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor" onload="window.__ran=1">' +
    '<style>body, .app-frame { background: rgb(255, 0, 0) !important; display: none !important; }</style>' +
    '<path d="M12 2 L22 22 L2 22 Z" ONCLICK="window.__ran=2"/></svg>';
  await picker.locator('[data-field=svg-file] input[type=file]').setInputFiles({ name: 'Star.SVG', mimeType: 'image/svg+xml', buffer: Buffer.from(evil) });
  await page.waitForFunction(() => document.querySelector('[data-field=shape-name]')?.value === 'Star', null, { polling: 50 });
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-shape-form-dark-en.png') });
  const imported = await picker.locator('[data-field=svg-text]').inputValue();
  assert.match(imported, /viewBox="0 0 24 24"/);
  assert.doesNotMatch(imported, /style|onload|onclick/i);
  // The markup may still be edited before it is added; a style typed back in is cleaned away too.
  await picker.locator('[data-field=svg-text]').fill(evil);
  await picker.locator('[data-action=add]').click();
  await picker.getByTestId('shape-form').waitFor({ state: 'detached' });
  const shapes = await page.evaluate(() => window.__store('library').customShapes.map((s) => ({ ...s })));
  assert.equal(shapes.length, 1);
  assert.equal(shapes[0].name, 'Star');
  assert.doesNotMatch(shapes[0].svg, /style|onload|onclick/i);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('trelluna360.library')));
  assert.deepEqual(stored.customShapes.map((s) => s.id), [shapes[0].id]);
  await picker.locator(`[data-shape="${shapes[0].id}"]`).hover();
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-shape-custom-dark-en.png') });
  await picker.locator(`[data-shape="${shapes[0].id}"]`).click();
  await picker.waitFor({ state: 'detached' });
  assert.equal((await record(page, hall, id)).visual.shape, shapes[0].id);
  await page.waitForFunction((id) => !!document.querySelector(`[data-testid=canvas-host] [data-hotspot-id="${id}"] path`), id, { polling: 50 });
  // Drawn scaled from its 24-unit view box into the icon, in the icon colour.
  const drawn = await page.evaluate((id) => {
    const icon = document.querySelector(`[data-testid=canvas-host] [data-hotspot-id="${id}"] svg`);
    const path = icon.querySelector('path');
    return { share: path.getBoundingClientRect().width / icon.getBoundingClientRect().width, fill: getComputedStyle(path).fill };
  }, id);
  assert.ok(drawn.share > 0.7, `the shape fills ${(drawn.share * 100).toFixed(0)} % of the icon`);
  assert.equal(drawn.fill, 'rgb(255, 255, 255)');
  assert.equal(await visual.locator('[data-action=pick-shape] .shape-name').innerText(), 'Star');
  const after = await page.evaluate(() => ({
    ran: window.__ran ?? null,
    frameDisplay: getComputedStyle(document.querySelector('[data-testid=app-frame]')).display,
    bodyBg: getComputedStyle(document.body).backgroundColor,
  }));
  assert.equal(after.ran, null);
  assert.notEqual(after.frameDisplay, 'none');
  assert.notEqual(after.bodyBg, 'rgb(255, 0, 0)');
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-properties-dark-en.png') });

  // To a label and its style; the canvas shows the label box with the text.
  await panel.locator('[data-field=type]').selectOption('label');
  await page.getByTestId('label-block').waitFor();
  const label = await record(page, hall, id);
  assert.equal(label.type, 'custom');
  assert.deepEqual(label.data, { __tl360_kind: 'label' });
  assert.equal(label.titleHtml, '<p>To the yard</p>');
  assert.equal(label.titleBackground, undefined);
  await panel.locator('[data-field=label-max-width]').fill('');
  await panel.locator('[data-field=label-radius]').fill('12');
  assert.deepEqual((await record(page, hall, id)).data, { __tl360_kind: 'label', maxWidth: 0, borderRadius: 12 });
  await page.waitForFunction((id) => document.querySelector(`[data-testid=canvas-host] .tl360-label-hotspot[data-hotspot-id="${id}"]`)?.style.borderRadius === '12px', id, { polling: 50 });
  assert.equal(await page.getByTestId('hotspot-visual').count(), 0);
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-label-dark-en.png') });

  // English variant: an entry appears with the text and goes with it.
  await panel.locator('[data-section=i18n]').click();
  await panel.locator('[data-field=en-title]').fill('Yard');
  assert.deepEqual((await record(page, hall, id)).i18n, { en: { title: 'Yard' } });
  await panel.locator('[data-field=en-title]').fill('');
  assert.equal((await record(page, hall, id)).i18n, undefined);
  assert.deepEqual(errors, []);
  await page.close();
});

test('bulk dialog: duplicate, copy, apply and delete across two scenes, then undo', async () => {
  const { page, errors, ids } = await editorWithScenes('en', 'light');
  const [hall, yard] = ids;
  const a = await placeInfo(page, hall, 0.4, 0.5);
  const b = await placeInfo(page, hall, 0.6, 0.5);
  await page.evaluate((id) => window.__store('selection').selectScene(id), yard);
  const c = await placeInfo(page, yard, 0.5, 0.4);
  await page.evaluate(() => window.__store('history').flush());
  const alerts = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  await page.locator('.menu-label[data-menu=edit]').click();
  await page.locator('.main-menu [data-command=hotspotBulk]').click();
  const dialog = page.getByTestId('hotspot-bulk-dialog');
  await dialog.waitFor();
  const rowIds = () => dialog.locator('tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.hotspotId));
  assert.deepEqual(await rowIds(), [c], 'current scene only');
  await dialog.locator('[data-field=scene-filter]').selectOption('all');
  assert.deepEqual(await rowIds(), [a, b, c]);
  await dialog.locator('[data-action=toggle-shown]').check();
  await dialog.locator('[data-field=scene-filter]').selectOption(hall);
  assert.equal(await dialog.getByTestId('bulk-count').innerText(), '3 / 2 selected');
  await page.screenshot({ path: join(ARTIFACTS, 'hotspots-bulk-light-en.png') });

  await dialog.locator('[data-action=duplicate]').click();
  assert.equal(alerts.at(-1), '3 hotspot(s) duplicated (offset 5° to avoid overlap).');
  const count = () => page.evaluate(() => window.__store('project').scenes.map((s) => s.hotspots.length));
  assert.deepEqual(await count(), [4, 2]);
  assert.equal(await dialog.getByTestId('bulk-count').innerText(), '0 / 4 selected');

  // Two of the hall, copied to both scenes.
  await dialog.locator(`tr[data-hotspot-id="${a}"] input`).check();
  await dialog.locator(`tr[data-hotspot-id="${b}"] input`).check();
  await dialog.locator('[data-action=all-destinations]').check();
  await dialog.locator('[data-action=copy]').click();
  assert.equal(alerts.at(-1), '4 hotspot(s) copied to the destination scene.');
  assert.deepEqual(await count(), [6, 4]);

  // A look for everything, through the shape dialog stacked on this one.
  await dialog.locator('[data-field=scene-filter]').selectOption('all');
  await dialog.locator('[data-action=toggle-shown]').check();
  await dialog.locator('[data-action=bulk-shape]').click();
  await page.getByTestId('shape-picker').locator('[data-shape=pin]').click();
  await page.getByTestId('shape-picker').waitFor({ state: 'detached' });
  await dialog.locator('[data-field=bulk-size]').fill('0');
  await dialog.locator('[data-field=enable-label-bg]').check();
  await dialog.locator('[data-action=apply-visual]').click();
  assert.equal(alerts.at(-1), 'Visual style applied to 10 hotspot(s).');
  const looks = await page.evaluate(() => window.__store('project').scenes.flatMap((s) => s.hotspots.map((h) => [h.visual.shape, h.visual.size, h.titleBackground])));
  assert.ok(looks.every(([shape, size, bg]) => shape === 'pin' && size === 0 && bg === '#000000'), JSON.stringify(looks));

  await dialog.locator('[data-action=delete]').click();
  assert.match(alerts.at(-2), /^Delete 10 hotspot\(s\)\?/);
  assert.equal(alerts.at(-1), '10 hotspot(s) deleted.');
  assert.deepEqual(await count(), [0, 0]);
  assert.equal(await dialog.locator('.empty').innerText(), 'No hotspots in this scope.');
  await dialog.locator('.dialog-close').click();
  await dialog.waitFor({ state: 'detached' });

  await page.evaluate(() => window.__store('history').undo());
  await page.waitForFunction(() => window.__store('project').scenes.map((s) => s.hotspots.length).join() === '6,4', null, { polling: 50 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('panels and dialogs in Japanese, in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors, ids } = await editorWithScenes('ja', theme);
    const id = await placeInfo(page, ids[0], 0.5, 0.5);
    const panel = page.getByTestId('hotspot-properties');
    await panel.waitFor();
    assert.equal(await panel.locator('h3').innerText(), 'ホットスポット');
    await page.screenshot({ path: join(ARTIFACTS, `hotspots-properties-${theme}-ja.png`) });
    await page.getByTestId('hotspot-visual').locator('[data-action=pick-shape]').click();
    await page.getByTestId('shape-picker').waitFor();
    await page.screenshot({ path: join(ARTIFACTS, `hotspots-shape-picker-${theme}-ja.png`) });
    await page.keyboard.press('Escape');
    await page.getByTestId('shape-picker').waitFor({ state: 'detached' });
    await panel.locator('[data-field=type]').selectOption('label');
    await page.getByTestId('label-block').waitFor();
    await page.screenshot({ path: join(ARTIFACTS, `hotspots-label-${theme}-ja.png`) });
    await page.evaluate(() => (window.__store('ui').hotspotBulkDialogOpen = true));
    await page.getByTestId('hotspot-bulk-dialog').waitFor();
    assert.equal(await page.getByTestId('hotspot-bulk-dialog').locator('tbody tr').count(), 1);
    await page.screenshot({ path: join(ARTIFACTS, `hotspots-bulk-${theme}-ja.png`) });
    assert.ok(id);
    assert.deepEqual(errors, []);
    await page.close();
  }
});
