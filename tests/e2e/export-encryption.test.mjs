import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from './lib/harness.mjs';

const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
let browser;
let server;

before(async () => {
  browser = await launchBrowser();
  // A secure context for crypto.subtle: any page of ours on loopback.
  server = await serveFolder(join(ROOT, 'frontend', 'dist'));
});
after(async () => {
  await browser?.close();
  await server?.close();
});

function envelopeFor(doc, password) {
  return execFileSync(join(BUILD, 'tests', 'tour_envelope'), [password], { input: doc }).toString();
}

test('a tour encrypted by the host opens with Web Crypto in the browser', async () => {
  const doc = JSON.stringify({ scenes: [{ id: 's1', title: 'Ünïcode ✓ </script>' }] });
  const envelope = envelopeFor(doc, 'pässwörd');
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  const open = (password) =>
    page.evaluate(
      async ({ envelope, password }) => {
        const env = JSON.parse(envelope);
        const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const material = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, [
          'deriveKey',
        ]);
        const key = await crypto.subtle.deriveKey(
          { name: 'PBKDF2', salt: bytes(env.salt), iterations: env.iterations || 250000, hash: 'SHA-256' },
          material,
          { name: 'AES-GCM', length: 256 },
          false,
          ['decrypt'],
        );
        try {
          const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: bytes(env.iv) }, key, bytes(env.data));
          return new TextDecoder().decode(plain);
        } catch {
          return null;
        }
      },
      { envelope, password },
    );
  const opened = await open('pässwörd');
  assert.match(opened, /^[\x00-\x7f]*$/, 'a few characters past ASCII are sealed as escapes');
  assert.deepEqual(JSON.parse(opened), JSON.parse(doc));
  assert.equal(await open('passwörd'), null);
  await page.close();
});
