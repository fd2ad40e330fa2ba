// The tour settings panel, the guided tours dialog and the skin panel in the browser build, with
// two generated panoramas; screenshots in both themes and both languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, drawPanoramas, openSeededPage, storeCall, useEditorBuild } from './lib/harness.mjs';

const editor = useEditorBuild();

async function openEditor(locale, theme) {
  const { page, errors } = await openSeededPage(editor.browser, `${editor.server.url}/index.html`, {
    'trelluna.locale': locale,
    'trelluna360-theme': theme,
  });
  await page.getByTestId('scene-list').waitFor();
  const [a, b] = await drawPanoramas(page, ['#a33', '#33a']);
  await page.getByTestId('scene-add-input').setInputFiles([
    { name: 'Lobby.jpg', mimeType: 'image/jpeg', buffer: a },
    { name: 'Garden.jpg', mimeType: 'image/jpeg', buffer: b },
  ]);
  await page.waitForFunction(() => document.querySelectorAll('.scene-card').length === 2);
  return { page, errors };
}

const store = storeCall;
/** The settings as the project file writes them. */
const savedSettings = (page) => store(page, 'project', (s) => JSON.parse(s.toFileJson()).tour.settings);
const panoVar = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
/** Answers the next browser box (confirm or prompt): true accepts, a text answers a prompt, false cancels. */
const answerNext = (page, answer) =>
  page.once('dialog', (d) => (answer === false ? d.dismiss() : d.accept(typeof answer === 'string' ? answer : undefined)));

test('tour settings write the settings record, file requests ask first', async () => {
  const { page, errors } = await openEditor('en', 'dark');
  await page.locator('[data-row=tour]').click();
  const panel = page.getByTestId('tour-properties');
  await panel.waitFor();
  const field = (name) => panel.locator(`[data-field=${name}]`);

  const sceneIds = await store(page, 'project', (s) => s.scenes.map((x) => x.id));
  await field('projectName').fill('Museum');
  await field('author').fill('');
  await field('startScene').selectOption(sceneIds[1]);
  await field('transition').selectOption('none');
  assert.equal(await field('transitionDuration').count(), 0);
  assert.equal(await field('transitionColor').count(), 0);
  await field('transition').selectOption('zoom');
  assert.equal(await field('transitionColor').count(), 0);
  await field('transitionDuration').fill('');
  assert.equal((await savedSettings(page)).transitionDuration, 0);
  await field('transitionDuration').fill('120000');
  await field('transitionEasing').selectOption('linear');
  await field('enableVR').check();
  await field('defaultFov').fill('200');
  await field('startEntranceAnimation').check();
  assert.equal(await field('entranceStartFov').inputValue(), '165');
  await field('hotspotClusterDistance').fill('40');

  // Analytics keep only their non-empty keys; the record goes when none is left.
  await field('gaId').fill('G-TEST');
  await field('gaId').fill('');
  assert.equal((await savedSettings(page)).analytics, undefined);
  await field('plausibleDomain').fill('tour.example');
  await field('webhookUrl').fill('https://hook.example/e');
  await field('plausibleDomain').fill('');

  // Cancelled: unchecked and nothing written. Accepted: enabled, with the address message.
  answerNext(page, false);
  await field('fileRequestEnabled').click();
  assert.equal(await field('fileRequestEnabled').isChecked(), false);
  assert.equal((await savedSettings(page)).fileRequest, undefined);
  answerNext(page, true);
  await field('fileRequestEnabled').click();
  assert.deepEqual((await savedSettings(page)).fileRequest, { enabled: true });
  const message = panel.getByTestId('file-request-message');
  assert.equal(await message.getAttribute('data-state'), 'missing');
  assert.match(await message.getAttribute('class'), /hint-note/);
  await field('fileRequestEmail').fill('desk@museum');
  assert.equal(await message.innerText(), 'Please enter a valid email address.');
  await field('fileRequestEmail').fill('desk@museum.example');
  assert.match(await message.getAttribute('class'), /hint-text/);

  const settings = await savedSettings(page);
  assert.deepEqual(
    { ...settings, floorPlans: undefined },
    {
      transition: 'zoom',
      transitionDuration: 120000,
      transitionEasing: 'linear',
      transitionColor: '#000000',
      autoRotate: false,
      startScene: sceneIds[1],
      enableVR: true,
      defaultFov: 200,
      startEntranceAnimation: true,
      hotspotClusterDistance: 40,
      analytics: { webhookUrl: 'https://hook.example/e' },
      fileRequest: { enabled: true, email: 'desk@museum.example' },
      floorPlans: undefined,
    },
  );
  assert.deepEqual(await store(page, 'project', (s) => JSON.parse(s.toFileJson()).meta.name), 'Museum');
  await field('fileRequestEnabled').click();
  assert.deepEqual((await savedSettings(page)).fileRequest, { email: 'desk@museum.example' });
  assert.equal(await field('fileRequestEmail').count(), 0);

  // A scene selection replaces the page and scrolls the inspector back to the top.
  await page.getByTestId('property-inspector').evaluate((el) => (el.scrollTop = 400));
  await page.locator('.scene-card').first().click();
  await page.getByTestId('scene-properties').waitFor();
  assert.equal(await page.getByTestId('property-inspector').evaluate((el) => el.scrollTop), 0);
  // Scrolled again on the scene page, the next scene's page starts at the top too.
  const scrolledTo = await page.getByTestId('property-inspector').evaluate((el) => (el.scrollTop = 200) && el.scrollTop);
  assert.ok(scrolledTo > 0);
  await page.locator('.scene-card').nth(1).click();
  await page.waitForFunction(() => document.querySelector('[data-testid=scene-properties]')?.dataset.sceneId === document.querySelectorAll('.scene-card')[1].dataset.sceneId);
  assert.equal(await page.getByTestId('property-inspector').evaluate((el) => el.scrollTop), 0);
  await store(page, 'selection', (s) => s.clear());
  assert.equal(await page.getByTestId('inspector-empty').innerText(), 'Select an item from the scene list');
  assert.deepEqual(errors, []);
  await page.close();
});

