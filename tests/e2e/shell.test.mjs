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
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('the browser build runs without the host bridge', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/index.html`);
  const mode = page.getByTestId('mode');
  await mode.waitFor();
  assert.equal(await page.evaluate(() => '__TRELLUNA_BRIDGE__' in window), false);
  assert.match(await mode.innerText(), /browser|ブラウザー/i);
  assert.equal(await page.getByTestId('host-answer').count(), 0);
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, 'browser-shell.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
