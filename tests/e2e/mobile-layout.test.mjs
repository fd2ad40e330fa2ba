// The mobile layout window in Chromium with WebGL (SwiftShader) on the browser build, over two
// generated panoramas: device frames in both orientations, the floor map and the scene menu sharing
// a bottom pane, a scene popup closed by a scene change, the hidden interface kept across an edit,
// the desktop view, and the window in both themes and languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, importPanoramas, openEditorWindow, useEditorBuild } from './lib/harness.mjs';
import { wheelAlongBar } from './lib/controlBar.mjs';

const env = useEditorBuild({ webgl: true });

async function openWindow({ theme = 'dark', locale = 'en', viewport = { width: 1300, height: 1000 }, floors = true } = {}) {
  const { page, errors } = await openEditorWindow(env, { theme, locale, viewport });
  await importPanoramas(page, ['hall.jpg', 'garden.jpg']);
  const ids = await page.evaluate((floors) => {
    const p = window.__store('project');
    if (floors) p.updateSettings({ floorPlans: [{ id: 'f1', name: '1F' }], activeFloorPlanId: 'f1' });
    p.markSaved?.();
    return p.scenes.map((s) => s.id);
  }, floors);
  await page.evaluate(() => (window.__store('ui').mobileLayoutPreviewOpen = true));
  await page.getByTestId('mobile-layout-preview').waitFor();
  await page.waitForFunction((id) => document.querySelector('[data-testid=mobile-layout-preview]')?.dataset.scene === id, ids[0]);
  return { page, errors, ids };
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
/** What keeps the bar from serving the device: several rows, a bar past the frame, buttons the wheel never brings into reach. */
const barFaults = async (page) => {
  const { first, rows, unreached } = await wheelAlongBar(page, '[data-testid=mobile-frame]');
  if (!first.buttons.length) return ['(no buttons)'];
  return [...(rows === 1 ? [] : [`${rows} rows`]), ...(first.barInside ? [] : ['bar outside the frame']), ...unreached];
};
const portrait = (page, patch) => page.evaluate((patch) => window.__store('project').updateMobileOrientationLayout('portrait', patch), patch);

test('opening creates the record; two presets in both orientations size and scale the frame', async () => {
  const { page, errors } = await openWindow();
  assert.deepEqual(await page.evaluate(() => window.__store('project').mobileSkinLayout), { portrait: {}, landscape: {}, landscapeSameAsPortrait: false });
  assert.equal(await page.evaluate(() => window.__store('project').dirty), true);

  const measure = () =>
    page.evaluate(() => {
      const f = document.querySelector('[data-testid=mobile-frame]');
      const a = document.querySelector('[data-testid=mobile-device-area]');
      return {
        size: [f.offsetWidth, f.offsetHeight],
        label: document.querySelector('[data-testid=mobile-frame-size]').textContent.trim(),
        scale: Number(document.querySelector('[data-testid=mobile-layout-preview]').dataset.scale),
        area: [a.clientWidth, a.clientHeight],
        canvas: [document.querySelector('[data-testid=mobile-canvas] canvas')?.clientWidth, document.querySelector('[data-testid=mobile-canvas] canvas')?.clientHeight],
      };
    });
  const expectScale = ({ area: [w, h], size: [fw, fh] }) => Math.round(Math.min(1, (w - 80) / fw, (h - 120) / fh) * 100) / 100;
  await frames(page);
  assert.deepEqual(await barFaults(page), [], 'the bar serves the first (390 × 844) frame');
  await page.screenshot({ path: join(ARTIFACTS, 'mobile-layout-bar-390x844.png') });

  for (const [preset, upright] of [
    ['ip17p_17_16p', [402, 874]],
    ['iSE3', [375, 667]],
  ]) {
    await page.getByTestId('mobile-device-select').selectOption(preset);
    for (const orientation of ['portrait', 'landscape']) {
      await page.locator(`.toolbar [data-orientation=${orientation}]`).click();
      await frames(page);
      const m = await measure();
      const want = orientation === 'portrait' ? upright : [upright[1], upright[0]];
      assert.deepEqual(m.size, want, `${preset} ${orientation}`);
      assert.equal(m.label, `${want[0]} × ${want[1]}`);
      assert.deepEqual(m.canvas, want, 'the tour canvas fills the frame');
      assert.equal(m.scale, expectScale(m), `${preset} ${orientation} scale`);
      assert.deepEqual(await barFaults(page), [], `${preset} ${orientation}: one row inside the frame, every button in reach`);
      assert.equal(await page.locator('.tabs [data-tab].active').getAttribute('data-tab'), orientation, 'panel tabs follow the toolbar');
      await page.screenshot({ path: join(ARTIFACTS, `mobile-layout-${preset}-${orientation}.png`) });
    }
  }

  // The user size row: typed width gives a new frame and a new scale.
  await page.locator('.toolbar [data-orientation=portrait]').click();
  await page.getByTestId('mobile-device-select').selectOption('__user__');
  await page.getByTestId('mobile-user-width').fill('600');
  await frames(page);
  assert.deepEqual((await measure()).size, [600, 844]);

  await page.keyboard.press('Escape');
  await page.getByTestId('mobile-layout-preview').waitFor({ state: 'detached' });
  assert.equal(await page.locator('.skyweavejs-controlbar').count(), 0, 'components disposed on close');
  assert.deepEqual(errors, []);
  await page.close();
});

test('floor map and scene menu share one bottom pane; the hidden interface stays hidden across an edit', async () => {
  const { page, errors } = await openWindow();
  const pane = { displayMode: 'pane', pane: { edge: 'bottom', occupancy: 0.4 } };
  await portrait(page, { floorPlan: pane, sceneMenu: { visible: true, ...pane }, controlBar: { visibleButtons: { uiToggle: true } } });
  await frames(page);
  const shared = await page.evaluate(() => {
    const c = document.querySelector('[data-testid=mobile-canvas]');
    const panes = c.querySelectorAll('.skyweavejs-mobile-pane');
    return {
      panes: panes.length,
      tabs: [...(panes[0]?.querySelectorAll('[data-pane-tab]') ?? [])].map((t) => [t.getAttribute('data-pane-tab'), t.textContent.trim()]),
      toggleSlot: c.querySelector('.skyweavejs-mobile-pane-toggle')?.parentElement?.className ?? '',
      height: panes[0]?.style.height,
      menuInTab: !!panes[0]?.querySelector('.skyweavejs-scene-menu'),
      mapInTab: !!panes[0]?.querySelector('.skyweavejs-floorplan, [class*=floorplan]'),
    };
  });
  assert.equal(shared.panes, 1);
  assert.deepEqual(shared.tabs, [['floorplan', 'Map'], ['scenemenu', 'Scenes']]);
  assert.match(shared.toggleSlot, /skyweavejs-pos-top-right\b/);
  assert.equal(shared.height, '40%', "the floor map's occupancy");
  assert.ok(shared.menuInTab && shared.mapInTab, 'both tabs filled');

  // Different edges give two panes.
  await portrait(page, { sceneMenu: { visible: true, displayMode: 'pane', pane: { edge: 'right' } } });
  await frames(page);
  assert.equal(await page.locator('[data-testid=mobile-canvas] .skyweavejs-mobile-pane').count(), 2);

  // Hide the interface, then edit: the rebuilt panes and buttons stay hidden.
  await page.locator('[data-testid=mobile-canvas] [data-pano-btn=uiToggle]').click();
  const hidden = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('[data-testid=mobile-canvas] .skyweavejs-mobile-pane, [data-testid=mobile-canvas] .skyweavejs-mobile-pane-toggle')].map((e) => e.style.display),
    );
  assert.deepEqual(await hidden(), ['none', 'none', 'none', 'none']);
  await page.locator('[data-testid=m-card-floorPlan] [data-role=occupancy]').fill('60');
  await frames(page);
  assert.equal(await page.evaluate(() => window.__store('project').mobileSkinLayout.portrait.floorPlan.pane.occupancy), 0.6);
  assert.deepEqual(await hidden(), ['none', 'none', 'none', 'none'], 'still hidden after the rebuild');
  assert.equal(await page.evaluate(() => document.querySelector('[data-testid=mobile-canvas] .skyweavejs-compass')?.style.display), 'none');
  await page.locator('[data-testid=mobile-canvas] [data-pano-btn=uiToggle]').click();
  assert.deepEqual(await hidden(), ['flex', 'flex', 'flex', 'flex']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a scene popup waits bottom-left and closes on a scene change; the desktop view leaves one bar', async () => {
  const { page, errors, ids } = await openWindow({ floors: false });
  // The bar goes to the top: at the bottom of a narrow phone it covers the bottom-left slot.
  await portrait(page, { sceneMenu: { visible: true }, floorPlan: { visible: true }, controlBar: { position: 'top' } });
  await frames(page);
  // No floors: no map container although the map is set visible.
  const trigger = page.locator('[data-testid=mobile-canvas] .skyweavejs-mobile-popup-trigger');
  assert.equal(await trigger.count(), 1);
  assert.match(await trigger.evaluate((e) => e.parentElement.className), /skyweavejs-pos-bottom-left\b/);
  await trigger.click();
  const overlay = page.locator('[data-testid=mobile-canvas] .skyweavejs-mobile-popup-overlay');
  assert.equal(await overlay.evaluate((e) => e.style.display), 'flex');
  assert.equal(await overlay.locator('.skyweavejs-scene-menu').count(), 1, 'the popup holds the scene menu');
  // The popup covers the bar, so the next scene is asked for from the bar's own button.
  await page.evaluate(() => document.querySelector('[data-testid=mobile-canvas] [data-pano-btn=next]').click());
  await page.waitForFunction((id) => document.querySelector('[data-testid=mobile-layout-preview]')?.dataset.scene === id, ids[1]);
  assert.equal(await overlay.evaluate((e) => e.style.display), 'none', 'closed by the scene change');

  // No layout toggle until asked for; pressing it shows the desktop view with one bar.
  assert.equal(await page.locator('[data-testid=mobile-canvas] [data-pano-btn=layoutToggle]').count(), 0);
  await page.locator('[data-testid=m-card-controlBar] [data-button=layoutToggle]').check();
  const toggle = page.locator('[data-testid=mobile-canvas] [data-pano-btn=layoutToggle]');
  await toggle.waitFor();
  await toggle.click();
  await frames(page);
  const desktop = await page.evaluate(() => {
    const c = document.querySelector('[data-testid=mobile-canvas]');
    return {
      bars: c.querySelectorAll('.skyweavejs-controlbar').length,
      toggle: c.querySelector('[data-pano-btn=layoutToggle]')?.getAttribute('aria-label') ?? c.querySelector('[data-pano-btn=layoutToggle]')?.title,
      thumbs: c.querySelectorAll('.skyweavejs-thumbnails').length,
      popups: c.querySelectorAll('.skyweavejs-mobile-popup-trigger').length,
      fullscreen: c.querySelectorAll('[data-pano-btn=fullscreen]').length,
    };
  });
  assert.deepEqual(desktop, { bars: 1, toggle: 'Switch to mobile view', thumbs: 1, popups: 0, fullscreen: 0 });
  // Edits wait while the desktop view is on; the toggle brings the mobile interface back.
  await portrait(page, { compass: { corner: 'bottom-left' } });
  await frames(page);
  assert.equal(await page.locator('[data-testid=mobile-canvas] .skyweavejs-mobile-popup-trigger').count(), 0);
  await page.locator('[data-testid=mobile-canvas] [data-pano-btn=layoutToggle]').click();
  await frames(page);
  assert.equal(await page.locator('[data-testid=mobile-canvas] .skyweavejs-mobile-popup-trigger').count(), 1);
  assert.match(await page.evaluate(() => document.querySelector('[data-testid=mobile-canvas] .skyweavejs-compass').parentElement.className), /skyweavejs-pos-bottom-left\b/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('without scenes the notice offers Back', async () => {
  const { page } = await openEditorWindow(env);
  await page.evaluate(() => (window.__store('ui').mobileLayoutPreviewOpen = true));
  await page.getByTestId('mobile-no-scenes').waitFor();
  await page.getByTestId('mobile-layout-back').click();
  await page.getByTestId('mobile-layout-preview').waitFor({ state: 'detached' });
  await page.close();
});

for (const theme of ['dark', 'light']) {
  for (const locale of ['en', 'ja']) {
    test(`the mobile window reads well: ${theme}, ${locale}`, async () => {
      const { page, errors } = await openWindow({ theme, locale });
      await portrait(page, { floorPlan: { displayMode: 'pane' }, sceneMenu: { visible: true, displayMode: 'pane' }, controlBar: { visibleButtons: { uiToggle: true, layoutToggle: true } } });
      await page.locator('[data-testid=mobile-canvas] .skyweavejs-mobile-pane-toggle').click();
      await frames(page);
      await page.screenshot({ path: join(ARTIFACTS, `mobile-layout-${theme}-${locale}.png`) });
      await page.locator('.tabs [data-tab=landscape]').click();
      await frames(page);
      await page.screenshot({ path: join(ARTIFACTS, `mobile-layout-landscape-${theme}-${locale}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}