test('guided tours: three steps reordered, the id shown, narration replaced, tour deleted', async () => {
  const { page, errors } = await openEditor('en', 'dark');
  await page.locator('.menu-label[data-menu=tour]').click();
  await page.locator('[data-command=guidedTours]').click();
  const dialog = page.getByTestId('guided-tours-dialog');
  await dialog.waitFor();
  assert.equal(await dialog.innerText().then((s) => s.includes('No tours yet.')), true);

  await dialog.locator('[data-action=add-tour]').click();
  const tours = () => store(page, 'project', (s) => JSON.parse(s.toFileJson()).tour.settings.guidedTours);
  const [created] = await tours();
  assert.deepEqual(Object.keys(created).sort(), ['id', 'name', 'steps']);
  assert.equal(await dialog.getByTestId('guided-tour-id').inputValue(), created.id);
  assert.match(created.id, /^gt_[0-9a-z]+$/);

  for (let i = 0; i < 3; i++) await dialog.locator('[data-action=add-step]').click();
  const sceneIds = await store(page, 'project', (s) => s.scenes.map((x) => x.id));
  const step = (i) => dialog.locator(`[data-step="${i}"]`);
  for (const [i, caption] of ['one', 'two', 'three'].entries()) await step(i).locator('[data-field=caption]').fill(caption);
  await step(1).locator('[data-field=sceneId]').selectOption(sceneIds[1]);
  await step(2).locator('[data-field=durationSec]').fill('0.25');
  assert.equal(await step(0).locator('[data-action=up]').isDisabled(), true);
  assert.equal(await step(2).locator('[data-action=down]').isDisabled(), true);
  await step(1).locator('[data-action=up]').click();
  let steps = (await tours())[0].steps;
  assert.deepEqual(steps.map((s) => s.caption), ['two', 'one', 'three']);
  assert.deepEqual(steps.map((s) => s.sceneId), [sceneIds[1], sceneIds[0], sceneIds[0]]);
  assert.deepEqual(steps.map((s) => s.durationSec), [5, 5, 0.25]);
  assert.equal(await step(0).locator('.num').innerText(), '#1');
  assert.equal(await step(0).locator('[data-field=caption]').inputValue(), 'two');
  assert.match(await dialog.locator(`[data-tour-id="${created.id}"] .count`).innerText(), /3 step\(s\)/);

  // A picked narration shows as a chip; a replacement lets go of the first one.
  const audio = (name) => ({ name, mimeType: 'audio/mpeg', buffer: Buffer.from(`ID3 ${name}`) });
  await step(0).locator('input[type=file]').setInputFiles([audio('hello.mp3')]);
  await step(0).getByTestId('narration-chip').waitFor();
  const first = (await tours())[0].steps[0].narrationUrl.slice('asset:'.length);
  await step(0).locator('input[type=file]').setInputFiles([audio('again.mp3')]);
  await page.waitForFunction(() => document.querySelector('[data-testid=narration-chip]')?.textContent.includes('again.mp3'));
  assert.equal(await store(page, 'assets', (s, id) => s.get(id) === undefined, first), true);
  await page.screenshot({ path: join(ARTIFACTS, 'guided-tours-steps-dark-en.png') });

  answerNext(page, false);
  await dialog.locator('[data-action=delete-tour]').click();
  assert.equal((await tours()).length, 1);
  answerNext(page, true);
  await dialog.locator('[data-action=delete-tour]').click();
  assert.equal(await tours(), undefined);
  assert.equal(await dialog.innerText().then((s) => s.includes('Select a tour from the list or create a new one.')), true);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await store(page, 'ui', (s) => s.guidedToursDialogOpen), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('skin panel: built-in and saved presets reach the style variables', async () => {
  const { page, errors } = await openEditor('en', 'dark');
  await page.locator('[data-row=skin]').click();
  const panel = page.getByTestId('skin-properties');
  await panel.waitFor();
  const skin = () => store(page, 'project', (s) => JSON.parse(s.toFileJson()).skin);

  await panel.locator('[data-preset=Ocean]').click();
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--pano-color-primary').trim() === '#1976d2');
  assert.equal(await panoVar(page, '--pano-color-surface'), 'rgba(10,20,40,0.8)');
  const opacity = panel.locator('[data-key=surface] input[type=range]');
  await opacity.fill('0.5');
  assert.equal((await skin()).surface, 'rgba(10,20,40,0.50)');
  assert.equal(await panel.locator('[data-key=surface] .pct').innerText(), '50%');
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--pano-color-surface').trim() === 'rgba(10,20,40,0.50)');

  answerNext(page, false);
  await panel.locator('[data-action=save-preset]').click();
  assert.equal(await panel.locator('.saved').count(), 0);
  answerNext(page, 'Harbour');
  await panel.locator('[data-action=save-preset]').click();
  await panel.locator('.saved').waitFor();
  const library = () => page.evaluate(() => JSON.parse(localStorage.getItem('trelluna360.library')).skinPresets);
  assert.deepEqual((await library()).map((p) => [p.name, p.skin.surface]), [['Harbour', 'rgba(10,20,40,0.50)']]);

  await panel.locator('[data-preset="High Contrast"]').click();
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--pano-color-primary').trim() === '#ffd600');
  assert.equal(await panoVar(page, '--pano-backdrop-blur'), 'none');
  const row = panel.locator('.saved').first();
  await row.hover();
  await row.locator('[data-action=apply]').click();
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--pano-color-primary').trim() === '#1976d2');
  assert.equal(await panoVar(page, '--pano-color-surface'), 'rgba(10,20,40,0.50)');
  assert.equal(await panoVar(page, '--pano-backdrop-blur'), 'blur(8px)');

  answerNext(page, '   ');
  await row.locator('[data-action=rename]').click();
  answerNext(page, ' Deep sea ');
  await row.locator('[data-action=rename]').click();
  await page.waitForFunction(() => document.querySelector('.saved .name')?.textContent === 'Deep sea');
  assert.deepEqual((await library()).map((p) => p.name), ['Deep sea']);
  await page.screenshot({ path: join(ARTIFACTS, 'skin-presets-dark-en.png') });
  const before = await skin();
  answerNext(page, true);
  await row.locator('[data-action=delete]').click();
  await panel.locator('.saved').waitFor({ state: 'detached' });
  assert.deepEqual(await library(), []);
  assert.deepEqual(await skin(), before);

  // A library that cannot be written says so; the preset stays for this session.
  await page.evaluate(() => {
    Storage.prototype.setItem = () => {
      throw new Error('quota exceeded');
    };
  });
  answerNext(page, 'Session only');
  await panel.locator('[data-action=save-preset]').click();
  const toast = page.locator('[data-toast-type=error]');
  await toast.waitFor();
  assert.match(await toast.innerText(), /Could not save the preset library: quota exceeded/);
  assert.deepEqual(await panel.locator('.saved .name').allInnerTexts(), ['Session only']);

  await panel.locator('[data-tab=layout]').click();
  await panel.locator('[data-action=open-mobile-layout]').click();
  assert.equal(await store(page, 'ui', (s) => s.mobileLayoutPreviewOpen), true);
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [locale, theme] of [
  ['en', 'dark'],
  ['en', 'light'],
  ['ja', 'dark'],
  ['ja', 'light'],
]) {
  test(`settings, guided tours and skin screens (${locale}, ${theme})`, async () => {
    const { page, errors } = await openEditor(locale, theme);
    await page.locator('[data-row=tour]').click();
    await page.getByTestId('tour-properties').waitFor();
    await page.screenshot({ path: join(ARTIFACTS, `tour-settings-${theme}-${locale}.png`) });
    await store(page, 'project', (s) => s.updateSettings({ fileRequest: { enabled: true, email: 'desk@museum' } }));
    await page.getByTestId('property-inspector').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.screenshot({ path: join(ARTIFACTS, `tour-settings-requests-${theme}-${locale}.png`) });
    await page.locator('[data-row=skin]').click();
    await page.getByTestId('skin-properties').waitFor();
    await page.screenshot({ path: join(ARTIFACTS, `skin-panel-${theme}-${locale}.png`) });
    await page.getByTestId('property-inspector').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.screenshot({ path: join(ARTIFACTS, `skin-panel-colours-${theme}-${locale}.png`) });
    await store(page, 'ui', (s) => (s.guidedToursDialogOpen = true));
    const dialog = page.getByTestId('guided-tours-dialog');
    await dialog.locator('[data-action=add-tour]').click();
    await dialog.locator('[data-action=add-step]').click();
    await dialog.locator('[data-action=add-step]').click();
    await page.screenshot({ path: join(ARTIFACTS, `guided-tours-${theme}-${locale}.png`) });
    assert.deepEqual(errors, []);
    await page.close();
  });
}
