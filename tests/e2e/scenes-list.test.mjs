// The scene list, bulk rename and CSV import in the browser build, in both themes and languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, useEditorBuild } from './lib/harness.mjs';

const editor = useEditorBuild();

async function openEditor(prefs) {
  const page = await editor.browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((p) => {
    if (sessionStorage.getItem('seeded')) return;
    localStorage.clear();
    for (const [k, v] of Object.entries(p)) localStorage.setItem(k, v);
    sessionStorage.setItem('seeded', '1');
  }, prefs);
  await page.goto(`${editor.server.url}/index.html`);
  await page.getByTestId('scene-list').waitFor();
  return { page, errors };
}

const store = (page, id, fn, arg) =>
  page.evaluate(
    ([i, f, a]) => new Function('s', 'a', `return (${f})(s, a)`)(document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(i), a),
    [id, fn.toString(), arg],
  );

/** Equirectangular test panoramas drawn in the page: colour bands, JPEG bytes. */
async function panoramas(page, colours) {
  const encoded = await page.evaluate(async (list) => {
    const out = [];
    for (const colour of list) {
      const c = document.createElement('canvas');
      c.width = 512;
      c.height = 256;
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, 512, 256);
      g.fillStyle = '#fff';
      g.fillRect(0, 120, 512, 16);
      const blob = await new Promise((done) => c.toBlob(done, 'image/jpeg', 0.8));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      out.push(btoa(String.fromCharCode(...bytes)));
    }
    return out;
  }, colours);
  return encoded.map((b64) => Buffer.from(b64, 'base64'));
}

