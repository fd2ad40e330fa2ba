// The export dialog in each mode, both themes and both languages, and the in-app tour preview:
// mosaics shown as live overlays, Escape leaving it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, ROOT, dropImages, launchBrowser, serveFolder, storeCall } from './lib/harness.mjs';
import { pngPixel } from './lib/exportedPage.mjs';

const env = {};
before(async () => {
  env.server = await serveFolder(join(ROOT, 'frontend', 'dist'));
  env.browser = await launchBrowser({ webgl: true });
  mkdirSync(ARTIFACTS, { recursive: true });
});
after(async () => {
  await env.browser?.close();
  await env.server?.close();
});

async function openEditor({ theme = 'dark', locale = 'en' } = {}) {
  const page = await env.browser.context.newPage();
  page.setDefaultTimeout(10000);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.addInitScript(
    ({ theme, locale }) => {
      if (sessionStorage.getItem('seeded')) return;
      localStorage.clear();
      localStorage.setItem('trelluna360-theme', theme);
      localStorage.setItem('trelluna.locale', locale);
      sessionStorage.setItem('seeded', '1');
    },
    { theme, locale },
  );
  await page.goto(`${env.server.url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await dropImages(page, [{ name: 'Hall.jpg', width: 1024, height: 512, colour: '#2a2' }]);
  await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('project').scenes.length === 1);
  return { page, errors };
}

const shotDialog = (page, name) => page.getByTestId('export-dialog').screenshot({ path: join(ARTIFACTS, `export-dialog-${name}.png`) });

test('the export dialog in each mode', async () => {
  for (const theme of ['dark', 'light']) {
    for (const locale of ['en', 'ja']) {
      const { page, errors } = await openEditor({ theme, locale });
      await page.keyboard.press('Control+e');
      const dialog = page.getByTestId('export-dialog');
      await dialog.waitFor();
      const run = page.getByTestId('export-run');
      assert.equal(await run.isDisabled(), false);
      // The browser copies the pictures as stored: its image options are shown as not applying.
      await page.getByTestId('export-image-options-browser').waitFor();
      assert.equal(await page.getByTestId('export-webp').isDisabled(), true);
      assert.equal(await page.getByTestId('export-image-options').locator('input[type=range]').first().isDisabled(), true);

      // Web server with an archive, the viewer package and server auth switched on.
      await page.getByTestId('export-zip').check();
      await page.getByTestId('export-viewer-package').check();
      await page.getByTestId('export-server-auth').check();
      assert.equal(await run.isDisabled(), true, 'empty credentials block the export');
      assert.equal(await page.getByTestId('export-auth-error').count(), 0, 'no message before typing');
      await page.getByTestId('export-auth-user').fill('a');
      await page.getByTestId('export-auth-error').waitFor();
      if (locale === 'en') {
        assert.equal(await page.getByTestId('export-auth-error').innerText(), 'Enter both a username and a password to enable server authentication.');
      }
      await page.getByTestId('export-auth-password').fill('あ'.repeat(25));
      await page.getByTestId('export-auth-long').waitFor();
      assert.equal(await run.isDisabled(), false, 'a long password only warns');
      await page.getByTestId('export-auth-user').scrollIntoViewIfNeeded();
      await shotDialog(page, `webserver-${theme}-${locale}`);

      // A single file: server auth dropped, the estimate shown.
      await page.getByTestId('export-mode-singlefile').click();
      await page.getByTestId('export-size').scrollIntoViewIfNeeded();
      assert.match(await page.getByTestId('export-size').innerText(), /\d/);
      assert.equal(await page.getByTestId('export-server-auth').count(), 0);
      await shotDialog(page, `singlefile-${theme}-${locale}`);

      // PWA: server auth comes back off, the archive choice stays.
      await page.getByTestId('export-mode-pwa').click();
      assert.equal(await page.getByTestId('export-server-auth').isChecked(), false);
      await shotDialog(page, `pwa-${theme}-${locale}`);

      // The export runs in the browser: the archive is downloaded and the outcome line says so.
      const download = page.waitForEvent('download', { timeout: 60000 });
      await run.click();
      assert.match((await download).suggestedFilename(), /\.zip$/);
      await page.getByTestId('export-success').waitFor({ timeout: 60000 });

      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
      await page.close();
    }
  }
});

test('the in-app preview shows mosaics as overlays and leaves on Escape', async () => {
  for (const [theme, locale] of [['dark', 'en'], ['light', 'ja']]) {
    const { page, errors } = await openEditor({ theme, locale });
    // One solid red region over the whole green panorama.
    await storeCall(page, 'project', (s) => {
      const scene = s.scenes[0];
      s.updateScene(scene.id, {
        data: { ...(scene.data ?? {}), panoEdit: { roll: 0, pitch: 0, mosaics: [{ id: 'm1', kind: 'solid', strength: 16, color: '#ff0000', lat: 0, lng: 0, widthDeg: 359, heightDeg: 170 }] } },
      });
    });
    await page.locator('[data-command=previewMenu]').click();
    await page.locator('[data-command=previewInApp]').click();
    const preview = page.getByTestId('tour-preview');
    await preview.waitFor();
    // Read from the screen, as a user sees it: the viewer draws only when something changes, so
    // its canvas holds no frame to read back in between.
    const canvas = preview.locator('canvas').first();
    await canvas.waitFor();
    const centre = async () => {
      const box = await canvas.boundingBox();
      const png = await page.screenshot({ clip: { x: box.x + box.width / 2, y: box.y + box.height / 2, width: 1, height: 1 } });
      return pngPixel(png, 0, 0);
    };
    let seen = null;
    for (let n = 0; n < 80; n++) {
      seen = await centre();
      if (seen[0] > 200 && seen[1] < 60) break;
      await page.waitForTimeout(250);
    }
    assert.ok(seen[0] > 200 && seen[1] < 60, `the centre of the preview is not red: ${seen}`);
    await page.screenshot({ path: join(ARTIFACTS, `export-tour-preview-${theme}-${locale}.png`) });
    await page.keyboard.press('Escape');
    await preview.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await page.close();
  }
});
