import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';

let server;
let browser;

before(async () => {
  server = await serveFolder(join(ROOT, 'frontend', 'dist'));
  browser = await launchBrowser();
  mkdirSync(ARTIFACTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** A fresh page with the given stored preferences, failing the test on any page error. */
async function openEditor(prefs = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((p) => {
    if (sessionStorage.getItem('seeded')) return;
    localStorage.clear();
    for (const [k, v] of Object.entries(p)) localStorage.setItem(k, v);
    sessionStorage.setItem('seeded', '1');
  }, prefs);
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  return { page, errors };
}

test('the browser build opens with its whole frame and no host bridge', async () => {
  const { page, errors } = await openEditor({ 'trelluna.locale': 'en' });
  assert.equal(await page.evaluate(() => '__TRELLUNA_BRIDGE__' in window), false);
  for (const label of ['File', 'Edit', 'View', 'Tour', 'Settings', 'Help']) {
    assert.equal(await page.locator(`.menu-label:text-is("${label}")`).count(), 1, label);
  }
  for (const slot of ['left', 'right', 'bottom']) assert.equal(await page.locator(`[data-slot=${slot}]`).count(), 1);
  assert.equal(await page.getByTestId('preview-canvas').count(), 1);
  // The scene list stands in the left slot; its CSV import is offered.
  await page.getByTestId('scene-list').waitFor();
  assert.equal(await page.locator('[data-placeholder=scenes]').count(), 0);
  assert.match(await page.getByTestId('app-version').innerText(), /^v1\.1\.1$/);
  // The title follows the project name and the unsaved mark.
  await page.evaluate(() => {
    const p = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project');
    if (p.meta) Object.assign(p.meta, { name: 'Harbour' });
    else p.name = 'Harbour';
    if ('dirty' in p) p.dirty = true;
    else p.isDirty = true;
  });
  await page.waitForFunction(() => document.title === 'Trelluna 360 - Harbour *');
  assert.equal(await page.getByTestId('project-title').innerText(), 'Harbour *');
  assert.equal(await page.locator('#tab-bottom-floorplan[aria-selected=true]').count(), 1);
  // The export command is enabled by the export dialog's presence alone.
  assert.equal(await page.locator('[data-command=export]').isDisabled(), false);
  await page.locator('.menu-label[data-menu=file]').click();
  assert.equal(await page.locator('[data-command=csvImport]').isDisabled(), false);
  await page.locator('.menu-label[data-menu=file]').click();
  await page.locator('.menu-label[data-menu=help]').click();
  assert.equal(await page.locator('[data-command=checkUpdate]').count(), 0, 'no update check in a browser');
  await page.locator('.menu-label[data-menu=help]').click();
  await page.locator('.main-menu').waitFor({ state: 'detached', timeout: 2000 }); // a second click closes it
  await page.screenshot({ path: join(ARTIFACTS, 'shell-dark-en.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('theme, language and top-bar style switch what is shown and survive a reload', async () => {
  const { page, errors } = await openEditor({ 'trelluna.locale': 'ja' });
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');
  assert.equal(await page.locator('.menu-label:text-is("ファイル")').count(), 1);
  const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await bg(), 'rgb(26, 26, 28)');

  await page.locator('.menu-label[data-menu=settings]').click();
  await page.locator('[data-command=theme]').click();
  // A picked menu item runs once the closed menu has been painted.
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light', null, { timeout: 5000 });
  assert.equal(await bg(), 'rgb(240, 242, 245)');
  await page.screenshot({ path: join(ARTIFACTS, 'shell-light-ja.png') });

  await page.locator('.menu-label[data-menu=settings]').click();
  await page.locator('[data-command=langEn]').click();
  await page.locator('.menu-label:text-is("File")').waitFor({ timeout: 5000 });
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');

  await page.evaluate(() => localStorage.setItem('trelluna360-topbar-style', 'ribbon'));
  await page.reload();
  await page.getByTestId('app-frame').waitFor();
  assert.equal(await page.locator('[data-topbar-style=ribbon]').count(), 1);
  assert.equal(await page.locator('.tab[data-tab=file][aria-selected=true]').count(), 1);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  assert.equal(await page.locator('.tab:text-is("File")').count(), 1);
  await page.locator('.tab[data-tab=view]').click();
  await page.locator('.rbtn[data-command=splitHorizontal]').click();
  assert.equal(await page.locator('[data-testid=split-view] [data-pane]').count(), 2);
  assert.equal(await page.locator('.rbtn[data-command=splitHorizontal].active').count(), 1);
  await page.screenshot({ path: join(ARTIFACTS, 'shell-ribbon-light-en.png') });
  await page.locator('.tab[data-tab=settings]').click();
  await page.locator('.rbtn[data-command=theme]').click();
  await page.locator('.lang-btn[data-command=langJa]').click();
  await page.locator('.tab:text-is("ファイル")').waitFor({ timeout: 5000 });
  await page.screenshot({ path: join(ARTIFACTS, 'shell-ribbon-dark-ja.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a dialog traps the focus, Escape answers it and the focus returns', async () => {
  const { page, errors } = await openEditor({ 'trelluna.locale': 'en' });
  await page.locator('[data-command=saveMenu]').focus();
  const answer = page.evaluate(() => {
    // The unsaved-changes question, as the close flow asks it.
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    return pinia._s.get('ui').askUnsavedExit();
  });
  const dialog = page.getByTestId('unsaved-dialog');
  await dialog.waitFor();
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-answer'));
  assert.equal(await focused(), 'cancel');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'save', 'Shift+Tab on the first wraps to the last');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'cancel', 'Tab on the last wraps to the first');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'discard');
  await page.screenshot({ path: join(ARTIFACTS, 'shell-unsaved-dialog.png') });
  await page.keyboard.press('Escape');
  assert.equal(await answer, 'cancel');
  assert.equal(await dialog.count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-command')), 'saveMenu');
  assert.deepEqual(errors, []);
  await page.close();
});

test('shortcuts reach their commands, and files dropped on the window reach the drop handler', async () => {
  const { page, errors } = await openEditor({ 'trelluna.locale': 'en' });
  const uiFlag = (name) =>
    page.evaluate((n) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('ui')[n], name);
  // Ctrl+E opens the export dialog even without scenes, once the export dialog exists.
  const exportAvailable = !(await page.locator('[data-command=export]').isDisabled());
  await page.keyboard.press('Control+e');
  assert.equal(await uiFlag('exportDialogOpen'), exportAvailable);
  if (exportAvailable) {
    // The dialog loads on first use: Escape reaches it only once it is there.
    await page.locator('[role=dialog]').waitFor();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role=dialog]'));
  }

  // Text or links dragged over the window show no overlay; files do.
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'hello');
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
  });
  assert.equal(await page.getByTestId('drop-overlay').count(), 0);
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'room.jpg', { type: 'image/jpeg' }));
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
  });
  await page.getByTestId('drop-overlay').waitFor();
  await page.screenshot({ path: join(ARTIFACTS, 'shell-drop-overlay.png') });
  await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 32;
    canvas.getContext('2d').fillRect(0, 0, 64, 32);
    const jpeg = await new Promise((done) => canvas.toBlob(done, 'image/jpeg'));
    const dt = new DataTransfer();
    dt.items.add(new File(['hello'], 'notes.txt', { type: 'text/plain' }));
    dt.items.add(new File([jpeg], 'lobby.jpg', { type: 'image/jpeg' }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.getByTestId('drop-overlay').count(), 0);
  // The image becomes a scene; the text file is skipped with a warning.
  await page.locator('[data-toast-type=warning]').waitFor();
  assert.match(await page.locator('[data-toast-type=warning]').innerText(), /1 file\(s\) were skipped/);
  await page.waitForFunction(() => /^1 Scenes/.test(document.querySelector('[data-testid=status-bar]')?.textContent.trim() ?? ''));
  assert.match(await page.getByTestId('status-bar').innerText(), /SCENE\s+lobby/i);
  await page.screenshot({ path: join(ARTIFACTS, 'shell-after-drop.png') });

  // Delete on the selected scene asks in the interface language; refusing keeps it.
  const questions = [];
  let accept = false;
  page.on('dialog', (d) => {
    questions.push(d.message());
    void (accept ? d.accept() : d.dismiss());
  });
  await page.locator('body').focus();
  await page.keyboard.press('Delete');
  assert.match(await page.getByTestId('status-bar').innerText(), /^1 Scenes/);
  accept = true;
  await page.keyboard.press('Delete');
  await page.waitForFunction(() => /^0 Scenes/.test(document.querySelector('[data-testid=status-bar]')?.textContent.trim() ?? ''));
  assert.deepEqual(questions, ['Delete scene "lobby"?', 'Delete scene "lobby"?']);
  assert.match(await page.getByTestId('status-bar').innerText(), /No selection/);
  assert.deepEqual(errors, []);
  await page.close();
});

