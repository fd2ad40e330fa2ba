// Exports from the export dialog of the editor running as a plain web page, downloaded as a user
// gets them: the archive read back by Python's zipfile, the one-file page opened from a file:
// address (with and without a password), a mosaic baked into the exported image, a failing bake
// that downloads nothing, and the files an export could not take listed under its outcome.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, describe, test } from 'node:test';
import { ARTIFACTS, openSeededPage, serveFolder, storeCall, useEditorBuild } from './lib/harness.mjs';
import { pngPixel } from './lib/exportedPage.mjs';

const env = useEditorBuild();
const work = mkdtempSync(join(tmpdir(), 'tl360-export-browser-'));
after(() => rmSync(work, { recursive: true, force: true }));

/** An editor page holding a blue and a green scene; the blue one has a solid red mosaic where it starts looking. */
async function editorWithTour(name = 'Harbour walk', { theme = 'dark', locale = 'en' } = {}) {
  const { page, errors } = await openSeededPage(env.browser, `${env.server.url}/index.html`, {
    'trelluna360-theme': theme,
    'trelluna.locale': locale,
  });
  await page.getByTestId('app-frame').waitFor({ timeout: 60000 });
  await page.evaluate(async (name) => {
    const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
    const project = stores.get('project');
    const assets = stores.get('assets');
    const jpeg = async (colour) => {
      const c = new OffscreenCanvas(512, 256);
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, 512, 256);
      return c.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    };
    assets.addFromBlob('pa', 'Blue Hall.JPG', 'image/jpeg', 'panorama', await jpeg('#0000ff'));
    assets.addFromBlob('pb', 'yard.jpg', 'image/jpeg', 'panorama', await jpeg('#00ff00'));
    project.meta = { ...project.meta, name };
    const red = { id: 'm1', kind: 'solid', strength: 16, color: '#ff0000', lat: 0, lng: 0, widthDeg: 60, heightDeg: 60 };
    project.scenes = [
      {
        id: 's1',
        title: 'Hall',
        initialView: { yaw: 0, pitch: 0, fov: 90 },
        source: { url: 'asset:pa' },
        data: { panoEdit: { roll: 0, pitch: 0, mosaics: [red] } },
        hotspots: [{ id: 'h1', type: 'nav', yaw: 0, pitch: 0, targetSceneId: 's2', title: 'To the yard' }],
      },
      { id: 's2', title: 'Yard', initialView: { yaw: 0, pitch: 0, fov: 90 }, source: { url: 'asset:pb' }, hotspots: [] },
    ];
    project.settings = { ...project.settings, startScene: 's1' };
  }, name);
  return { page, errors };
}

/**
 * Exports through the dialog as a user does: Ctrl+E, the mode, the ticks and fields, Run. Returns
 * the outcome lines and the download saved as `file` (name null when none came).
 */
async function runExport(page, { mode, zip = false, embed = false, serverAuth, password }, file) {
  await page.keyboard.press('Control+e');
  await page.getByTestId('export-dialog').waitFor({ timeout: 30000 });
  await page.getByTestId(`export-mode-${mode}`).click();
  if (zip) await page.getByTestId('export-zip').check();
  if (embed) await page.getByTestId('export-embed').check();
  if (serverAuth) {
    await page.getByTestId('export-server-auth').check();
    await page.getByTestId('export-auth-user').fill(serverAuth.username);
    await page.getByTestId('export-auth-password').fill(serverAuth.password);
  }
  if (password) await page.getByTestId('export-password').fill(password);
  const download = page.waitForEvent('download', { timeout: 120000 }).catch(() => null);
  await page.getByTestId('export-run').click();
  await page.locator('[data-testid=export-success], [data-testid=export-error]').first().waitFor({ timeout: 120000 });
  const line = async (id) => ((await page.getByTestId(id).count()) > 0 ? page.getByTestId(id).innerText() : null);
  const outcome = { success: await line('export-success'), error: await line('export-error'), missing: await line('export-missing') };
  const got = outcome.success ? await download : null;
  if (got) await got.saveAs(file);
  return { ...outcome, name: got?.suggestedFilename() ?? null };
}

