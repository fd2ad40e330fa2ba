// The frame's dialogs, panels and menus in both themes and both languages: every visible text
// keeps a 4.5 : 1 contrast against what it is drawn on, a modal covers the top bar, and the
// texts that depend on the language or the platform say the right thing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, dropImages, useEditorBuild } from './lib/harness.mjs';

const MIN_CONTRAST = 4.5;
// Midday UTC keeps the calendar day in every time zone the tests may run in.
const TEMPLATE_TIME = '2026-03-05T12:00:00.000Z';

const env = useEditorBuild();

/**
 * A stand-in for the desktop host inside the page, enough for the settings dialog's cache section
 * and, with `update`, a found update; any other command answers null.
 */
function installDesktopBridge(update) {
  let settings = { customDir: '/home/ren/tour-cache', effectiveDir: '/home/ren/tour-cache', defaultDir: '/home/ren/.cache/trelluna' };
  const handlers = {
    get_cache_dir_settings: () => settings,
    set_cache_dir: (a) => (settings = { ...settings, customDir: a.args.dir, effectiveDir: a.args.dir ?? settings.defaultDir }),
    get_asset_cache_size: () => ({ fileCount: 12, totalBytes: 48_300_000 }),
    list_stale_cache_dirs: () => ['/home/ren/old-tour-cache'],
    'plugin:path|join': (a) => a.paths.join('/'),
    'plugin:path|resolve_directory': () => '/home/ren/.local/share/trelluna',
    'plugin:fs|read_dir': () => [],
    'plugin:fs|exists': () => false,
    'plugin:updater|check': () =>
      update ? { rid: 1, currentVersion: '1.1.1', version: '1.2.0', date: null, body: '- Faster export\n- Fixes', rawJson: {} } : null,
  };
  window.__TRELLUNA_BRIDGE__ = {
    invoke: async (cmd, args) => (handlers[cmd] ? handlers[cmd](args) : null),
    listen: () => () => {},
  };
}

