// The interface components on the demo tour in Chromium (SwiftShader WebGL), with both runtime
// builds: every component shows and responds, media windows play, the mosaic hides its pixels,
// editor mode drags hotspots, and the sanitisers hold against hostile markup.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';
import { writeDemoAssets } from '../../frontend/runtime/demo/generate-panoramas.mjs';
import { MOSAIC_SOLID, writeComponentAssets } from '../../frontend/runtime/components/demo/generate-assets.mjs';

const FRONTEND = join(ROOT, 'frontend');
const SHOTS = join(ARTIFACTS, 'runtime-components');
let server;
let browser;

before(async () => {
  const generated = join(FRONTEND, 'runtime', 'demo', 'generated');
  writeDemoAssets(generated);
  writeComponentAssets(join(generated, 'components'));
  mkdirSync(SHOTS, { recursive: true });
  server = await serveFolder(FRONTEND);
  browser = await launchBrowser({ webgl: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openDemo(file, { query = '', viewport } = {}) {
  const page = await browser.context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/runtime/demo/${file}${query}`);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.body.dataset.ready), 'true', errors.join('\n'));
  // Let the fade-in and the first layout pass settle.
  await page.waitForTimeout(400);
  return { page, errors };
}

const waitScene = (page, id) => page.waitForFunction((s) => document.body.dataset.scene === s, id, { timeout: 20000 });
const visible = (page, selector) => page.locator(selector).first().isVisible();

for (const file of ['components.html', 'components-umd.html']) {
  test(`every component shows on the desktop page (${file})`, async () => {
    const { page, errors } = await openDemo(file);
    for (const sel of [
      '.skyweavejs-controlbar',
      '.skyweavejs-compass',
      '.skyweavejs-floorplan',
      '.skyweavejs-thumbnails',
      '.skyweavejs-scene-menu-handle',
      '[data-widget-id="w_title"]',
      '[data-widget-id="w_logo"]',
      '[data-hotspot-id="hs_info"] svg',
      '[data-hotspot-id="hs_star"] svg polygon',
      '[data-hotspot-id="hs_floor"] svg g[transform]',
      '[data-hotspot-id="hs_glyph"] .skyweavejs-hotspot-icon',
      '.demo-label[data-hotspot-id="hs_label"]',
    ]) {
      assert.ok(await visible(page, sel), `${sel} is visible`);
    }
    assert.equal(await page.locator('[data-widget-id="w_title"]').textContent(), '— Bands —');
    assert.equal(await page.locator('#skyweavejs-skin-style').count(), 1);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.panoShape), 'rounded');
    await page.screenshot({ path: join(SHOTS, `desktop-${file.replace('.html', '')}.png`) });
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('the phone page puts the floor plan into a pane and the panel behind a trigger', async () => {
  const { page, errors } = await openDemo('components.html', { viewport: { width: 390, height: 780 } });
  assert.equal(await page.locator('.skyweavejs-mobile-pane').count(), 1);
  assert.ok(await visible(page, '.skyweavejs-mobile-pane-toggle'));
  await page.locator('.skyweavejs-mobile-pane-toggle').click();
  await page.waitForTimeout(400);
  assert.equal(await page.locator('.skyweavejs-mobile-pane').evaluate((el) => el.style.transform), 'none');
  assert.ok(await visible(page, '.skyweavejs-mobile-pane .skyweavejs-floorplan-marker'));
  await page.screenshot({ path: join(SHOTS, 'phone-pane-open.png') });
  await page.locator('[data-pane-tab="scenes"]').click();
  await page.locator('.skyweavejs-mobile-pane .demo-scene-link[data-scene-id="reverse"]').click();
  await waitScene(page, 'reverse');
  await page.locator('.skyweavejs-mobile-popup-trigger').click();
  assert.ok(await visible(page, '.skyweavejs-mobile-popup-overlay'));
  await page.screenshot({ path: join(SHOTS, 'phone-popup-open.png') });
  await page.locator('.skyweavejs-mobile-popup-header [aria-label="閉じる"]').click();
  assert.equal(await visible(page, '.skyweavejs-mobile-popup-overlay'), false);
  assert.deepEqual(errors, []);
  await page.close();
});

describe('cards and media windows', () => {
  test('the information card pages its images, opens the lightbox and previews attachments', async () => {
    const { page, errors } = await openDemo('components.html');
    await page.locator('[data-hotspot-id="hs_info"]').click();
    const card = page.locator('.skyweavejs-infocard');
    assert.ok(await card.isVisible());
    assert.equal(await card.locator('.infocard-title').textContent(), 'Lobby');
    assert.match(await card.locator('.infocard-body').innerHTML(), /<b>9–17<\/b>/);
    assert.doesNotMatch(await card.locator('.infocard-body').innerHTML(), /script/);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // Folders first (listed order), then the loose file; the empty folder shows with 0.
    const folders = await card.locator(':scope > .infocard-attachments > .infocard-attachment-folder .infocard-attachment-folder-name').allTextContents();
    assert.deepEqual(folders.slice(0, 1), ['Documents']);
    assert.ok(folders.includes('Empty folder'));
    await card.locator('.infocard-carousel-next').click();
    assert.match(await card.locator('.infocard-carousel-img').getAttribute('src'), /card-2\.png$/);
    await card.locator('.infocard-carousel-imgwrap').click({ position: { x: 40, y: 40 } });
    assert.ok(await visible(page, '.skyweavejs-lightbox'));
    assert.equal(await page.locator('.lightbox-counter').textContent(), '2 / 3');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.locator('.lightbox-counter').textContent(), '3 / 3');
    await page.screenshot({ path: join(SHOTS, 'card-lightbox.png') });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.skyweavejs-lightbox').count(), 0);
    await card.locator('.infocard-attachment-name--previewable', { hasText: 'brochure.pdf' }).click();
    await page.waitForFunction(() => /\/ 3$/.test(document.querySelector('.skyweavejs-pdf-page')?.textContent ?? ''), null, { timeout: 20000 });
    await page.screenshot({ path: join(SHOTS, 'card-and-pdf-preview.png') });
    await page.locator('.skyweavejs-window-close').click();
    await card.locator('.infocard-btn-expand').click();
    assert.equal(await card.evaluate((el) => el.classList.contains('expanded')), false);
    await page.screenshot({ path: join(SHOTS, 'card-small.png') });
    await card.locator('.infocard-btn-close').click();
    assert.equal(await card.isVisible(), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const file of ['components.html', 'components-umd.html']) {
    test(`image, video, audio, PDF, frame and office windows open, play and close (${file})`, async () => {
      const { page, errors } = await openDemo(file);
      const open = async (id) => {
        await page.locator(`[data-hotspot-id="${id}"]`).click();
        return page.locator('.skyweavejs-window-layer').last();
      };
      const close = async (win) => {
        await win.locator('.skyweavejs-window-close').click();
        assert.equal(await win.count(), 0);
      };

      let win = await open('hs_image');
      await win.locator('img').evaluate((img) => img.decode());
      assert.ok((await win.locator('img').evaluate((img) => img.naturalWidth)) > 0);
      await close(win);

      if (await page.evaluate(() => !!window.demo.videoUrl)) {
        win = await open('hs_video');
        const played = await win.locator('video').evaluate(async (v) => {
          v.muted = true;
          await v.play();
          await new Promise((r) => setTimeout(r, 300));
          return !v.paused && v.currentTime > 0;
        });
        assert.ok(played, 'the video plays');
        await close(win);
      }

      win = await open('hs_audio');
      assert.equal(await win.locator('.skyweavejs-window-title').textContent(), '音声');
      const heard = await win.locator('audio').evaluate(async (a) => {
        a.muted = true;
        await a.play();
        await new Promise((r) => setTimeout(r, 300));
        return !a.paused && a.currentTime > 0;
      });
      assert.ok(heard, 'the audio plays');
      await close(win);

      win = await open('hs_pdf');
      const label = win.locator('.skyweavejs-pdf-page');
      await page.waitForFunction(() => document.querySelector('.skyweavejs-pdf-page')?.textContent === '1 / 3', null, { timeout: 20000 });
      await win.locator('.skyweavejs-pdf-next').click();
      await page.waitForFunction(() => document.querySelector('.skyweavejs-pdf-page')?.textContent === '2 / 3');
      await win.locator('.skyweavejs-pdf-zoomin').click();
      await page.waitForFunction(() => document.querySelector('.skyweavejs-pdf-zoom')?.textContent !== '---');
      // Zooming re-renders the page into a fresh canvas; wait for that render to land.
      const drawn = await page
        .waitForFunction(
          () => {
            const c = document.querySelector('.skyweavejs-window-body canvas');
            if (!c || c.width <= 100) return null;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let dark = 0;
            for (let i = 0; i < d.length; i += 4) if (d[i] < 128) dark++;
            return dark > 100 ? { w: c.width, dark } : null;
          },
          null,
          { timeout: 20000, polling: 100 },
        )
        .then((h) => h.jsonValue())
        .catch(() => null);
      assert.ok(drawn, 'the zoomed page is drawn');
      assert.equal(await label.textContent(), '2 / 3');
      await page.screenshot({ path: join(SHOTS, `pdf-window-${file.replace('.html', '')}.png`) });
      await close(win);

      win = await open('hs_iframe');
      const frame = win.locator('iframe');
      // A page's own file runs in an opaque origin: it loads, and cannot reach the page.
      assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts allow-forms allow-popups allow-presentation');
      await (await (await frame.elementHandle()).contentFrame()).waitForSelector('#framed');
      assert.equal(await page.evaluate(() => document.querySelector('.skyweavejs-window-body iframe').contentDocument), null);
      await close(win);

      win = await open('hs_office');
      assert.match(await win.textContent(), /オフライン環境/);
      await close(win);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('navigation components', () => {
  test('scene menu, thumbnail strip, floor-plan marker, widgets and control bar move through the tour', async () => {
    const { page, errors } = await openDemo('components-umd.html');
    await page.locator('.skyweavejs-scene-menu-handle').click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SHOTS, 'scene-menu-open.png') });
    await page.locator('.skyweavejs-scene-menu-item[data-scene-id="reverse"]').click();
    await waitScene(page, 'reverse');
    assert.equal(await page.locator('.skyweavejs-scene-menu-item.active').getAttribute('data-scene-id'), 'reverse');
    await page.locator('.skyweavejs-scene-menu-handle').click();

    await page.locator('.skyweavejs-thumbnail-item[data-scene-id="bands"]').click();
    await waitScene(page, 'bands');
    assert.equal(await page.locator('.skyweavejs-thumbnail-item[data-scene-id="bands"]').evaluate((el) => el.style.borderColor), 'var(--pano-color-accent)');

    await page.locator('.skyweavejs-floorplan-marker[data-scene-id="reverse"]').click();
    await waitScene(page, 'reverse');
    assert.equal(await page.locator('[data-widget-id="w_title"]').textContent(), '— Reverse —');

    await page.locator('[data-widget-id="w_go"]').click();
    await waitScene(page, 'cube');
    // The cube lies on the upper floor: the floor plan follows it.
    await page.waitForFunction(() => window.demo.floorPlan.currentPlanId === 'fp_upper');

    await page.locator('[data-pano-btn="prev"]').click();
    await waitScene(page, 'reverse');
    const fov = await page.evaluate(() => window.demo.renderer.cameraController.getView().fov);
    await page.locator('[data-pano-btn="zoom"]').first().click();
    assert.equal(await page.evaluate(() => window.demo.renderer.cameraController.getView().fov), fov - 10);
    await page.locator('[data-pano-btn="uiToggle"]').click();
    assert.equal(await visible(page, '.skyweavejs-compass'), false);
    assert.equal(await visible(page, '.skyweavejs-hotspots'), false);
    await page.locator('[data-pano-btn="uiToggle"]').click();
    assert.ok(await visible(page, '.skyweavejs-compass'));
    assert.deepEqual(errors, []);
    await page.close();
  });
});

test('the mosaic overlay hides the pixels of its region', async () => {
  const { page, errors } = await openDemo('components.html');
  const [region, outside] = await page.evaluate(() => {
    const r = window.demo.REGIONS[0];
    return [window.demo.screenOf(r.lng, r.lat), window.demo.screenOf(r.lng, r.lat - 8)];
  });
  const [inside, near] = await page.evaluate((pts) => window.demo.sample(pts), [region, outside]);
  assert.ok(inside.every((c, i) => Math.abs(c - MOSAIC_SOLID[i]) <= 8), `inside the region: rgb(${inside})`);
  assert.ok(near.some((c, i) => Math.abs(c - MOSAIC_SOLID[i]) > 60), `outside the region: rgb(${near})`);
  await page.evaluate(() => window.demo.renderer.getMosaicOverlay().setRegions([]));
  const [cleared] = await page.evaluate((pts) => window.demo.sample(pts), [region]);
  assert.ok(cleared.some((c, i) => Math.abs(c - MOSAIC_SOLID[i]) > 60), `region removed: rgb(${cleared})`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('editor mode drags a hotspot and swallows its own action', async () => {
  const { page, errors } = await openDemo('components-umd.html', { query: '?editor=1' });
  const box = await page.locator('[data-hotspot-id="hs_glyph"]').boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.click(x, y);
  assert.equal(await page.locator('.skyweavejs-infocard').isVisible(), false);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 30, y - 20, { steps: 3 });
  await page.mouse.move(x + 60, y - 40, { steps: 3 });
  await page.mouse.up();
  const events = await page.evaluate(() => window.demo.events.filter((e) => e[0].startsWith('hotspot')));
  assert.deepEqual(events[0], ['hotspotClick', 'hs_glyph']);
  assert.ok(events.some((e) => e[0] === 'hotspotDrag'));
  const end = events.find((e) => e[0] === 'hotspotDragEnd');
  assert.ok(end, 'the drag ended with a report');
  const moved = await page.locator('[data-hotspot-id="hs_glyph"]').boundingBox();
  assert.ok(Math.abs(moved.x + moved.width / 2 - (x + 60)) < 6, 'the hotspot follows the pointer');
  assert.equal(events.filter((e) => e[0] === 'hotspotClick').length, 1, 'the click after a drag is swallowed');
  assert.deepEqual(errors, []);
  await page.close();
});

test('hostile markup is cleaned in the browser (shapes, card text, window bodies)', async () => {
  const { page } = await openDemo('components.html');
  const result = await page.evaluate(() => {
    const { S } = window.demo;
    const cases = {
      foreignObject: '<foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject><circle r="3"/>',
      script: '<script>window.__pwned=1</script><circle r="3"/>',
      handler: '<circle r="3" onload="window.__pwned=1"/>',
      jsHref: '<a href="javascript:window.__pwned=1"><circle r="3"/></a>',
      animateHref: '<a><animate attributeName="href" to="javascript:window.__pwned=1"/><circle r="3"/></a>',
      setHref: '<set attributeName="href" to="javascript:alert(1)"/><circle r="3"/>',
      externalUse: '<use href="http://127.0.0.1:9/x.svg#a"/><circle r="3"/>',
      styleElement: '<style>@import url(http://127.0.0.1:9/x.css);</style><circle r="3"/>',
      styleUrl: '<circle r="3" style="fill:url(http://127.0.0.1:9/a)"/>',
      fillUrl: '<circle r="3" fill="url(http://127.0.0.1:9/a#g)"/>',
      internalUrl: '<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs><circle r="3" fill="url(#g)"/>',
    };
    S.setCustomShapes(Object.entries(cases).map(([id, svg]) => ({ id: `custom_${id}`, svg })));
    const out = {};
    for (const id of Object.keys(cases)) {
      const el = S.createHotspotElement({ id, type: 'nav', position: { hlookat: 0, vlookat: 0 }, visual: { shape: `custom_${id}` } });
      out[id] = el.querySelector('svg').innerHTML;
    }
    const popups = window.demo.renderer.hotspots.popups;
    const layer = popups.show('t', '<b>ok</b><img src=x onerror="window.__pwned=1"><style>body{display:none}</style>');
    out.windowBody = layer.querySelector('.skyweavejs-window-body').innerHTML;
    popups.closeWindow(layer);
    return out;
  });
  await page.waitForTimeout(200);
  for (const [id, html] of Object.entries(result)) {
    if (id === 'windowBody') continue;
    assert.match(html, /<circle/, `${id} keeps its drawing`);
    assert.doesNotMatch(html, /foreignObject|script|onload|javascript:|<animate|<set|<use|<style|127\.0\.0\.1/i, `${id}: ${html}`);
  }
  assert.match(result.internalUrl, /url\(#g\)/);
  assert.match(result.windowBody, /<b>ok<\/b>/);
  assert.doesNotMatch(result.windowBody, /onerror|<style/);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});