const python = (script, ...args) => execFileSync('python3', ['-c', script, ...args], { encoding: 'utf8' });

/** RGB of the decoded image at fractions (fx, fy) of its size, decoded by the browser. */
async function pixelsOf(page, bytes, points) {
  return page.evaluate(
    async ({ b64, points }) => {
      const bin = atob(b64);
      const data = Uint8Array.from(bin, (c) => c.charCodeAt(0));
      const bmp = await createImageBitmap(new Blob([data]));
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const g = c.getContext('2d');
      g.drawImage(bmp, 0, 0);
      return points.map(([fx, fy]) => [...g.getImageData(Math.floor(fx * bmp.width), Math.floor(fy * bmp.height), 1, 1).data.slice(0, 3)]);
    },
    { b64: Buffer.from(bytes).toString('base64'), points },
  );
}

describe('browser export', () => {
  test('an archive holds the entries in order, images stored, the kit with access control, the mosaic baked', async () => {
    const { page, errors } = await editorWithTour();
    const zipPath = join(work, 'tour.zip');
    const outcome = await runExport(page, { mode: 'webserver', zip: true, embed: true, serverAuth: { username: 'ann', password: 'secret' } }, zipPath);
    assert.deepEqual(outcome, { success: '✓ Export complete: Harbour walk.zip', error: null, missing: null, name: 'Harbour walk.zip' });
    const listing = JSON.parse(
      python(
        'import sys,json,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(json.dumps([[i.filename,i.compress_type] for i in z.infolist()]))',
        zipPath,
      ),
    );
    const names = listing.map(([n]) => n);
    assert.deepEqual(names.slice(0, 7), [
      'images/pa_Blue_Hall.JPG',
      'images/pb_yard.jpg',
      'tour.json',
      'skyweavejs.bundle.umd.js',
      'index.html',
      'README.txt',
      '.htaccess',
    ]);
    assert.equal(names.filter((n) => n.startsWith('server-auth/')).length, 7);
    assert.equal(names.at(-1), 'embed.html');
    assert.equal(names.length, 15, 'no folder entries and nothing else');
    for (const [n, method] of listing) assert.equal(method, n.startsWith('images/') ? 0 : 8, n);
    const read = (entry) =>
      execFileSync('python3', ['-c', 'import sys,zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))', zipPath, entry]);
    assert.match(read('.htaccess').toString(), /AuthType Basic/);
    const tour = JSON.parse(read('tour.json').toString());
    assert.equal(tour.scenes[0].source.url, 'images/pa_Blue_Hall.JPG');
    assert.deepEqual(tour.scenes[0].data, {}, 'the baked mosaics leave the document');
    // The solid region sits at longitude 0, the image's left (and right) edge; the middle stays blue.
    const [edge, middle] = await pixelsOf(page, read('images/pa_Blue_Hall.JPG'), [[0.02, 0.5], [0.5, 0.5]]);
    assert.ok(edge[0] > 200 && edge[2] < 60, `edge is red: ${edge}`);
    assert.ok(middle[2] > 200 && middle[0] < 60, `middle is blue: ${middle}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const password of ['', 'pässwort']) {
    test(`a single file plays from a file: address${password ? ' after its password' : ''}`, async () => {
      const { page } = await editorWithTour('');
      const file = join(work, `single${password ? '-pw' : ''}.html`);
      const outcome = await runExport(page, { mode: 'singlefile', password }, file);
      assert.deepEqual(outcome, { success: '✓ Export complete: tour.html', error: null, missing: null, name: 'tour.html' });
      const html = readFileSync(file, 'utf8');
      assert.ok(!html.includes('images/pa_'), 'no path to a file the page does not have');
      await page.close();

      const viewer = await env.browser.context.newPage();
      const errors = [];
      viewer.on('pageerror', (e) => errors.push(e.message));
      await viewer.setViewportSize({ width: 800, height: 500 });
      await viewer.goto(pathToFileURL(file).href);
      if (password) {
        await viewer.waitForSelector('#tl-pw');
        await viewer.screenshot({ path: join(ARTIFACTS, 'export-browser-single-password.png') });
        await viewer.fill('#tl-pw', password);
        await viewer.click('#tl-pw-go');
      }
      await viewer.waitForSelector('#pano canvas', { timeout: 60000 });
      await viewer.waitForSelector('.skyweavejs-hotspot', { timeout: 60000 });
      await viewer.waitForTimeout(800);
      const shot = await viewer.screenshot({ path: join(ARTIFACTS, `export-browser-single${password ? '-unlocked' : ''}.png`) });
      const hall = pngPixel(shot, 60, 250);
      assert.ok(hall[2] > 200 && hall[0] < 60 && hall[1] < 60, `the blue hall shows: ${hall}`);
      // The nav hotspot leads to the green yard.
      await viewer.click('.skyweavejs-hotspot');
      let corner = [];
      for (let i = 0; i < 40; i++) {
        await viewer.waitForTimeout(250);
        corner = pngPixel(await viewer.screenshot(), 60, 250);
        if (corner[1] > 200 && corner[2] < 60) break;
      }
      assert.ok(corner[1] > 200 && corner[2] < 60, `the yard shows after the click: ${corner}`);
      assert.deepEqual(errors, []);
      await viewer.close();
    });
  }

  for (const [theme, locale, listed] of [
    ['dark', 'en', '⚠ These files are referenced but could not be exported: asset:gone, memo.png'],
    ['light', 'ja', '⚠ 参照されていますがエクスポートできなかったファイル: asset:gone, memo.png'],
  ]) {
    test(`files the export could not take are listed under its outcome (${theme}, ${locale})`, async () => {
      const { page, errors } = await editorWithTour('Harbour walk', { theme, locale });
      // A reference to no stored asset, and a stored asset whose content is gone.
      await storeCall(page, 'assets', (s) => s.assets.set('memo', { id: 'memo', type: 'media', fileName: 'memo.png', mime: 'image/png', size: 3, blobUrl: '' }));
      await storeCall(page, 'project', (s) => {
        s.scenes[1].hotspots = [
          { id: 'h2', type: 'media', yaw: 0, pitch: 0, title: 'Film', src: 'asset:gone' },
          { id: 'h3', type: 'info', yaw: 40, pitch: 0, title: 'Memo', images: ['asset:memo'] },
        ];
      });
      const zipPath = join(work, `missing-${theme}.zip`);
      const outcome = await runExport(page, { mode: 'webserver', zip: true }, zipPath);
      assert.equal(outcome.name, 'Harbour walk.zip', 'the export still goes out');
      assert.equal(outcome.missing, listed);
      const names = JSON.parse(python('import sys,json,zipfile\nprint(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))', zipPath));
      assert.deepEqual(names.filter((n) => n.startsWith('images/')), ['images/pa_Blue_Hall.JPG', 'images/pb_yard.jpg']);
      await page.getByTestId('export-missing').scrollIntoViewIfNeeded();
      await page.getByTestId('export-dialog').screenshot({ path: join(ARTIFACTS, `export-dialog-missing-${theme}-${locale}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  for (const [theme, locale, before, done] of [
    [
      'dark',
      'en',
      '⚠ These scenes are not placed on a floor plan, so the export leaves them out, and with them the hotspots, guided-tour steps and widgets that lead to them: Yard',
      'Left out, not placed on a floor plan: Yard',
    ],
    [
      'light',
      'ja',
      '⚠ 次のシーンはフロアプランに配置されていないため書き出されません。これらのシーンへ移動するホットスポット、ガイドツアーのステップ、ウィジェットも書き出されません: Yard',
      'フロアプランに未配置のため除外: Yard',
    ],
  ]) {
    test(`a scene on no floor plan is named before the run and in its outcome, and no hotspot leads to it (${theme}, ${locale})`, async () => {
      const { page, errors } = await editorWithTour('Harbour walk', { theme, locale });
      // Only the hall is placed; its hotspot leads to the yard, as does a guided-tour step.
      await storeCall(page, 'project', (s) => {
        s.updateSettings({ floorPlans: [{ id: 'f', name: 'Ground' }], guidedTours: [{ id: 'g', steps: [{ sceneId: 's1' }, { sceneId: 's2' }] }] });
        s.updateScene('s1', { mapPosition: { x: 0.5, y: 0.5 } });
      });
      await page.keyboard.press('Control+e');
      await page.getByTestId('export-dialog').waitFor({ timeout: 30000 });
      assert.equal(await page.getByTestId('export-left-out').innerText(), before);
      await page.getByTestId('export-dialog').screenshot({ path: join(ARTIFACTS, `export-dialog-left-out-${theme}-${locale}.png`) });
      await page.getByTestId('export-zip').check();
      const download = page.waitForEvent('download', { timeout: 120000 });
      await page.getByTestId('export-run').click();
      await page.getByTestId('export-left-out-done').waitFor({ timeout: 120000 });
      assert.equal(await page.getByTestId('export-left-out-done').innerText(), done);
      await page.getByTestId('export-success').scrollIntoViewIfNeeded();
      await page.getByTestId('export-dialog').screenshot({ path: join(ARTIFACTS, `export-dialog-left-out-done-${theme}-${locale}.png`) });
      const zipPath = join(work, `left-out-${theme}.zip`);
      await (await download).saveAs(zipPath);
      const tour = JSON.parse(python('import sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read("tour.json").decode())', zipPath));
      assert.deepEqual(tour.scenes.map((s) => s.id), ['s1']);
      assert.deepEqual(tour.scenes[0].hotspots, [], 'the hotspot to the yard is not written as a dead link');
      assert.deepEqual(tour.settings.guidedTours[0].steps, [{ sceneId: 's1' }]);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('a hotspot drawn with a library star shows the star in a web-server page and in a single file', async () => {
    const { page, errors } = await editorWithTour();
    const star =
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="currentColor" d="M12 1l3.1 7.2 7.9.6-6 5.1 1.9 7.6L12 17.4 5.1 21.5 7 13.9 1 8.8l7.9-.6z"/></svg>';
    const shapeId = await storeCall(page, 'library', async (s, svg) => (await s.addCustomShape('Star', svg)).id, star);
    await storeCall(
      page,
      'project',
      (s, shape) => {
        s.updateScene('s1', { data: {} });
        s.scenes[0].hotspots = [
          { id: 'h1', type: 'nav', position: { hlookat: 0, vlookat: 0 }, targetSceneId: 's2', title: 'To the yard', visual: { shape, iconColor: '#ffff00', size: 96 } },
        ];
      },
      shapeId,
    );
    const zipPath = join(work, 'star.zip');
    const folder = await runExport(page, { mode: 'webserver', zip: true }, zipPath);
    assert.equal(folder.success, '✓ Export complete: Harbour walk.zip');
    await page.keyboard.press('Escape');
    await page.getByTestId('export-dialog').waitFor({ state: 'detached' });
    const single = await runExport(page, { mode: 'singlefile' }, join(work, 'star.html'));
    assert.equal(single.success, '✓ Export complete: Harbour walk.html');
    assert.equal(await page.getByTestId('export-shapes-missing').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();

    const site = join(work, 'star-site');
    python('import sys,zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zipPath, site);
    const server = await serveFolder(site);
    try {
      for (const [way, url] of [
        ['web-server', `${server.url}/index.html`],
        ['single-file', pathToFileURL(join(work, 'star.html')).href],
      ]) {
        const viewer = await env.browser.context.newPage();
        const pageErrors = [];
        viewer.on('pageerror', (e) => pageErrors.push(e.message));
        await viewer.setViewportSize({ width: 800, height: 500 });
        await viewer.goto(url);
        const hotspot = viewer.locator('.skyweavejs-hotspot');
        await hotspot.waitFor({ timeout: 60000 });
        await viewer.waitForTimeout(800);
        assert.equal(await hotspot.locator('svg path').count(), 1, `${way}: the star's outline is in the marker`);
        const box = await hotspot.locator('svg.skyweavejs-hotspot-svg').boundingBox();
        const shot = await viewer.screenshot({ path: join(ARTIFACTS, `export-browser-star-${way}.png`) });
        const centre = pngPixel(shot, Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
        assert.ok(centre[0] > 200 && centre[1] > 200 && centre[2] < 80, `${way}: the star is drawn in its colour: ${centre}`);
        assert.deepEqual(pageErrors, []);
        await viewer.close();
      }
    } finally {
      await server.close();
    }
  });

  test("a link hotspot given our image viewer's class keeps a hotspot's size on the canvas and in a single-file page", async () => {
    const { page, errors } = await editorWithTour();
    await storeCall(page, 'project', (s) => {
      s.updateScene('s1', { data: {} });
      s.scenes[0].hotspots = [
        { id: 'h1', type: 'url', position: { hlookat: 0, vlookat: 0 }, url: 'https://example.com/', title: 'Site', className: 'skyweavejs-lightbox promo' },
      ];
    });
    await storeCall(page, 'selection', (s) => s.selectScene('s1'));
    /** The hotspot's box, and whether a point of the viewer `host` far from it falls on it. */
    const measure = (p, host) =>
      p.evaluate((host) => {
        const el = document.querySelector('.skyweavejs-hotspot');
        const r = el.getBoundingClientRect();
        const v = document.querySelector(host).getBoundingClientRect();
        const away = document.elementFromPoint(v.left + v.width * 0.1, v.top + v.height * 0.5);
        return { width: r.width, height: r.height, promo: el.classList.contains('promo'), hitAway: el.contains(away) };
      }, host);
    const canvas = page.getByTestId('canvas-host');
    await canvas.locator('.skyweavejs-hotspot').waitFor({ timeout: 60000 });
    const onCanvas = await measure(page, '[data-testid=canvas-host]');
    assert.ok(onCanvas.width < 120 && onCanvas.height < 120, `canvas: a hotspot's size: ${JSON.stringify(onCanvas)}`);
    assert.deepEqual([onCanvas.promo, onCanvas.hitAway], [true, false], "canvas: the author's class stays, the viewer around is not the hotspot");
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + box.width * 0.1, box.y + box.height * 0.5);
    assert.notEqual(await storeCall(page, 'selection', (s) => s.hotspotId), 'h1', 'canvas: a click away from the hotspot does not take it');

    const file = join(work, 'lightbox-class.html');
    assert.equal((await runExport(page, { mode: 'singlefile' }, file)).success, '✓ Export complete: Harbour walk.html');
    assert.deepEqual(errors, []);
    await page.close();

    const viewer = await env.browser.context.newPage();
    await viewer.setViewportSize({ width: 800, height: 500 });
    await viewer.addInitScript(() => {
      window.__opened = [];
      window.open = (url) => (window.__opened.push(url), null);
    });
    await viewer.goto(pathToFileURL(file).href);
    await viewer.locator('.skyweavejs-hotspot').waitFor({ timeout: 60000 });
    await viewer.waitForTimeout(800);
    const onPage = await measure(viewer, '#pano');
    assert.ok(onPage.width < 120 && onPage.height < 120, `page: a hotspot's size: ${JSON.stringify(onPage)}`);
    assert.deepEqual([onPage.promo, onPage.hitAway], [true, false], "page: the author's class stays, the viewer around is not the hotspot");
    await viewer.mouse.click(80, 250);
    await viewer.waitForTimeout(300);
    assert.deepEqual(await viewer.evaluate(() => window.__opened), [], 'page: a click away from the hotspot opens nothing');
    await viewer.locator('.skyweavejs-hotspot').click();
    assert.deepEqual(await viewer.evaluate(() => window.__opened), ['https://example.com/'], 'page: the hotspot itself opens its link');
    await viewer.close();
  });

  test('the single-file estimate is within a tenth of the file written, with and without a password', async () => {
    const { page } = await editorWithTour('');
    // A noisy picture: its stored bytes are far from what a re-encoding of its pixels would take.
    await page.evaluate(async () => {
      const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
      const c = new OffscreenCanvas(4096, 2048);
      const g = c.getContext('2d');
      const img = g.createImageData(4096, 2048);
      for (let i = 0; i < img.data.length; i++) img.data[i] = (i * 2654435761) >>> 24;
      g.putImageData(img, 0, 0);
      stores.get('assets').addFromBlob('pn', 'noise.jpg', 'image/jpeg', 'panorama', await c.convertToBlob({ type: 'image/jpeg', quality: 0.95 }));
      const project = stores.get('project');
      project.updateScene('s1', { data: {} });
      project.updateScene('s2', { source: { url: 'asset:pn' } });
    });
    await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('assets').get('pn').width === 4096);
    const parse = (text) => {
      const [, n, unit] = /([\d.]+)\s*(B|KB|MB|GB)/.exec(text);
      return Number(n) * { B: 1, KB: 1024, MB: 1024 ** 2, GB: 1024 ** 3 }[unit];
    };
    for (const password of ['', 'pw']) {
      if (await page.getByTestId('export-dialog').count()) {
        await page.keyboard.press('Escape');
        await page.getByTestId('export-dialog').waitFor({ state: 'detached' });
      }
      await page.keyboard.press('Control+e');
      await page.getByTestId('export-mode-singlefile').click();
      if (password) await page.getByTestId('export-password').fill(password);
      // The dialog adds the runtime's size once it has read the runtime: wait for the figure to settle.
      const readings = [await page.getByTestId('export-size').innerText()];
      while (readings.length < 3 || new Set(readings.slice(-3)).size > 1) {
        await page.waitForTimeout(1000);
        readings.push(await page.getByTestId('export-size').innerText());
      }
      const shown = readings.at(-1);
      const estimated = parse(shown);
      const file = join(work, `estimate${password ? '-pw' : ''}.html`);
      const download = page.waitForEvent('download', { timeout: 120000 });
      await page.getByTestId('export-run').click();
      await (await download).saveAs(file);
      await page.getByTestId('export-success').waitFor({ timeout: 120000 });
      const written = readFileSync(file).length;
      assert.ok(written > 6 * 1024 * 1024, `the noisy picture dominates the page: ${written}`);
      assert.ok(Math.abs(estimated - written) / written < 0.1, `estimated ${estimated}, written ${written}${password ? ' with a password' : ''}`);
    }
    await page.close();
  });

  test('a bake that fails stops the export with the scene named and downloads nothing', async () => {
    const { page } = await editorWithTour();
    let downloads = 0;
    page.on('download', () => downloads++);
    await storeCall(page, 'assets', (s) => URL.revokeObjectURL(s.get('pa').blobUrl));
    const { success, error, name } = await runExport(page, { mode: 'webserver', zip: true }, join(work, 'never.zip'));
    assert.equal(success, null);
    assert.match(error ?? '', /^✗ .*"Hall"/);
    assert.equal(name, null);
    await page.waitForTimeout(500);
    assert.equal(downloads, 0);
    await page.close();
  });
});
