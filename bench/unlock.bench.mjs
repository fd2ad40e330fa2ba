#!/usr/bin/env node
// Unlocking a password-protected exported tour in headless Chromium: a 100 MB tour document sealed
// by the browser export's encryption, opened as the exported page opens it (Base64 decoding, key
// derivation with 250000 PBKDF2 rounds, AES-GCM decryption, UTF-8 decoding, JSON parse), against
// JSON.parse of the same plain document in the same page, in interleaved pairs; then each phase of
// the unlock alone (Base64, key derivation, AES-GCM, UTF-8, JSON.parse) against the same JSON.parse.
// Run: node bench/unlock.bench.mjs [pairs]   (BENCH_PAIRS, default 7; at least 5; BENCH_QUICK=1: 20 MB)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, bundleSources, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';

const PAIRS = Math.max(5, Number(process.argv[2] ?? process.env.BENCH_PAIRS ?? 7));
const MB = process.env.BENCH_QUICK === '1' ? 20 : 100;
const UNLOCK = join(ROOT, 'frontend', 'export', 'page', 'unlock.ts');

const out = mkdtempSync(join(tmpdir(), 'trelluna-unlock-bench-'));
await bundleSources({ encryption: join(ROOT, 'frontend', 'export', 'encryption.ts'), unlock: UNLOCK }, out);

const server = await serveFolder(out);
const browser = await launchBrowser();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(600000);
  await page.goto(`${server.url}/encryption.js`);
  const result = await page.evaluate(
    async ({ base, mb, pairs }) => {
      const { encryptTourJson } = await import(`${base}/encryption.js`);
      const { decryptTour, ciphertextOf, deriveTourKey, base64ToBytes } = await import(`${base}/unlock.js`);
      // A tour of many scenes with hotspots and rich text, near `mb` megabytes of JSON.
      const scenes = [];
      let size = 0;
      for (let i = 0; size < mb * 1e6; i++) {
        const scene = {
          id: `scene_${i}`,
          title: `Raum ${i} – 会議室`,
          source: { url: `images/a${i}_pano.jpg`, previewUrl: `images/a${i}_preview.jpg` },
          initialView: { hlookat: (i * 7) % 360, vlookat: 0, fov: 75 },
          hotspots: Array.from({ length: 20 }, (_, j) => ({
            id: `h_${i}_${j}`,
            type: j % 2 ? 'info' : 'nav',
            position: { hlookat: j * 18 - 180, vlookat: (j % 5) * 4 },
            title: `Hotspot ${j}`,
            content: '<p>Ein Absatz mit <b>Text</b>, der die Karte füllt.</p>'.repeat(3),
            targetSceneId: `scene_${i + 1}`,
          })),
        };
        size += JSON.stringify(scene).length + 1;
        scenes.push(scene);
      }
      const plain = JSON.stringify({ scenes, settings: { title: 'Bench' } });
      const envelope = JSON.parse(JSON.stringify(await encryptTourJson(plain, 'correct horse')));
      const bytes = new TextEncoder().encode(plain).length;
      const ours = [];
      const ref = [];
      const time = async (fn) => {
        const t0 = performance.now();
        const doc = await fn();
        const t = performance.now() - t0;
        if (doc.scenes.length !== scenes.length) throw new Error('wrong document');
        return t;
      };
      for (let i = 0; i < pairs; i++) {
        const unlock = () => time(() => decryptTour(envelope, 'correct horse'));
        const parse = () => time(async () => JSON.parse(plain));
        if (i % 2 === 0) {
          ref.push(await parse());
          ours.push(await unlock());
        } else {
          ours.push(await unlock());
          ref.push(await parse());
        }
      }
      // Phase by phase, each timed beside a JSON.parse of the plain text in the same pair.
      const phases = { base64: [], derive: [], decrypt: [], utf8: [], parse: [] };
      const parseRef = [];
      const timed = async (fn) => {
        const t0 = performance.now();
        const value = await fn();
        return [value, performance.now() - t0];
      };
      for (let i = 0; i < pairs; i++) {
        parseRef.push((await timed(async () => JSON.parse(plain)))[1]);
        const [data, tb] = await timed(() => ciphertextOf(envelope.data));
        const [key, tk] = await timed(() => deriveTourKey('correct horse', base64ToBytes(envelope.salt), envelope.iterations));
        const [clear, td] = await timed(() => crypto.subtle.decrypt({ name: 'AES-GCM', iv: base64ToBytes(envelope.iv) }, key, data));
        const [text, tu] = await timed(async () => new TextDecoder().decode(clear));
        const [, tp] = await timed(async () => JSON.parse(text));
        phases.base64.push(tb), phases.derive.push(tk), phases.decrypt.push(td), phases.utf8.push(tu), phases.parse.push(tp);
      }
      return { ours, ref, bytes, phases, parseRef };
    },
    { base: server.url, mb: MB, pairs: PAIRS },
  );
  const { ours, ref, bytes, phases, parseRef } = result;
  const ratios = ours.map((o, i) => o / ref[i]);
  const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
  console.log(`unlock of a ${(bytes / 1e6).toFixed(0)} MB tour document (median of ${PAIRS} interleaved pairs, ms)`);
  console.log(`  JSON.parse of the plain text   ${median(ref).toFixed(0)} (${range(ref)})`);
  console.log(`  unlock (derive, decrypt, parse) ${median(ours).toFixed(0)} (${range(ours)})   ratio ${median(ratios).toFixed(2)}× (pairs ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)})`);
  console.log(['RATIO', `unlock ${(bytes / 1e6).toFixed(0)} MB tour vs JSON.parse`, median(ratios).toFixed(3), Math.min(...ratios).toFixed(3), Math.max(...ratios).toFixed(3), median(ours).toFixed(0), median(ref).toFixed(0), 'ms', PAIRS, ''].join('\t'));
  console.log(`  phases alone, each beside JSON.parse of the plain text (median ${median(parseRef).toFixed(0)} ms):`);
  for (const [phase, times] of Object.entries(phases)) {
    const r = times.map((t, i) => t / parseRef[i]);
    console.log(`    ${phase.padEnd(8)} ${median(times).toFixed(0).padStart(6)} ms  ${median(r).toFixed(2)}× (pairs ${Math.min(...r).toFixed(2)}–${Math.max(...r).toFixed(2)})`);
    console.log(['RATIO', `unlock ${(bytes / 1e6).toFixed(0)} MB tour, phase ${phase} vs JSON.parse`, median(r).toFixed(3), Math.min(...r).toFixed(3), Math.max(...r).toFixed(3), median(times).toFixed(0), median(parseRef).toFixed(0), 'ms', PAIRS, ''].join('\t'));
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(out, { recursive: true, force: true });
}
