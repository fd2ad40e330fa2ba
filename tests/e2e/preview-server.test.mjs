import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { request } from 'node:http';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { ROOT, launchBrowser } from './lib/harness.mjs';

const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
let browser;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'preview-e2e-'));
  const dir = join(work, 'preview-tmp-42');
  mkdirSync(join(dir, 'images'), { recursive: true });
  writeFileSync(
    join(dir, 'index.html'),
    '<!DOCTYPE html><html><body><h1 id="t">…</h1><script src="app.js"></script></body></html>',
  );
  writeFileSync(
    join(dir, 'app.js'),
    "fetch('tour.json').then(r => r.json()).then(t => { document.getElementById('t').textContent = t.title; });",
  );
  writeFileSync(join(dir, 'tour.json'), JSON.stringify({ title: 'Served tour' }));
  server = spawn(join(BUILD, 'tests', 'preview_serve'), [dir], { stdio: ['pipe', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once('line', resolve);
    server.once('exit', (code) => reject(new Error(`preview_serve exited with ${code}`)));
  });
  server.url = url;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stdin.end();
  rmSync(work, { recursive: true, force: true });
});

test('a browser loads a tour from the preview server', async () => {
  const page = await browser.context.newPage();
  const response = await page.goto(server.url);
  assert.equal(response.status(), 200);
  assert.equal(response.headers()['cache-control'], 'no-store');
  await page.waitForFunction(() => document.getElementById('t').textContent === 'Served tour');
  const blocked = await page.evaluate(async () => (await fetch('/..%2F..%2Fetc/passwd')).status);
  assert.equal(blocked, 403);
  await page.close();
});

test('a page on another host name cannot read the preview', async () => {
  const port = Number(new URL(server.url).port);
  const status = (host) =>
    new Promise((resolve, reject) => {
      const req = request({ host: '127.0.0.1', port, path: '/tour.json', headers: { Host: host } }, (res) => {
        res.resume();
        resolve(res.statusCode);
      });
      req.on('error', reject);
      req.end();
    });
  assert.equal(await status(`rebind.example:${port}`), 403);
  assert.equal(await status(`localhost:${port}`), 200);
});