for (const [locale, theme] of [
  ['en', 'dark'],
  ['ja', 'light'],
]) {
  test(`scene list: import, floor groups, drag, bulk rename and CSV import (${locale}, ${theme})`, async () => {
    const { page, errors } = await openEditor({ 'trelluna.locale': locale, 'trelluna360-theme': theme });
    const en = locale === 'en';
    await page.getByTestId('scene-list-empty').waitFor();

    // "+" imports the pictures and skips the text file with a warning.
    const [red, green, blue] = await panoramas(page, ['#a33', '#3a3', '#33a']);
    await page.getByTestId('scene-add-input').setInputFiles([
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') },
      { name: 'Lobby.jpg', mimeType: 'image/jpeg', buffer: red },
      { name: 'Garden.jpg', mimeType: 'image/jpeg', buffer: green },
      { name: 'Hall.jpg', mimeType: 'image/jpeg', buffer: blue },
    ]);
    await page.locator('[data-toast-type=warning]').waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.scene-card').length === 3);
    if (en) assert.match(await page.locator('[data-toast-type=warning]').innerText(), /1 file\(s\) were skipped/);
    const titles = () => store(page, 'project', (s) => s.scenes.map((x) => x.title));
    assert.deepEqual(await titles(), ['Lobby', 'Garden', 'Hall']);
    // The last one is selected, and its page shows in the inspector.
    await page.locator('.scene-card.active[data-scene-id]').waitFor();
    await page.getByTestId('scene-properties').waitFor();
    assert.equal(await page.locator('[data-testid=scene-properties] [data-field=title]').inputValue(), 'Hall');
    // Thumbnails were made and are shown.
    assert.equal(await page.locator('.scene-card .thumb[style*="background-image"]').count(), 3);

    // With a floor, the unassigned group comes first and the empty floor offers a drop area.
    const floorId = await store(page, 'project', (s) => s.addFloorPlan('Ground').id);
    await page.locator(`[data-group="${floorId}"] .drop-hint`).waitFor();
    assert.deepEqual(await page.locator('.group-name').allInnerTexts(), [en ? 'Unassigned' : '未割り当て', 'Ground']);
    await page.screenshot({ path: join(ARTIFACTS, `scenes-list-${theme}-${locale}.png`) });

    // A card dragged by its handle into the floor group moves there in one undo step.
    const undoBefore = await store(page, 'history', (s) => (s.flush(), s.undoStack.length));
    const garden = page.locator('.scene-card').nth(1);
    await garden.hover();
    await garden.locator('.scene-drag-handle').dragTo(page.locator(`[data-group="${floorId}"] .scene-grid`));
    await page.waitForFunction(
      (id) => document.querySelectorAll(`[data-group="${id}"] .scene-card`).length === 1,
      floorId,
    );
    const scenes = await store(page, 'project', (s) => s.scenes.map((x) => [x.title, x.floorPlanId ?? null]));
    assert.deepEqual(scenes, [
      ['Lobby', null],
      ['Hall', null],
      ['Garden', floorId],
    ]);
    assert.equal(await store(page, 'history', (s) => s.undoStack.length), undoBefore + 1);

    // A card dragged out of the list carries its scene id.
    const carried = await page.evaluate(() => {
      const card = document.querySelector('.scene-card');
      const dt = new DataTransfer();
      card.dispatchEvent(new DragEvent('dragstart', { dataTransfer: dt, bubbles: true }));
      return [dt.getData('text/x-scene-id'), card.dataset.sceneId];
    });
    assert.equal(carried[0], carried[1]);

    // Ctrl+click two cards, then rename them by letters.
    const cards = page.locator('.scene-card');
    await cards.nth(0).click({ modifiers: ['Control'] });
    await cards.nth(2).click({ modifiers: ['Control'] });
    await page.getByTestId('scene-multi-bar').waitFor();
    await page.locator('[data-testid=scene-multi-bar] [data-action=bulk-rename]').click();
    const dialog = page.getByTestId('bulk-rename-dialog');
    await dialog.waitFor();
    await dialog.locator('[data-field=prefix]').fill('Room ');
    await dialog.locator('[data-field=numbering]').selectOption('alpha');
    assert.deepEqual(await dialog.locator('td.new').allInnerTexts(), ['Room A', 'Room B']);
    await page.screenshot({ path: join(ARTIFACTS, `scenes-rename-${theme}-${locale}.png`) });
    await dialog.locator('[data-action=apply]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await titles(), ['Room A', 'Hall', 'Room B']);

    // Enter on a focused card is a plain click, with Shift held too: one scene, no range.
    await cards.nth(0).click();
    await cards.nth(2).focus();
    await page.keyboard.press('Shift+Enter');
    await page.getByTestId('scene-multi-bar').waitFor({ state: 'detached' });
    assert.equal(await store(page, 'selection', (s) => s.sceneId), await cards.nth(2).getAttribute('data-scene-id'));

    // CSV import from the File menu: errors listed, valid rows previewed and imported.
    await page.locator('.menu-label[data-menu=file]').click();
    await page.locator('[data-command=csvImport]').click();
    const csv = page.getByTestId('csv-import-dialog');
    await csv.waitFor();
    await csv.locator('input[type=file]').setInputFiles({
      name: 'tour.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(
        '\uFEFFTitle,IMAGE_PATH,floor_plan_id,map_x,map_y\r\n"Roof, east",https://example.invalid/roof.jpg,' + floorId + ',0.5,0.25\r\n\r\n,missing.jpg\r\nCellar,cellar.jpg\r\n',
      ),
    });
    await csv.getByTestId('csv-preview').waitFor();
    assert.equal(await csv.getByTestId('csv-file-name').innerText(), 'tour.csv');
    assert.match(await csv.getByTestId('csv-errors').innerText(), en ? /Row 3: missing title/ : /3 行目: missing title/);
    assert.equal(await csv.locator('tbody tr').count(), 2);
    assert.match(await csv.locator('tbody tr').first().innerText(), /Roof, east[\s\S]*\(0\.5, 0\.25\)/);
    await page.screenshot({ path: join(ARTIFACTS, `scenes-csv-preview-${theme}-${locale}.png`) });
    await csv.locator('[data-action=start-import]').click();
    await csv.getByTestId('csv-result').waitFor();
    if (en) assert.match(await csv.getByTestId('csv-result').innerText(), /Import complete\s*Added 2 scene\(s\)/);
    await page.screenshot({ path: join(ARTIFACTS, `scenes-csv-done-${theme}-${locale}.png`) });
    await csv.locator('[data-action=close]').click();
    await csv.waitFor({ state: 'detached' });
    const imported = await store(page, 'project', (s) => s.scenes.slice(3).map((x) => [x.title, x.source.url, x.floorPlanId ?? null, x.mapPosition ?? null]));
    assert.deepEqual(imported, [
      ['Roof, east', 'https://example.invalid/roof.jpg', floorId, { x: 0.5, y: 0.25 }],
      ['Cellar', 'cellar.jpg', null, null],
    ]);
    assert.equal(await page.locator(`[data-group="${floorId}"] .scene-card`).count(), 2);

    // Delete from the context menu asks in the interface language.
    const questions = [];
    page.on('dialog', (d) => {
      questions.push(d.message());
      void d.accept();
    });
    await page.locator('.scene-card').first().click();
    await page.locator('.scene-card').first().click({ button: 'right' });
    await page.getByTestId('scene-context-menu').waitFor();
    await page.screenshot({ path: join(ARTIFACTS, `scenes-context-menu-${theme}-${locale}.png`) });
    await page.locator('[data-testid=scene-context-menu] [data-action=bulk-delete]').click();
    await page.waitForFunction(() => document.querySelectorAll('.scene-card').length === 4);
    assert.deepEqual(questions, [en ? 'Delete 1 scenes?' : '1 件のシーンを削除しますか?']);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
