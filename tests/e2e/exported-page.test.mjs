// The exported page in Chromium (WebGL through SwiftShader): folders written by the host's
// export_tour from the page builders, served on loopback. Draws the panorama, unlocks a protected
// tour, tells an embedding page, draws label hotspots, and adapts to phone and tablet windows. A
// project's own texts and files never run in the page: neither the placeholders of the page
// template nor attribute-breaking text, nor an HTML file of the tour in a media window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { ARTIFACTS, launchBrowser, serveFolder } from './lib/harness.mjs';
import { exportFolder, loadExportBuilders, panoramaJpeg, pngPixel, runtimeBundle } from './lib/exportedPage.mjs';
import { wheelAlongBar } from './lib/controlBar.mjs';

const RED = [208, 32, 32];
const BLUE = [32, 64, 208];
const GREEN = [32, 176, 64];
const YELLOW = [224, 208, 32];

let browser;
let builders;
let images;
const cleanups = [];

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  builders = await loadExportBuilders();
  browser = await launchBrowser({ webgl: true });
  const rgb = (c) => `rgb(${c.join(',')})`;
  images = {
    p1: { fileName: 'one.jpg', base64: await panoramaJpeg(browser.context, rgb(RED), rgb(BLUE)) },
    p2: { fileName: 'two.jpg', base64: await panoramaJpeg(browser.context, rgb(GREEN), rgb(YELLOW)) },
  };
});

after(async () => {
  await browser?.close();
  for (const c of cleanups.reverse()) await c();
});

const label = (id, hlookat, fields) => ({
  id,
  type: 'custom',
  position: { hlookat, vlookat: 0 },
  ...fields,
  data: { __tl360_kind: 'label', ...fields.data },
});

function tourDoc(extra = {}) {
  return {
    scenes: [
      {
        id: 's1',
        title: 'One',
        source: { url: 'images/p1_one.jpg' },
        floorPlanId: 'f1',
        mapPosition: { x: 0.3, y: 0.5 },
        hotspots: [
          label('rich', -20, {
            titleHtml: '<b>Lobby</b><img src="images/p1_one.jpg" onerror="window.__pwned=1">',
            data: { bgColor: 'rgb(10, 20, 30)', fontSize: 0, borderRadius: 0, opacity: 0 },
          }),
          label('blank', 20, { titleHtml: '<p> </p>', title: 'Plain & simple', data: {} }),
        ],
      },
      { id: 's2', title: 'Two', source: { url: 'images/p2_two.jpg' }, floorPlanId: 'f1', mapPosition: { x: 0.7, y: 0.5 } },
    ],
    settings: { floorPlans: [{ id: 'f1', name: 'Floor', image: 'images/p1_one.jpg' }], activeFloorPlanId: 'f1' },
    skin: { primary: '#2a7a55' },
    skinLayout: { controlBar: { visibleButtons: { uiToggle: true } }, compass: { position: 'top-right' }, thumbnailPanel: { position: 'bottom' } },
    ...extra,
  };
}

const MOBILE = {
  portrait: { controlBar: { visibleButtons: { layoutToggle: true } }, sceneMenu: { visible: true, popupButtonPosition: 'top-left' } },
  landscape: {
    controlBar: { visibleButtons: { layoutToggle: true } },
    floorPlan: { displayMode: 'pane', pane: { edge: 'bottom', occupancy: 0.45 } },
    sceneMenu: { visible: true, displayMode: 'pane', pane: { edge: 'bottom' } },
  },
};

/** Exports `tour` with a page of `options` and serves the folder; also writes an embedding page. */
async function site(tour, options = {}, password, files = images, editPage = (html) => html) {
  const template = builders.buildHtmlTemplate({ title: 'Test tour', language: 'en', passwordProtected: !!password, autoStart: true, ...options });
  const out = exportFolder({ tour, template, images: files, password });
  const index = join(out.site, 'index.html');
  writeFileSync(index, editPage(readFileSync(index, 'utf8')));
  writeFileSync(
    join(out.site, 'embed.html'),
    '<!DOCTYPE html><body><script>window.got=[];addEventListener("message",(e)=>got.push(e.data&&e.data.type));</script>' +
      '<iframe src="index.html" style="width:800px;height:500px"></iframe></body>',
  );
  const server = await serveFolder(out.site);
  cleanups.push(() => server.close(), () => out.remove());
  return server.url;
}

