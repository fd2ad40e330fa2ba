// The project core in the browser build: import panoramas, save the archive as a download,
// reload, open it again; and open a hostile project without running anything from it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, drawPanoramas, launchBrowser, serveFolder } from './lib/harness.mjs';

const JSZip = createRequire(join(ROOT, 'frontend', 'package.json'))('jszip');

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

/**
 * A fresh editor page. Dialogs are dismissed, or with `answerDialogs` accepted (the question
 * about unsaved changes) and their messages kept in `dialogs`.
 */
async function openEditor({ locale = 'en', answerDialogs = false } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  const dialogs = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d) => {
    if (!answerDialogs) return d.dismiss();
    dialogs.push({ type: d.type(), message: d.message() });
    return d.accept();
  });
  await page.addInitScript((lang) => {
    if (sessionStorage.getItem('seeded')) return;
    localStorage.clear();
    localStorage.setItem('trelluna.locale', lang);
    sessionStorage.setItem('seeded', '1');
  }, locale);
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  return { page, errors, dialogs };
}

/** A plain summary of the project and asset stores. */
function state(page) {
  return page.evaluate(() => {
    const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
    const p = stores.get('project');
    const a = stores.get('assets');
    return {
      name: p.meta.name,
      dirty: p.dirty,
      scenes: p.scenes.map((s) => ({ title: s.title, url: s.source?.url, thumbnail: s.thumbnail })),
      assets: [...a.assets.values()].map((r) => ({ id: r.id, fileName: r.fileName, mime: r.mime, url: r.blobUrl })),
    };
  });
}

/** What each row of the asset panel shows, read from the page, in the panel's order. */
async function assetRows(page) {
  await page.locator('#tab-bottom-assets').click();
  // Pixel sizes of adopted images may arrive a moment after the rows.
  await page
    .waitForFunction(() => {
      // The rows of a reopened project appear a moment after the tab does.
      const metas = [...document.querySelectorAll('[data-testid=asset-row] .meta')];
      return metas.length > 0 && metas.every((m) => m.textContent.includes('×'));
    }, null, {
      timeout: 5000,
    })
    .catch(() => {});
  return page.locator('[data-testid=asset-row]').evaluateAll((rows) =>
    rows.map((r) => ({
      name: r.querySelector('.name').textContent.trim(),
      meta: r.querySelector('.meta').textContent.replace(/\s+/g, ' ').trim(),
      chips: [...r.querySelectorAll('.chip')].map((c) => c.textContent.trim()),
      thumb: !!r.querySelector('.thumb img'),
    })),
  );
}

async function openFile(page, path) {
  // A key pressed while the freshly loaded editor is still starting can go unheard: ask again.
  for (let attempt = 1; ; attempt++) {
    const chooser = page.waitForEvent('filechooser', { timeout: 5000 });
    await page.keyboard.press('Control+o');
    try {
      await (await chooser).setFiles(path);
      return;
    } catch (err) {
      if (attempt === 3) throw err;
    }
  }
}

