// The desktop layout editor in Chromium with WebGL (SwiftShader) on the browser build, over two
// generated panoramas: the bar moved to the top, a shape chosen, a "Go to scene" widget clicked,
// the runtime defaults coming back for removed skin keys, and the window in both themes and languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, importPanoramas, openEditorWindow, useEditorBuild } from './lib/harness.mjs';

const env = useEditorBuild({ webgl: true });
const openEditor = (opts) => openEditorWindow(env, opts);

async function openPreview(page, sceneId) {
  await page.evaluate(() => (window.__store('ui').skinLayoutPreviewOpen = true));
  const preview = page.getByTestId('skin-layout-preview');
  await preview.waitFor();
  if (sceneId) await page.waitForFunction((id) => document.querySelector('[data-testid=skin-layout-preview]')?.dataset.scene === id, sceneId);
  return preview;
}

const rootVar = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test('bar at the top, a shape, a "Go to scene" widget clicked, Escape closes', async () => {
  const { page, errors } = await openEditor();
  const [first, second] = await importPanoramas(page, ['hall.jpg', 'garden.jpg']);
  await openPreview(page, first);
  assert.deepEqual(await page.evaluate(() => window.__store('project').skinLayout), {});

  // Navigation bar to "top": placed there at once, the top corners pushed below it.
  await page.locator('[data-testid=card-controlBar] [data-pos=top]').click();
  assert.deepEqual(await page.evaluate(() => window.__store('project').skinLayout.controlBar), { position: 'top' });
  await frames(page);
  const placement = await page.evaluate(() => {
    const bar = document.querySelector('[data-testid=skin-layout-canvas] .skyweavejs-controlbar');
    const corner = document.querySelector('[data-testid=skin-layout-canvas] .skyweavejs-pos-top-right');
    return {
      slot: bar?.parentElement?.className ?? '',
      barBottom: bar.getBoundingClientRect().bottom,
      cornerTop: corner.getBoundingClientRect().top,
      cornerHasCompass: !!corner.querySelector('.skyweavejs-compass'),
    };
  });
  assert.match(placement.slot, /skyweavejs-pos-top\b/);
  assert.ok(placement.cornerHasCompass, 'compass stays in the top-right slot');
  assert.ok(placement.cornerTop >= placement.barBottom + 8 - 1, `corner ${placement.cornerTop} below bar ${placement.barBottom}`);

  // A shape choice writes its fields and the runtime's variables follow.
  await page.locator('[data-shape=capsule]').click();
  assert.equal(await rootVar(page, '--pano-radius'), '999px');
  assert.equal(await rootVar(page, '--pano-btn-radius'), '999px');
  await page.getByTestId('shadow-strength').fill('10');
  assert.equal(await rootVar(page, '--pano-shadow'), '0 3px 10px rgba(0,0,0,0.22)');
  // A skin that lost its shape keys shows the runtime's defaults again.
  await page.evaluate(() => window.__store('project').applySkinFromPreset({ primary: '#1976d2' }));
  await frames(page);
  assert.equal(await rootVar(page, '--pano-radius'), '10px');
  assert.equal(await rootVar(page, '--pano-shadow'), '0 2px 8px rgba(0,0,0,.3)');

  // A button widget that goes to the second scene.
  await page.getByTestId('tab-widgets').click();
  await page.getByTestId('widget-add-type').selectOption('button');
  await page.getByTestId('widget-add').click();
  await page.getByTestId('widget-action').selectOption('navigate');
  await page.getByTestId('widget-target').selectOption(second);
  const widget = page.locator('[data-testid=skin-layout-canvas] .skyweavejs-widget-button');
  await widget.waitFor();
  assert.equal((await widget.textContent()).trim(), 'Button');
  await widget.click();
  await page.waitForFunction((id) => document.querySelector('[data-testid=skin-layout-preview]')?.dataset.scene === id, second);

  await page.keyboard.press('Escape');
  await page.getByTestId('skin-layout-preview').waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => window.__store('ui').skinLayoutPreviewOpen), false);
  assert.equal(await page.locator('.skyweavejs-controlbar').count(), 0, 'components disposed on close');
  assert.deepEqual(errors, []);
  await page.close();
});

test('without scenes the window offers Back', async () => {
  const { page, errors } = await openEditor({ locale: 'ja' });
  await openPreview(page);
  await page.getByTestId('skin-layout-back').click();
  await page.getByTestId('skin-layout-preview').waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await page.close();
});

for (const theme of ['dark', 'light']) {
  for (const locale of ['en', 'ja']) {
    test(`the layout window reads well: ${theme}, ${locale}`, async () => {
      const { page, errors } = await openEditor({ theme, locale });
      const [first] = await importPanoramas(page, ['a.jpg', 'b.jpg']);
      await page.evaluate(() => {
        const p = window.__store('project');
        p.updateSkinLayout({ sceneMenu: { visible: true }, controlBar: { visibleButtons: { uiToggle: true } } });
        p.addWidget({ id: 'w1', type: 'text', anchor: 'top-left', offsetX: 16, offsetY: 16, content: 'Welcome', style: { fontSize: 14, color: '#ffffff', backgroundColor: 'rgba(0,0,0,0.6)', paddingY: 6, paddingX: 10, borderRadius: 6 }, onClick: { action: 'none' } });
      });
      await openPreview(page, first);
      await frames(page);
      await page.screenshot({ path: join(ARTIFACTS, `skin-layout-${theme}-${locale}.png`) });
      await page.getByTestId('tab-widgets').click();
      await page.locator('[data-widget=w1] header').click();
      await page.screenshot({ path: join(ARTIFACTS, `skin-layout-widgets-${theme}-${locale}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}