/** A fresh editor page in the given theme and language, motion reduced so nothing is caught mid-fade. */
async function openEditor({ theme, locale, desktop = false, update = true }) {
  const page = await env.browser.context.newPage();
  page.setDefaultTimeout(15000);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d) => d.dismiss());
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const template = { id: 'tpl1', name: 'Hotel floor', description: 'Lobby and rooms', createdAt: TEMPLATE_TIME, updatedAt: TEMPLATE_TIME, scenes: [] };
  await page.addInitScript(
    ({ theme, locale, template }) => {
      if (sessionStorage.getItem('seeded')) return;
      localStorage.clear();
      localStorage.setItem('trelluna360-theme', theme);
      localStorage.setItem('trelluna.locale', locale);
      localStorage.setItem('trelluna360.templates', JSON.stringify([template]));
      sessionStorage.setItem('seeded', '1');
    },
    { theme, locale, template },
  );
  if (desktop) await page.addInitScript(installDesktopBridge, update);
  await page.goto(`${env.server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  return { page, errors };
}

const store = (page, name, fn, arg) =>
  page.evaluate(
    ([n, body, a]) => new Function('s', 'a', body)(document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(n), a),
    [name, fn, arg],
  );

/** Two panoramas as scenes, the second then removed, so the asset panel has a used and an unused row. */
async function importScenes(page) {
  await dropImages(page, [
    { name: 'Lobby.jpg', width: 800, height: 400, colour: '#4a7' },
    { name: 'Terrace.jpg', width: 400, height: 200, colour: '#a74' },
  ]);
  await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').scenes.length === 2);
  await store(page, 'project', 's.removeScene(s.scenes[1].id)');
  await store(page, 'selection', 's.clear()');
}

/**
 * Runs in the page: every visible text under `selector` (text nodes and field values) with the
 * WCAG contrast of its colour against the background it is drawn on, lowest first. Disabled
 * controls are left out, as WCAG leaves them out.
 */
function measureContrast(selector) {
  const parse = (text) => {
    let m = text.match(/^rgba?\(([^)]+)\)$/);
    if (m) {
      const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
      return { r, g, b, a };
    }
    m = text.match(/^color\(srgb ([^)]+)\)$/);
    if (m) {
      const [r, g, b, a = 1] = m[1].split(/[\s/]+/).filter(Boolean).map(Number);
      return { r: r * 255, g: g * 255, b: b * 255, a };
    }
    return null;
  };
  const colours = (text) => [...text.matchAll(/rgba?\([^)]+\)|color\(srgb [^)]+\)/g)].map((m) => parse(m[0]));
  const over = (top, bottom) => ({
    r: top.r * top.a + bottom.r * (1 - top.a),
    g: top.g * top.a + bottom.g * (1 - top.a),
    b: top.b * top.a + bottom.b * (1 - top.a),
    a: 1,
  });
  const channel = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The colours an element's text may be drawn on: the layers up to the first opaque one,
  // composited; a gradient gives one candidate per stop.
  const backgrounds = (el) => {
    const layers = [];
    for (let n = el; n; n = n.parentElement) {
      const cs = getComputedStyle(n);
      const stops = cs.backgroundImage === 'none' ? [] : colours(cs.backgroundImage);
      const bg = parse(cs.backgroundColor);
      if (stops.length > 0) layers.push(stops);
      if (bg && bg.a > 0) layers.push([bg]);
      if ((bg && bg.a >= 1) || (stops.length > 0 && stops.every((s) => s.a >= 1))) break;
    }
    let out = [{ r: 255, g: 255, b: 255, a: 1 }];
    for (const layer of layers.reverse()) out = layer.flatMap((c) => out.map((b) => over(c, b)));
    return out;
  };
  const opacity = (el) => {
    let o = 1;
    for (let n = el; n; n = n.parentElement) o *= Number(getComputedStyle(n).opacity);
    return o;
  };
  const root = document.querySelector(selector);
  if (!root) return null;
  const results = [];
  for (const el of [root, ...root.querySelectorAll('*')]) {
    const field = el.matches('input:not([type=radio]):not([type=checkbox]):not([type=range]):not([type=color]), textarea, select');
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent.trim()).join(' ').trim();
    const text = field ? el.value : own;
    if (!text || el.closest(':disabled')) continue;
    const cs = getComputedStyle(el);
    if (cs.visibility !== 'visible' || el.getClientRects().length === 0) continue;
    const fg = parse(cs.color);
    const alpha = opacity(el);
    let worst = Infinity;
    for (const bg of backgrounds(el)) worst = Math.min(worst, ratio(over({ ...fg, a: fg.a * alpha }, bg), bg));
    const tag = `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''}`;
    results.push({ text: text.slice(0, 40), tag, ratio: Math.round(worst * 100) / 100 });
  }
  return results.sort((a, b) => a.ratio - b.ratio);
}

const menuLabel = (page, id) => page.locator(`.menu-label[data-menu=${id}]`);

async function pick(page, menu, command) {
  await menuLabel(page, menu).click();
  await page.locator(`.main-menu [data-command=${command}]`).click();
}

const menuSurface = (id) => ({
  id: `menu-${id}`,
  root: '.main-menu',
  open: (page) => menuLabel(page, id).click(),
  close: (page) => menuLabel(page, id).click(),
});

const toggled = (id, root, button, closer = `[data-command=${button}]`) => ({
  id,
  root,
  open: (page) => page.locator(`[data-command=${button}]`).click(),
  close: (page) => page.locator(closer).click(),
});

// What each surface needs to be open and filled; `modal` ones must also cover the top bar.
const BROWSER_SURFACES = [
  ...['file', 'edit', 'view', 'tour', 'settings', 'help'].map(menuSurface),
  toggled('save-menu', '.save-menu', 'saveMenu', '.menu-catcher'),
  toggled('preview-menu', '.preview-menu', 'previewMenu'),
  {
    id: 'asset-panel',
    root: '[data-testid=asset-panel]',
    open: (page) => page.locator('#tab-bottom-assets').click(),
    close: (page) => page.locator('#tab-bottom-floorplan').click(),
  },
  {
    id: 'snapshots',
    root: '[data-testid=snapshots-dialog]',
    modal: true,
    open: async (page) => {
      await pick(page, 'view', 'snapshots');
      const dialog = page.getByTestId('snapshots-dialog');
      await dialog.locator('input').first().fill('Before the rework');
      await dialog.locator('input').nth(1).fill('All rooms lit');
      await dialog.locator('input').first().press('Enter');
      await page.getByTestId('snapshot-card').waitFor();
    },
  },
  {
    id: 'templates',
    root: '[data-testid=templates-dialog]',
    modal: true,
    open: async (page) => {
      await pick(page, 'view', 'templates');
      await page.getByTestId('template-card').waitFor();
    },
  },
  { id: 'settings', root: '[data-testid=settings-dialog]', modal: true, open: (page) => pick(page, 'settings', 'settings') },
  {
    id: 'unsaved',
    root: '[data-testid=unsaved-dialog]',
    modal: true,
    open: (page) => store(page, 'ui', 'void s.askUnsavedExit()'),
  },
  {
    id: 'project-selector',
    root: '[data-testid=project-selector]',
    modal: true,
    open: (page) => store(page, 'ui', 's.projectSelectorOpen = true'),
  },
];

const DESKTOP_SURFACES = [
  // The update found at start-up opens by itself.
  { id: 'update', root: '[data-testid=update-dialog]', modal: true, open: () => {} },
  {
    id: 'settings-desktop',
    root: '[data-testid=settings-dialog]',
    modal: true,
    // A move applied later: the success note and the restart note; then a stale folder asked about.
    open: async (page) => {
      await pick(page, 'settings', 'settings');
      await page.locator('[data-testid=settings-dialog] [data-action=reset]').click();
      await page.locator('[data-testid=settings-dialog] [data-action=later]').click();
      await page.locator('[data-testid=settings-relaunch]').waitFor();
      await page.locator('[data-testid=settings-dialog] [data-action=stale-delete]').click();
    },
  },
  { ...menuSurface('help'), id: 'menu-help-desktop' },
];

/** Waits until the surface has finished entering: no transition class, no running animation. */
function settled(page, selector) {
  return page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    if (!el || document.getAnimations().some((a) => a.playState === 'running')) return false;
    for (let n = el; n; n = n.parentElement) if (/-enter-|-leave-/.test(n.className)) return false;
    return true;
  }, selector);
}

/** Opens each surface, checks it and closes it again; returns the problems and the lowest ratios. */
async function checkSurfaces(page, surfaces, name) {
  const problems = [];
  const lowest = {};
  const label = await menuLabel(page, 'file').boundingBox();
  const topBarPoint = { x: label.x + label.width / 2, y: label.y + label.height / 2 };
  for (const s of surfaces) {
    await s.open(page);
    await page.locator(s.root).waitFor();
    await settled(page, s.root);
    const texts = await page.evaluate(measureContrast, s.root);
    await page.screenshot({ path: join(ARTIFACTS, `dialogs-${s.id}-${name}.png`) });
    lowest[s.id] = texts[0]?.ratio;
    for (const t of texts.filter((x) => x.ratio < MIN_CONTRAST)) problems.push(`${s.id}: ${t.tag} "${t.text}" ${t.ratio}`);
    if (s.modal) {
      const covered = await page.evaluate(({ x, y }) => !document.elementFromPoint(x, y)?.closest('.topbar'), topBarPoint);
      if (!covered) problems.push(`${s.id}: the top bar is above the backdrop`);
      await page.mouse.click(topBarPoint.x, topBarPoint.y);
      if ((await page.locator('.main-menu').count()) > 0) {
        problems.push(`${s.id}: a click on the top bar opened its menu`);
        await menuLabel(page, 'file').click();
      }
      if ((await page.locator(s.root).count()) > 0) await page.keyboard.press('Escape');
    } else {
      await s.close(page);
    }
    await page.locator(s.root).waitFor({ state: 'detached', timeout: 3000 });
  }
  return { problems, lowest };
}

for (const theme of ['dark', 'light']) {
  for (const locale of ['en', 'ja']) {
    test(`every dialog, panel and menu reads well: ${theme}, ${locale}`, async () => {
      const { page, errors } = await openEditor({ theme, locale });
      await importScenes(page);
      const browserRun = await checkSurfaces(page, BROWSER_SURFACES, `${theme}-${locale}`);
      await page.close();

      const desktop = await openEditor({ theme, locale, desktop: true });
      await desktop.page.getByTestId('update-dialog').waitFor({ timeout: 15000 });
      const desktopRun = await checkSurfaces(desktop.page, DESKTOP_SURFACES, `${theme}-${locale}`);
      await desktop.page.close();

      console.log(`contrast ${theme} ${locale}:`, JSON.stringify({ ...browserRun.lowest, ...desktopRun.lowest }));
      assert.deepEqual([...browserRun.problems, ...desktopRun.problems], []);
      assert.deepEqual([...errors, ...desktop.errors], []);
    });
  }
}

const texts = (page, selector) => page.locator(selector).allInnerTexts();

test('dates in the snapshot and template lists follow the interface language', async () => {
  const formats = { ja: /2026\/0?3\/0?5 \d{1,2}:\d{2}/, en: /Mar 5, 2026, \d{1,2}:\d{2}\s?[AP]M/ };
  for (const [locale, format] of Object.entries(formats)) {
    const { page } = await openEditor({ theme: 'dark', locale });
    await pick(page, 'view', 'templates');
    await page.getByTestId('template-card').waitFor();
    assert.match((await texts(page, '[data-testid=template-card] .details')).join(), format, `template date in ${locale}`);
    await page.keyboard.press('Escape');
    await store(page, 'project', "s.createSnapshot('Noon')");
    await store(page, 'project', `s.snapshots[0].createdAt = ${JSON.stringify(TEMPLATE_TIME)}`);
    await pick(page, 'view', 'snapshots');
    await page.getByTestId('snapshot-card').waitFor();
    assert.match((await texts(page, '[data-testid=snapshot-card] .details')).join(), format, `snapshot date in ${locale}`);
    await page.close();
  }
});

test('the Save hint says what saving does on each path, and the cache texts name no Windows part', async () => {
  const cases = [
    { locale: 'en', desktop: false, hint: 'Download as a .trelluna file' },
    { locale: 'ja', desktop: false, hint: '.trelluna ファイルとしてダウンロード' },
    {
      locale: 'en',
      desktop: true,
      hint: 'Choose a file to save',
      cache: 'Cache location (assets & web view)',
      restart: 'A restart is required to fully switch the web view cache location.',
    },
    {
      locale: 'ja',
      desktop: true,
      hint: 'ファイルを選択して保存',
      cache: 'アセット・Web ビュー共通キャッシュの保存先',
      restart: 'Web ビューのキャッシュ配置を完全に切り替えるには、アプリの再起動が必要です。',
    },
  ];
  for (const c of cases) {
    // No update is found here: its dialog opens on its own a moment after start-up and would cover
    // the settings dialog.
    const { page } = await openEditor({ theme: 'light', locale: c.locale, desktop: c.desktop, update: false });
    await menuLabel(page, 'file').click();
    assert.equal(await page.locator('.main-menu [data-command=save] .menu-desc').innerText(), c.hint, JSON.stringify(c));
    await menuLabel(page, 'file').click();
    if (c.cache) {
      await pick(page, 'settings', 'settings');
      const dialog = page.getByTestId('settings-dialog');
      await dialog.locator('[data-action=reset]').click();
      await dialog.locator('[data-action=later]').click();
      assert.equal(await page.getByTestId('settings-relaunch').locator('p').innerText(), c.restart);
      assert.ok((await dialog.innerText()).includes(c.cache), c.cache);
      assert.doesNotMatch(await dialog.innerText(), /WebView2/);
    }
    await page.close();
  }
});