test('a project saved in the browser opens again after a reload with its scenes and assets', async () => {
  const { page, errors } = await openEditor();
  await page.evaluate(async () => {
    const jpeg = async (w, h, colour) => {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, w, h);
      return c.convertToBlob({ type: 'image/jpeg', quality: 0.8 });
    };
    const dt = new DataTransfer();
    dt.items.add(new File([await jpeg(800, 400, '#c33')], 'Lobby.jpg', { type: 'image/jpeg' }));
    dt.items.add(new File([await jpeg(200, 100, '#3c3')], 'Garden Room.JPG', { type: 'image/jpeg' }));
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(
    () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').scenes.length === 2,
  );
  const before = await state(page);
  assert.deepEqual(before.scenes.map((s) => s.title), ['Lobby', 'Garden Room']);
  assert.equal(before.assets.length, 4, 'two panoramas and two thumbnails');
  const rowsBefore = await assetRows(page);
  assert.ok(rowsBefore.some((r) => r.name === 'Garden Room.JPG' && r.meta.includes('200×100') && r.meta.endsWith('Panorama')), JSON.stringify(rowsBefore));
  assert.ok(rowsBefore.some((r) => r.name === 'Lobby_thumb.jpg' && r.meta.endsWith('Thumbnail')), JSON.stringify(rowsBefore));

  const download = page.waitForEvent('download');
  await page.keyboard.press('Control+s');
  const file = await download;
  assert.equal(file.suggestedFilename(), 'Untitled tour.trelluna');
  const saved = join(ARTIFACTS, 'project-roundtrip.trelluna');
  await file.saveAs(saved);
  await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').dirty === false);

  await page.reload();
  await page.getByTestId('app-frame').waitFor();
  assert.equal((await state(page)).scenes.length, 0);
  await openFile(page, saved);
  await page.waitForFunction(
    () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').scenes.length === 2,
  );
  const after = await state(page);
  assert.deepEqual(after.scenes.map((s) => [s.title, s.url, s.thumbnail]), before.scenes.map((s) => [s.title, s.url, s.thumbnail]));
  assert.deepEqual(after.assets.map((a) => a.id).sort(), before.assets.map((a) => a.id).sort());
  assert.ok(after.assets.every((a) => a.mime === 'image/jpeg'));
  assert.equal(after.dirty, false);
  // The asset panel shows every row as it did before saving: names, sizes, roles and uses.
  // The reopened rows fill in over a few frames (thumbnails, sizes): read until they settle.
  let rowsAfter = await assetRows(page);
  for (let i = 0; i < 20 && JSON.stringify(rowsAfter) !== JSON.stringify(rowsBefore); i++) {
    await page.waitForTimeout(250);
    rowsAfter = await assetRows(page);
  }
  assert.deepEqual(rowsAfter, rowsBefore);
  // The reopened panorama is a real picture again.
  const width = await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    return img.naturalWidth;
  }, after.assets.find((a) => a.fileName === 'Lobby.jpg').url);
  assert.equal(width, 800);
  await page.screenshot({ path: join(ARTIFACTS, 'project-reopened.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('opening a hostile project runs nothing from it and stores only cleaned shapes', async () => {
  const zip = new JSZip();
  zip.file(
    'project.json',
    JSON.stringify({
      version: 1,
      meta: { name: 'Hostile' },
      tour: {
        scenes: [
          {
            id: 's1',
            title: 'S',
            hotspots: [
              {
                id: 'l1',
                type: 'custom',
                position: { hlookat: 0, vlookat: 0 },
                title: '',
                titleHtml: '<p>hi<img src="x" onerror="window.__pwned=1"></p><script>window.__pwned=2</script>',
                data: { __tl360_kind: 'label' },
              },
            ],
          },
        ],
      },
      customShapes: [
        {
          id: 'custom_evil',
          name: 'evil',
          svg: '<svg viewBox="0 0 40 40" onload="window.__pwned=3"><foreignObject><iframe src="javascript:window.__pwned=4"></iframe></foreignObject><a href="javascript:window.__pwned=5"><circle r="5"/></a><circle r="6"/><image href="https://example.invalid/x.png"/><rect width="4" height="4" fill="url(#g)"/></svg>',
        },
      ],
      skinPresets: [{ id: 'preset_evil', name: 'p', skin: { primary: '#000', accent: '<img src=x onerror=window.__pwned=6>' }, createdAt: 1 }],
    }),
  );
  const hostile = join(ARTIFACTS, 'hostile.trelluna');
  writeFileSync(hostile, await zip.generateAsync({ type: 'nodebuffer' }));

  const { page, errors } = await openEditor();
  await openFile(page, hostile);
  await page.waitForFunction(() => {
    const lib = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('library');
    return lib && lib.customShapes.length === 1 && lib.skinPresets.length === 1;
  });
  await page.waitForTimeout(300);
  const result = await page.evaluate(() => {
    const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
    const lib = stores.get('library');
    return {
      pwned: window.__pwned ?? null,
      svg: lib.customShapes[0].svg,
      skin: lib.skinPresets[0].skin,
      stored: localStorage.getItem('trelluna360.library'),
      label: stores.get('project').scenes[0].hotspots[0].titleHtml,
    };
  });
  assert.equal(result.pwned, null);
  assert.match(result.svg, /^<svg/);
  assert.match(result.svg, /viewBox="0 0 40 40"/);
  // The plain shapes stay, the drawing inside the refused link too; only what is active goes.
  for (const kept of [/<circle r="5"\/>/, /<circle r="6"\/>/, /<rect width="4" height="4" fill="url\(#g\)"\/>/]) {
    assert.match(result.svg, kept);
    assert.match(JSON.parse(result.stored).customShapes[0].svg, kept);
  }
  for (const bad of [/foreignObject/i, /javascript:/i, /onload/i, /example\.invalid/, /iframe/i, /<a\b/, /<image/]) {
    assert.doesNotMatch(result.svg, bad);
    assert.doesNotMatch(result.stored, bad);
  }
  assert.equal(result.skin.primary, '#000');
  assert.equal(result.skin.accent, undefined);
  // The label keeps its text; it is cleaned when it is turned into an element.
  assert.match(result.label, /hi/);
  assert.deepEqual(errors, []);
  await page.close();
});

/** Writes a project archive holding `doc` as its project.json (text as it stands) and `files`. */
async function writeArchive(name, doc, files = {}) {
  const zip = new JSZip();
  zip.file('project.json', typeof doc === 'string' ? doc : JSON.stringify(doc));
  for (const [entry, text] of Object.entries(files)) zip.file(entry, text);
  const path = join(ARTIFACTS, name);
  writeFileSync(path, await zip.generateAsync({ type: 'nodebuffer' }));
  return path;
}

/** A real compression bomb: 96 MiB of zeros deflate to about 96 KiB. */
async function bombArchive(name) {
  const zip = new JSZip();
  zip.file('project.json', JSON.stringify({ version: 1, tour: { scenes: [] } }));
  zip.file('assets/a_1/zeros.bin', Buffer.alloc(96 << 20));
  const path = join(ARTIFACTS, name);
  writeFileSync(path, await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }));
  return path;
}