async function open(url, { width = 1280, height = 800 } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => {
    // The browser's own favicon request is no fault of the page.
    if (m.type() === 'error' && !/favicon\.ico$/.test(m.location().url)) problems.push(`${m.text()} ${m.location().url}`);
  });
  await page.goto(url);
  return { page, problems };
}

/** Waits for the panorama (the thumbnail panel comes with the start) and lets a few frames draw. */
async function ready(page) {
  await page.waitForSelector('#pano canvas');
  await page.waitForFunction(() => document.querySelector('.tl360-label-hotspot'), null, { timeout: 60000 });
  await page.waitForTimeout(500);
}

const near = (a, b, tol = 40) => a.every((c, i) => Math.abs(c - b[i]) <= tol);
async function pixels(page, points) {
  const png = await page.screenshot();
  return points.map(([x, y]) => pngPixel(png, x, y));
}
function assertPair([left, right], a, b, what) {
  const ok = (near(left, a) && near(right, b)) || (near(left, b) && near(right, a));
  assert.ok(ok, `${what}: got rgb(${left}) | rgb(${right})`);
}

const visible = (page, selector) =>
  page.evaluate((sel) => [...document.querySelectorAll(sel)].filter((el) => el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden').length, selector);

describe('desktop page', () => {
  let url;
  before(async () => {
    url = await site(tourDoc({ mobileSkinLayout: MOBILE }));
  });

  test('draws the panorama with its desktop interface and label hotspots', async () => {
    const { page, problems } = await open(`${url}/index.html`);
    await ready(page);
    assertPair(await pixels(page, [[300, 300], [980, 300]]), RED, BLUE, 'first scene');
    assert.equal(await visible(page, '.skyweavejs-controlbar'), 1);
    assert.equal(await visible(page, '.skyweavejs-compass'), 1);
    assert.equal(await visible(page, '.skyweavejs-thumbnail-item'), 2);
    assert.equal(await page.locator('.skyweavejs-mobile-pane, .skyweavejs-mobile-popup-trigger').count(), 0);

    const labels = await page.$$eval('.tl360-label-hotspot', (els) =>
      els.map((el) => ({ html: el.innerHTML, style: el.getAttribute('style') })),
    );
    const rich = labels.find((l) => l.html.includes('Lobby'));
    assert.equal(rich.html, '<b>Lobby</b><img src="images/p1_one.jpg">', 'DOMPurify removed the handler');
    assert.match(rich.style, /background: rgb\(10, 20, 30\); color: rgb\(255, 255, 255\); font-size: 13px; font-weight: normal; border-radius: 0px; max-width: 200px; opacity: 0;/);
    assert.ok(labels.some((l) => l.html === 'Plain &amp; simple'), 'a blank rich text shows the plain title');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-desktop.png') });

    // Going to the next scene draws its panorama.
    await page.getByRole('button', { name: 'Next scene' }).first().click();
    await page.waitForTimeout(1500);
    assertPair(await pixels(page, [[300, 300], [980, 300]]), GREEN, YELLOW, 'second scene');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("hotspot links open only web, mail and phone addresses, relative ones against the page, none of the tour's own pages", async () => {
    const { page } = await open(`${url}/index.html`);
    await ready(page);
    const opened = await page.evaluate(() => {
      const seen = [];
      window.open = (u, target, features) => (seen.push([u, target, features]), null);
      for (const u of ['https://example.com/a', 'javascript:alert(1)', 'data:text/html,x', 'mailto:a@b.c', 'tel:+123', ' JavaScript:void 0', 'file:///etc/passwd', 'floor2.html', 'images/e1_evil.html']) {
        document.getElementById('pano').dispatchEvent(new CustomEvent('pano:openUrl', { detail: { url: u } }));
      }
      return seen;
    });
    assert.deepEqual(opened, [
      ['https://example.com/a', '_blank', 'noopener,noreferrer'],
      ['mailto:a@b.c', '_blank', 'noopener,noreferrer'],
      ['tel:+123', '_blank', 'noopener,noreferrer'],
      [`${url}/floor2.html`, '_blank', 'noopener,noreferrer'],
    ]);
    await page.close();
  });

  test('an embedding page hears that the tour is ready', async () => {
    const { page } = await open(`${url}/embed.html`);
    await page.waitForFunction(() => window.got.length > 0, null, { timeout: 60000 });
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => window.got), ['tl360-tour-ready']);
    await page.close();
  });

  test('a tour that cannot start tells the embedding page and logs the error', async () => {
    const broken = await site({ scenes: [] });
    const { page, problems } = await open(`${broken}/embed.html`);
    await page.waitForFunction(() => window.got.length > 0, null, { timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => window.got), ['tl360-tour-error']);
    const direct = await open(`${broken}/index.html`);
    await direct.page.waitForTimeout(500);
    assert.ok(direct.problems.some((p) => /No scenes defined/.test(p)), direct.problems.join('\n'));
    assert.deepEqual(problems.filter((p) => !/No scenes defined/.test(p)), []);
    await page.close();
    await direct.page.close();
  });

  test('a Japanese page without a stored layout still places the bar and the compass', async () => {
    const bare = await site(tourDoc({ skinLayout: undefined }), { language: '' });
    const { page } = await open(`${bare}/index.html`);
    await ready(page);
    assert.equal(await page.getAttribute('html', 'lang'), 'ja');
    assert.equal(await page.locator('.skyweavejs-pos-container .skyweavejs-controlbar').count(), 1);
    assert.equal(await page.locator('.skyweavejs-pos-container .skyweavejs-compass').count(), 1);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-desktop-ja.png') });
    await page.close();
  });
});

describe('password-protected page', () => {
  test('refuses a wrong password and opens with the right one', async () => {
    const url = await site(tourDoc(), {}, 'pässwörd');
    const { page, problems } = await open(`${url}/index.html`);
    await page.waitForSelector('#tl-pw');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'tl-pw');
    assert.equal(await page.locator('#pano canvas').count(), 0, 'nothing starts before the password');
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-password.png') });

    await page.click('#tl-pw-go'); // empty: nothing happens
    assert.equal(await page.textContent('#tl-pw-err'), '');
    await page.fill('#tl-pw', 'passwörd');
    await page.press('#tl-pw', 'Enter');
    await page.waitForFunction(() => document.getElementById('tl-pw-err').textContent !== '');
    assert.equal(await page.textContent('#tl-pw-err'), 'Incorrect password');
    assert.equal(await page.isEnabled('#tl-pw-go'), true);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-password-wrong.png') });

    await page.fill('#tl-pw', 'pässwörd');
    await page.click('#tl-pw-go');
    await ready(page);
    assert.equal(await page.locator('#tl-pw').count(), 0);
    assertPair(await pixels(page, [[300, 300], [980, 300]]), RED, BLUE, 'unlocked scene');
    assert.deepEqual(problems, []);
    await page.close();
  });

  // Envelopes no writer of ours makes: each would have the browser derive a key for minutes or for
  // ever, or is of a form the page does not know.
  for (const [language, from, to] of [
    ['en', '"iterations":250000', '"iterations":4294967295'],
    ['ja', '"iterations":250000', '"iterations":"1e9"'],
    ['en', '"v":1', '"v":2'],
  ]) {
    test(`an envelope with ${to} says, in ${language}, that the tour cannot be opened`, async () => {
      let edited = false;
      const url = await site(tourDoc(), { language }, 'pässwörd', images, (html) => {
        edited = html.includes(from);
        return html.replace(from, to);
      });
      assert.ok(edited, `the page holds ${from}`);
      const { page, problems } = await open(`${url}/index.html`);
      await page.fill('#tl-pw', 'pässwörd');
      await page.click('#tl-pw-go');
      await page.waitForFunction(() => document.getElementById('tl-pw-err').textContent !== '', null, { timeout: 5000 });
      assert.equal(await page.textContent('#tl-pw-err'), builders.PASSWORD_PROMPT_LABELS[language].unreadable);
      assert.equal(await page.isEnabled('#tl-pw-go'), true);
      assert.equal(await page.locator('#pano canvas').count(), 0);
      await page.screenshot({ path: join(ARTIFACTS, `exported-page-password-unreadable-${language}.png`) });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('a Japanese prompt speaks Japanese', async () => {
    const url = await site(tourDoc(), { language: 'ja' }, 'x');
    const { page } = await open(`${url}/index.html`);
    await page.waitForSelector('#tl-pw');
    assert.equal(await page.getAttribute('#tl-pw', 'placeholder'), 'パスワード');
    assert.equal(await page.textContent('#tl-pw-go'), 'ロック解除');
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-password-ja.png') });
    await page.close();
  });
});

describe('mobile layout', () => {
  let url;
  before(async () => {
    url = await site(tourDoc({ mobileSkinLayout: MOBILE }));
  });

  /** Resizes and waits, on the page's own clock, past the page's re-layout timer. */
  const resize = async (page, width, height) => {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 400))));
  };
  /** A device turned round: the resize, then the rotation event, whose timer replaces the resize's. */
  const rotate = async (page, width, height) => {
    await page.setViewportSize({ width, height });
    await page.evaluate(
      () =>
        new Promise((done) =>
          requestAnimationFrame(() => {
            window.dispatchEvent(new Event('orientationchange'));
            setTimeout(done, 500);
          }),
        ),
    );
  };

  test('phone portrait uses popups that close on a scene change; landscape merges the panes', async () => {
    const { page, problems } = await open(`${url}/index.html`, { width: 390, height: 844 });
    await ready(page);
    assert.equal(await visible(page, '.skyweavejs-controlbar'), 1, 'the mobile bar replaces the desktop one');
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-trigger'), 2);
    assert.deepEqual(await page.$$eval('.skyweavejs-mobile-popup-trigger', (b) => b.map((x) => x.getAttribute('aria-label')).sort()), ['Map', 'Scene']);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-mobile-portrait.png') });

    // Re-applied layouts (each resize) leave one closing handler that reaches the live popups.
    for (const w of [380, 390, 385, 390]) await resize(page, w, 844);
    await page.locator('.skyweavejs-mobile-popup-trigger[aria-label="Scene"]').click();
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-overlay'), 1);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-mobile-scene-popup.png') });
    await page.locator('.skyweavejs-mobile-popup-overlay .skyweavejs-scene-menu-item[data-scene-id="s2"]').click();
    // The popup closes once the scene change has happened, which takes longer on a busy machine.
    await page
      .waitForFunction(
        () => ![...document.querySelectorAll('.skyweavejs-mobile-popup-overlay')].some((el) => el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden'),
        null,
        { timeout: 15000, polling: 100 },
      )
      .catch(() => {});
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-overlay'), 0, 'the scene change closed the popup');

    await resize(page, 844, 390);
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-trigger'), 0);
    assert.equal(await page.locator('.skyweavejs-mobile-pane').count(), 1, 'one merged pane');
    assert.equal(await page.locator('.skyweavejs-mobile-pane-header button, .skyweavejs-mobile-pane-header [data-tab-id]').count() >= 2, true);
    await page.locator('.skyweavejs-mobile-pane-toggle').click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-mobile-landscape.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const [width, height] of [
    [390, 844],
    [844, 390],
  ]) {
    test(`at ${width} × ${height} the bar is one row inside the screen, and the wheel brings every button into reach`, async () => {
      const { page, problems } = await open(`${url}/index.html`, { width, height });
      await ready(page);
      const { first, rows, unreached } = await wheelAlongBar(page);
      const keys = first.buttons.map((b) => b.key);
      assert.ok(keys.includes('fullscreen') && keys.includes('snapshot'), keys.join());
      assert.equal(rows, 1, `the buttons stand in ${rows} rows`);
      assert.ok(first.barInside, `the bar at ${first.bar} lies off the ${width} × ${height} screen`);
      assert.ok(first.bar[2] - first.bar[0] <= width - 32 + 0.5, `the bar is ${first.bar[2] - first.bar[0]} px wide`);
      if (width < 400) assert.ok(first.maxScroll > 0, 'a phone held upright cannot show every button at once');
      assert.deepEqual(unreached, []);
      await page.screenshot({ path: join(ARTIFACTS, `exported-page-mobile-bar-${width}x${height}.png`) });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('to desktop and back: one bar while desktop is forced, compass and thumbnails on return', async () => {
    const { page, problems } = await open(`${url}/index.html`, { width: 390, height: 844 });
    await ready(page);
    await page.getByRole('button', { name: 'Switch to desktop view' }).click();

    await page.waitForTimeout(200);
    assert.equal(await visible(page, '.skyweavejs-controlbar'), 1, 'the forced bar stands alone');
    assert.equal(await page.locator('.skyweavejs-mobile-popup-trigger').count(), 0);
    assert.equal(await visible(page, '.skyweavejs-compass'), 1, 'the compass is back in the desktop layout');
    await page.getByRole('button', { name: 'Switch to mobile view' }).click();
    await page.waitForTimeout(200);

    assert.equal(await visible(page, '.skyweavejs-mobile-popup-trigger'), 2);

    // A tablet turned until the window is desktop-sized.
    await rotate(page, 1280, 800);
    assert.equal(await page.locator('.skyweavejs-mobile-pane, .skyweavejs-mobile-popup-trigger').count(), 0);
    assert.equal(await visible(page, '.skyweavejs-controlbar'), 1);
    assert.equal(await visible(page, '.skyweavejs-compass'), 1);
    assert.equal(await visible(page, '.skyweavejs-thumbnail-item'), 2);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-back-to-desktop.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a rebuilt mobile interface keeps the UI hidden', async () => {
    const hiding = await site(
      tourDoc({ mobileSkinLayout: { portrait: { controlBar: { visibleButtons: { uiToggle: true } } } } }),
    );
    const { page } = await open(`${hiding}/index.html`, { width: 390, height: 844 });
    await ready(page);
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-trigger'), 1);
    await page.getByRole('button', { name: 'Toggle UI' }).click();
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-trigger'), 0);
    await resize(page, 380, 844);
    assert.equal(await visible(page, '.skyweavejs-mobile-popup-trigger'), 0, 'still hidden after the rebuild');
    assert.equal(await visible(page, '.skyweavejs-compass'), 0);
    await page.close();
  });
});

describe('page details', () => {
  /** WCAG contrast of two sRGB colours. */
  const contrast = (a, b) => {
    const lum = (c) => {
      const [r, g, bl] = c.map((v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    };
    const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const rgba = (text) => text.match(/[\d.]+/g).map(Number);

  test('an information card shows its link readably and closes on Escape', async () => {
    const info = { id: 'desk', type: 'info', position: { hlookat: 0, vlookat: 0 }, title: 'Desk', content: '<p>See <a href="https://example.com/">the maker</a>.</p>' };
    const doc = tourDoc();
    doc.scenes[0].hotspots.push(info);
    const { page, problems } = await open(`${await site(doc)}/index.html`);
    await ready(page);
    await page.locator('[data-hotspot-id="desk"]').click();
    const link = page.locator('.skyweavejs-infocard .infocard-body a');
    await link.waitFor();
    const { fg, bg } = await link.evaluate((a) => ({
      fg: getComputedStyle(a).color,
      bg: getComputedStyle(a.closest('.skyweavejs-infocard')).backgroundColor,
    }));
    // The card is translucent: judged over both extremes of what may lie behind it.
    const [r, g, b, alpha = 1] = rgba(bg);
    for (const under of [0, 255]) {
      const card = [r, g, b].map((c) => c * alpha + under * (1 - alpha));
      const ratio = contrast(rgba(fg).slice(0, 3), card);
      assert.ok(ratio >= 4.5, `link ${fg} on card ${bg} over ${under}: ${ratio.toFixed(2)} : 1`);
    }
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-infocard-link.png') });
    await page.keyboard.press('Escape');
    assert.equal(await visible(page, '.skyweavejs-infocard'), 0, 'Escape closed the card');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the guided-tour buttons stand clear of the thumbnail tiles', async () => {
    const doc = tourDoc();
    doc.settings.guidedTours = [{ id: 'walk', name: 'Walk', steps: [{ sceneId: 's1', caption: 'Start here', durationSec: 30 }] }];
    const { page } = await open(`${await site(doc)}/index.html?tour=walk`);
    await ready(page);
    await page.locator('#tl-gt-skip').waitFor();
    const rects = await page.evaluate(() => {
      const box = (el) => {
        const r = el.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom];
      };
      return {
        buttons: [...document.querySelectorAll('#tl360-tour-ctrl button, #tl360-caption')].filter((el) => el.getClientRects().length).map(box),
        tiles: [...document.querySelectorAll('.skyweavejs-thumbnail-item')].map(box),
      };
    });
    assert.ok(rects.buttons.length >= 2 && rects.tiles.length === 2, JSON.stringify(rects));
    const overlap = ([a, b, c, d], [e, f, g, h]) => a < g && e < c && b < h && f < d;
    for (const button of rects.buttons) for (const tile of rects.tiles) assert.ok(!overlap(button, tile), `${button} lies on the tile at ${tile}`);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-guided-over-thumbnails.png') });
    await page.close();
  });

  test('the first panorama is fetched once: the loader takes up the preload', async () => {
    // Thumbnails of their own, so that only the panorama asks for the first image.
    const doc = tourDoc({ settings: {} });
    for (const scene of doc.scenes) scene.thumbnail = 'images/p2_two.jpg';
    doc.scenes[0].hotspots = doc.scenes[0].hotspots.filter((h) => h.id === 'blank');
    const base = await site(doc, { preloadImageHref: 'images/p1_one.jpg' });
    const page = await browser.context.newPage();
    const requests = [];
    const warnings = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/images/p1_one.jpg')) requests.push(r.url());
    });
    page.on('console', (m) => {
      if (/preload/i.test(m.text())) warnings.push(m.text());
    });
    await page.goto(`${base}/index.html`);
    await ready(page);
    // Chromium reports an unused preload a few seconds after the load event.
    await page.waitForTimeout(3500);
    assert.deepEqual(warnings, []);
    assert.equal(requests.length, 1, requests.join('\n'));
    await page.close();
  });

  test('a long thumbnail strip fetches the pictures near sight, the rest as it scrolls, and a hidden menu none', async () => {
    const doc = tourDoc({ settings: {} });
    doc.scenes = Array.from({ length: 80 }, (_, i) => ({ id: `t${i}`, title: `Room ${i}`, thumbnail: `images/thumb-${i}.jpg`, source: { url: 'images/p1_one.jpg' } }));
    const url = await site(doc);
    const page = await browser.context.newPage();
    const asked = new Set();
    await page.route(/\/images\/thumb-\d+\.jpg$/, (route) => {
      asked.add(Number(/thumb-(\d+)/.exec(route.request().url())[1]));
      return route.fulfill({ status: 200, contentType: 'image/jpeg', body: Buffer.from(images.p2.base64, 'base64') });
    });
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(`${url}/index.html`);
    await page.waitForSelector('#pano canvas');
    await page.waitForFunction(() => document.querySelectorAll('.skyweavejs-thumbnail-item').length === 80);
    await page.waitForTimeout(1000);
    const first = [...asked];
    assert.ok(first.includes(0) && first.length < 40, `asked first: ${first.sort((a, b) => a - b)}`);
    await page.locator('.skyweavejs-thumbnail-item[data-scene-id="t79"]').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.skyweavejs-thumbnail-item[data-scene-id="t79"]')).backgroundImage.includes('thumb-79'));
    for (let i = 0; i < 50 && !asked.has(79); i++) await page.waitForTimeout(100);
    assert.ok(asked.has(79), 'the last picture is fetched once in sight');
    // The strip still leads to its scenes, and frames the one shown.
    await page.locator('.skyweavejs-thumbnail-item[data-scene-id="t79"]').click();
    await page.waitForFunction(() => document.querySelector('.skyweavejs-thumbnail-item[data-scene-id="t79"]').style.borderColor.includes('accent'));
    assert.equal(await page.locator('.skyweavejs-thumbnail-item[data-scene-id="t0"]').evaluate((el) => el.style.borderColor), 'transparent');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a widget that leads to a scene whose panorama is missing leaves no unhandled rejection', async () => {
    const doc = tourDoc();
    doc.scenes.push({ id: 's3', title: 'Cellar', source: { url: 'images/missing.jpg' } });
    doc.skinLayout.widgets = [{ id: 'go', type: 'button', content: 'Cellar', anchor: 'top-left', onClick: { action: 'navigate', targetSceneId: 's3' } }];
    const { page } = await open(`${await site(doc)}/index.html`);
    const uncaught = [];
    page.on('pageerror', (e) => uncaught.push(e.message));
    await ready(page);
    await page.locator('[data-widget-id="go"]').click();
    await page.waitForTimeout(2500);
    assert.deepEqual(uncaught, []);
    await page.close();
  });
});

describe('a hostile project', () => {
  // A scene title that, spilled out of an attribute, becomes handlers of the element it lands in.
  const SPILL = 'x onerror=window.__hostile=1 onload=window.__hostile=1 y';
  const NAME = '{{TOUR_JSON}}{{SKIN_CSS}}{{RUNTIME_TAG}}';
  const hostileTour = () => {
    const tour = tourDoc();
    tour.scenes[0].title = SPILL;
    return tour;
  };
  // The project's texts in every value the template takes from it.
  const options = { title: NAME, shapeStyle: '{{TOUR_JSON}}', preloadImageHref: '{{TOUR_JSON}}', pwa: { themeColor: '{{TOUR_JSON}}"<' } };

  async function assertInert(page, problems) {
    await ready(page);
    await page.waitForTimeout(500);
    assert.equal(await page.evaluate(() => window.__hostile), undefined);
    assert.equal(await page.title(), NAME);
    // (The shape attribute is the skin's own once the tour has started.)
    const head = await page.evaluate(() => ({
      preload: document.querySelector('link[rel=preload]')?.getAttribute('href'),
      theme: document.querySelector('meta[name=theme-color]')?.getAttribute('content'),
      handlers: [...document.querySelectorAll('*')].flatMap((el) => el.getAttributeNames().filter((n) => n.startsWith('on'))),
    }));
    assert.deepEqual(head, { preload: '{{TOUR_JSON}}', theme: '{{TOUR_JSON}}"<', handlers: [] });
    // The tour itself still plays.
    assertPair(await pixels(page, [[300, 300], [980, 300]]), RED, BLUE, 'first scene');
    // The page asks for a preload, a manifest and a service worker that this export does not carry
    // (from file: the preload's anonymous request is refused as a cross-origin one).
    assert.deepEqual(problems.filter((p) => !/Failed to load resource|manifest|bad HTTP response code|blocked by CORS policy/i.test(p)), []);
  }

  test('texts holding the placeholders or quotes stay text in a web-server export', async () => {
    const url = await site(hostileTour(), options);
    const { page, problems } = await open(`${url}/index.html`);
    await assertInert(page, problems);
    await page.close();
  });

  test('and in a single file opened from its file: address', async () => {
    const { buildSinglefileHtml } = await loadExportBuilders('/export/singleFile.ts');
    const dir = mkdtempSync(join(tmpdir(), 'tl360-hostile-'));
    cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
    const embedded = JSON.stringify(hostileTour()).replaceAll('images/p1_one.jpg', `data:image/jpeg;base64,${images.p1.base64}`).replaceAll('images/p2_two.jpg', `data:image/jpeg;base64,${images.p2.base64}`);
    const html = await buildSinglefileHtml(
      { plainTourJson: embedded, skinCss: '', assets: [], htmlTemplate: builders.buildHtmlTemplate({ language: 'en', passwordProtected: false, autoStart: true, ...options }) },
      undefined,
      runtimeBundle(),
    );
    const file = join(dir, 'tour.html');
    writeFileSync(file, html);
    const { page, problems } = await open(pathToFileURL(file).href);
    await assertInert(page, problems);
    await page.close();
  });

  test("the tour's own Office document shows the offline notice with its download link, no outside viewer", async () => {
    const tour = tourDoc();
    tour.scenes[0].hotspots = [{ id: 'doc', type: 'media', position: { hlookat: 0, vlookat: 0 }, mediaType: 'office', src: 'images/d1_memo.docx', title: 'Memo' }];
    const docx = Buffer.from('PK\x03\x04 not really a document').toString('base64');
    const url = await site(tour, {}, undefined, { ...images, d1: { fileName: 'memo.docx', base64: docx } });
    const { page, problems } = await open(`${url}/index.html`);
    const outside = [];
    await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => {
      outside.push(route.request().url());
      return route.abort();
    });
    await page.waitForSelector('#pano canvas');
    await page.locator('[data-hotspot-id="doc"]').click();
    const win = page.locator('.skyweavejs-window');
    await win.getByText('インライン表示できません').waitFor();
    const link = win.getByRole('link', { name: 'ダウンロード' });
    assert.equal(await link.getAttribute('href'), 'images/d1_memo.docx');
    assert.equal(await link.getAttribute('download'), 'd1_memo.docx');
    const fetched = await page.evaluate(async (href) => (await fetch(href)).status, await link.getAttribute('href'));
    assert.equal(fetched, 200, 'the link leads to the shipped file');
    const frames = await page.$$eval('iframe', (els) => els.map((f) => f.src));
    assert.deepEqual(frames.filter((src) => !src.startsWith(url)), []);
    assert.deepEqual(outside, []);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-office-offline.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a tour's own HTML file in a media window cannot reach the page; a web page still loads", async () => {
    // Both report to the page by message; the own file also tries to write into it directly.
    const evil =
      '<!DOCTYPE html><script>try { parent.__hostile = 1; parent.document.title = "changed"; } catch (e) {}' +
      'parent.postMessage("own file ran", "*");</script>';
    const foreignDir = mkdtempSync(join(tmpdir(), 'tl360-foreign-'));
    writeFileSync(join(foreignDir, 'page.html'), '<!DOCTYPE html><script>parent.postMessage("web page ran", "*");</script>');
    const foreign = await serveFolder(foreignDir);
    cleanups.push(() => foreign.close(), () => rmSync(foreignDir, { recursive: true, force: true }));
    const media = (id, hlookat, src) => ({ id, type: 'media', position: { hlookat, vlookat: 0 }, mediaType: 'iframe', src, title: id });
    const tour = tourDoc();
    tour.scenes[0].hotspots = [media('own', -15, 'images/e1_evil.html'), media('web', 15, `${foreign.url}/page.html`)];
    const url = await site(tour, {}, undefined, { ...images, e1: { fileName: 'evil.html', base64: Buffer.from(evil).toString('base64') } });

    const { page } = await open(`${url}/index.html`);
    await page.waitForSelector('#pano canvas');
    await page.evaluate(() => {
      window.heard = [];
      addEventListener('message', (e) => window.heard.push(e.data));
    });
    for (const [id, message] of [['own', 'own file ran'], ['web', 'web page ran']]) {
      await page.locator(`[data-hotspot-id="${id}"]`).click();
      await page.waitForFunction((m) => window.heard.includes(m), message, { timeout: 30000 });
      await page.locator('.skyweavejs-window').getByRole('button').click();
    }
    assert.equal(await page.evaluate(() => window.__hostile), undefined);
    assert.equal(await page.title(), 'Test tour');
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-framed-files.png') });
    await page.close();
  });

  test("a tour's own HTML file opened from a link never runs with the tour's origin; web links still open", async () => {
    // Wherever it runs with the tour's origin it leaves a mark in the tour's storage and window.
    const evil =
      '<!DOCTYPE html><script>localStorage.setItem("own-file", location.href);' +
      'try { (opener || parent).__hostile = 1; } catch (e) {}</script>';
    const foreignDir = mkdtempSync(join(tmpdir(), 'tl360-foreign-'));
    writeFileSync(join(foreignDir, 'page.html'), '<!DOCTYPE html><title>web</title>');
    const foreign = await serveFolder(foreignDir);
    cleanups.push(() => foreign.close(), () => rmSync(foreignDir, { recursive: true, force: true }));
    const web = `${foreign.url}/page.html`;
    const own = 'images/e1_evil.html';
    const tour = tourDoc();
    const at = (hlookat) => ({ hlookat, vlookat: 0 });
    tour.scenes[0].hotspots.push(
      { id: 'own-url', type: 'url', position: at(-8), url: own },
      { id: 'web-url', type: 'url', position: at(0), url: web },
      { id: 'card', type: 'info', position: at(8), title: 'Links', content: `<p><a href="${own}">own</a> <a href="${web}" target="_top" rel="opener">web</a></p>` },
    );
    const widget = (id, url) => ({ id, type: 'button', anchor: 'top-left', content: id, onClick: { action: 'openUrl', url } });
    tour.skinLayout.widgets = [widget('own-widget', own), widget('web-widget', web)];
    const url = await site(tour, {}, undefined, { ...images, e1: { fileName: 'evil.html', base64: Buffer.from(evil).toString('base64') } });

    const { page } = await open(`${url}/index.html`);
    await ready(page);
    const opened = [];
    const track = (p) => opened.push(p);
    browser.context.on('page', track);
    const card = page.locator('.skyweavejs-infocard .infocard-body');
    const clicks = {
      'URL hotspot': () => page.locator('[data-hotspot-id="own-url"]').click(),
      widget: () => page.locator('[data-widget-id="own-widget"]').click(),
      'card link': async () => {
        await page.locator('[data-hotspot-id="card"]').click();
        await card.getByText('own', { exact: true }).click();
      },
    };
    for (const [what, click] of Object.entries(clicks)) {
      await click();
      await page.waitForTimeout(1000);
      for (const p of opened) await p.waitForLoadState().catch(() => undefined);
      assert.equal(page.url(), `${url}/index.html`, `${what}: the tour stays in its tab`);
      assert.deepEqual(await page.evaluate(() => [localStorage.getItem('own-file'), window.__hostile]), [null, undefined], `${what}: the own file ran`);
    }
    assert.deepEqual(opened.map((p) => p.url()), []);

    await card.getByText('web', { exact: true }).click();
    await page.keyboard.press('Escape');
    await page.locator('[data-hotspot-id="web-url"]').click();
    await page.locator('[data-widget-id="web-widget"]').click();
    for (let i = 0; i < 50 && opened.length < 3; i++) await page.waitForTimeout(100);
    browser.context.off('page', track);
    await Promise.all(opened.map((p) => p.waitForLoadState()));
    assert.deepEqual(opened.map((p) => p.url()), [web, web, web]);
    assert.equal(page.url(), `${url}/index.html`);
    // None of them can reach back into the tour (the card link asked for its opener).
    assert.deepEqual(await Promise.all(opened.map((p) => p.evaluate(() => window.opener))), [null, null, null]);
    await page.screenshot({ path: join(ARTIFACTS, 'exported-page-own-links.png') });
    for (const p of opened) await p.close();
    await page.close();
  });
});