/** The contrast ratio of two "rgb(r, g, b)" colours. */
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the frame fits the window, menus close on Escape and before a question, and the texts follow the language', async () => {
  const { page, errors } = await openEditor({ 'trelluna.locale': 'en', 'trelluna360-theme': 'light' });
  await page.setViewportSize({ width: 1440, height: 900 });
  const frame = await page.getByTestId('app-frame').evaluate((f) => ({ scroll: f.scrollWidth, client: f.clientWidth }));
  assert.equal(frame.scroll, frame.client, 'nothing reaches past the frame, so nothing can scroll it sideways');

  // The empty canvas's heading is readable on the dark viewer area in the light theme too.
  const heading = await page.evaluate(() => {
    const title = document.querySelector('[data-testid=canvas-empty] .empty-title');
    let el = title.parentElement;
    let bg = 'rgba(0, 0, 0, 0)';
    while (el && /rgba\(.*, 0\)$/.test((bg = getComputedStyle(el).backgroundColor))) el = el.parentElement;
    return { color: getComputedStyle(title).color, bg };
  });
  assert.ok(contrast(heading.color, heading.bg) >= 4.5, JSON.stringify(heading));

  // Escape closes a menu of the menu bar and goes no further.
  await page.locator('.menu-label[data-menu=file]').click();
  await page.locator('.main-menu').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.main-menu').waitFor({ state: 'detached', timeout: 2000 });
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.menu), 'file');

  // A question asked by a menu command finds the menu already gone.
  await page.evaluate(() => {
    window.__menuAtQuestion = null;
    window.confirm = () => {
      window.__menuAtQuestion = document.querySelectorAll('.menu-panel').length;
      return false;
    };
    document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').markDirty();
  });
  await page.locator('.menu-label[data-menu=file]').click();
  await page.locator('.main-menu [data-command=new]').click();
  await page.waitForFunction(() => window.__menuAtQuestion !== null);
  assert.equal(await page.evaluate(() => window.__menuAtQuestion), 0);

  // Switched to Japanese, an untouched project's name, the scene badges and the status bar follow.
  await page.evaluate(() => {
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    const project = pinia._s.get('project');
    project.reset();
    pinia._s.get('history').reset();
  });
  assert.equal(await page.getByTestId('project-title').innerText(), 'Untitled tour');
  await page.locator('.menu-label[data-menu=settings]').click();
  await page.locator('[data-command=langJa]').click();
  await page.waitForFunction(() => document.querySelector('[data-testid=project-title]').innerText === '無題のツアー');
  assert.equal(await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').dirty), false);
  await page.evaluate(() => {
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    const project = pinia._s.get('project');
    const scene = project.addScene({ title: 'Lobby', panorama: '' });
    project.addHotspot(scene.id, { id: 'h1', type: 'nav', title: 'go', position: { hlookat: 0, vlookat: 0 }, targetSceneId: '' });
    pinia._s.get('selection').selectScene(scene.id);
    pinia._s.get('selection').selectHotspot('h1');
  });
  await page.locator('.scene-card .badge').first().waitFor();
  assert.equal(await page.locator('.scene-card .badge').first().innerText(), '移動×1');
  assert.equal(await page.locator('[data-testid=status-bar] .type').innerText(), 'ナビゲーション');
  await page.screenshot({ path: join(ARTIFACTS, 'shell-light-ja-texts.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