const projectStore = (page) =>
  page.evaluate(() => {
    const p = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project');
    return { name: p.meta.name, dirty: p.dirty, scenes: p.scenes.map((s) => s.id) };
  });

test('a refused file leaves the open project with its unsaved changes, and says why in the interface language', async () => {
  const first = await writeArchive('first.trelluna', { version: 1, meta: { name: 'First' }, tour: { scenes: [{ id: 'A', title: 'Hall' }] } });
  const refused = [
    [
      await writeArchive('v2.trelluna', { version: 2, tour: { scenes: [] } }),
      'Could not open "v2.trelluna": it was saved in project format version 2, which this editor cannot read.',
      '「v2.trelluna」を開けませんでした: プロジェクト形式のバージョン 2 で保存されており、このエディタでは読み込めません。',
    ],
    [
      await writeArchive('deep.trelluna', `{"version":1,"tour":{"scenes":[{"id":"s","data":${'['.repeat(60000)}${']'.repeat(60000)}}]}}`),
      'Could not open "deep.trelluna": its contents are nested deeper than any project this editor writes.',
      '「deep.trelluna」を開けませんでした: 内容の入れ子が、このエディタが書き出すどのプロジェクトよりも深くなっています。',
    ],
    [
      await bombArchive('bomb.trelluna'),
      'Could not open "bomb.trelluna": it holds data that would unpack to far more than it declares, or to more than 1000 times its stored size (a compression bomb).',
      '「bomb.trelluna」を開けませんでした: 宣言されたサイズを大きく超えるか、格納サイズの 1000 倍を超えて展開されるデータを含んでいます (圧縮爆弾)。',
    ],
  ];
  for (const [locale, column] of [['en', 1], ['ja', 2]]) {
    const { page, errors, dialogs } = await openEditor({ locale, answerDialogs: true });
    await openFile(page, first);
    await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').scenes.length === 1);
    await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').updateMeta({ name: 'First, edited' }));
    for (const row of refused) {
      dialogs.length = 0;
      await openFile(page, row[0]);
      for (let i = 0; i < 50 && !dialogs.some((d) => d.type === 'alert'); i++) await page.waitForTimeout(100);
      assert.deepEqual(dialogs.filter((d) => d.type === 'alert').map((d) => d.message), [row[column]], locale);
      assert.deepEqual(await projectStore(page), { name: 'First, edited', dirty: true, scenes: ['A'] });
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a project with entries of the wrong shape opens, works, and names what it left out', async () => {
  const odd = await writeArchive(
    'odd.trelluna',
    {
      version: 1,
      meta: { name: 'Odd' },
      tour: {
        scenes: [null, 5, 's', { id: 'A', title: 'Hall', source: { url: 'asset:a_1' }, hotspots: [null, 3, { id: 5 }] }],
        settings: { floorPlans: [{ id: 'f', name: 'Ground' }, 7], guidedTours: ['x'] },
      },
      skinLayout: { widgets: [{ id: 'w' }] },
      assets: [{ id: 'a_1', fileName: 'hall.jpg', type: 'panorama' }],
    },
  );
  const { page, errors } = await openEditor();
  await openFile(page, odd);
  const toast = page.locator('[data-toast-type=warning] .message');
  await toast.first().waitFor();
  assert.deepEqual(await toast.allTextContents(), [
    '"odd.trelluna" was opened, but entries that were not in the expected form were left out: 3 scene(s), 3 hotspot(s), 1 floor plan(s), 1 guided tour(s).',
    '"odd.trelluna" refers to files that are not in it: hall.jpg.',
  ]);
  assert.deepEqual(await projectStore(page), { name: 'Odd', dirty: false, scenes: ['A'] });
  // The scene list shows the scene and the project's panels read it without failing.
  await page.getByText('Hall', { exact: true }).first().click();
  await page.locator('#tab-bottom-assets').click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(ARTIFACTS, 'project-odd-entries.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a project whose records hold odd fields opens and shows every one of them without an error', async () => {
  const gl = await launchBrowser({ webgl: true });
  const page = await gl.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(`${server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  const [hall] = await drawPanoramas(page, ['#468']);
  const fixture = JSON.parse(readFileSync(join(ROOT, 'tests', 'fixtures', 'odd-records.json'), 'utf8'));
  const odd = await writeArchive('odd-records.trelluna', fixture, { 'assets/a_hall/hall.jpg': hall });
  await openFile(page, odd);
  await page.waitForFunction(() => document.querySelector('[data-shown-scene="s_hall"]') !== null, null, { timeout: 15000 }).catch(() => {});
  const stores = () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
  const views = [
    ['scene', (s) => s.get('selection').selectScene('s_hall')],
    ['hs_teleport', (s) => s.get('selection').selectHotspot('hs_teleport')],
    ['hs_text', (s) => s.get('selection').selectHotspot('hs_text')],
    ['hs_untyped', (s) => s.get('selection').selectHotspot('hs_untyped')],
    ['skin', (s) => s.get('selection').selectSkin()],
    ['tour', (s) => s.get('selection').selectTour()],
  ];
  for (const [name, show] of views) {
    await page.evaluate(`(${show})((${stores})())`);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(ARTIFACTS, `project-odd-records-${name}.png`) });
  }
  const kept = await page.evaluate(() => JSON.parse(document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').toFileJson()));
  assert.deepEqual(kept.tour.scenes[0].hotspots, fixture.tour.scenes[0].hotspots);
  assert.deepEqual(errors, []);
  await gl.close();
});
