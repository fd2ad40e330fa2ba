#!/usr/bin/env node
// The exported page in headless Chromium (SwiftShader): time from loading the page in a frame to the
// first frame drawn after its "tl360-tour-ready" message, against a minimal page that loads the
// same runtime bundle and the same first panorama and reports when the runtime has loaded it
// (goal ≤ 1.3×), for a tour of two scenes and one of 500. Both pages are served from the folder
// the host's export_tour wrote, with the browser cache off, in interleaved pairs.
// Run after `npm run build` in frontend/ and the host build:
//   node bench/exported-page.bench.mjs [pairs]      (BENCH_PAIRS, default 7; at least 5)
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { exportFolder, loadExportBuilders } from '../tests/e2e/lib/exportedPage.mjs';

const RUNS = Math.max(5, Number(process.argv[2] ?? process.env.BENCH_PAIRS ?? 7));
const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A photo-like 4096×2048 panorama (the size of a typical exported start scene).
const photo = join(BUILD, 'bench', 'exported-page-pano.jpg');
execFileSync(join(BUILD, 'bench', 'image_processing_bench'), ['make-photo', photo, '4096', '2048']);
const base64 = readFileSync(photo).toString('base64');

// A small thumbnail, the same bytes under every scene's own name (each scene its own address).
const thumb = join(BUILD, 'bench', 'exported-page-thumb.jpg');
execFileSync(join(BUILD, 'bench', 'image_processing_bench'), ['make-photo', thumb, '320', '160']);
const thumbBase64 = readFileSync(thumb).toString('base64');

const builders = await loadExportBuilders();
const template = builders.buildHtmlTemplate({ title: 'Bench', language: 'en', passwordProtected: false, autoStart: true });

// Two tours: the two-scene one, and one of 500 scenes as a large export makes them (a thumbnail
// each, hotspots with rich text), both starting on the same 4096×2048 panorama.
const twoScenes = {
  scenes: [
    { id: 's1', title: 'One', source: { url: 'images/p1_pano.jpg' } },
    { id: 's2', title: 'Two', source: { url: 'images/p1_pano.jpg' } },
  ],
  settings: {},
};
const manyImages = { p1: { fileName: 'pano.jpg', base64 } };
const manyScenes = { scenes: [], settings: {} };
for (let i = 1; i <= 500; i++) {
  manyImages[`t${i}`] = { fileName: 'thumb.jpg', base64: thumbBase64 };
  manyScenes.scenes.push({
    id: `s${i}`,
    title: `Raum ${i}`,
    thumbnail: `images/t${i}_thumb.jpg`,
    source: { url: i === 1 ? 'images/p1_pano.jpg' : `images/p${i}_pano.jpg`, previewUrl: `images/t${i}_thumb.jpg` },
    initialView: { hlookat: (i * 7) % 360, vlookat: 0, fov: 75 },
    hotspots: Array.from({ length: 8 }, (_, j) => ({
      id: `h_${i}_${j}`,
      type: j % 2 ? 'info' : 'scene',
      position: { hlookat: j * 40 - 160, vlookat: (j % 3) * 5 },
      title: `Hotspot ${j}`,
      content: '<p>Ein Absatz mit <b>Text</b>, der die Karte füllt.</p>'.repeat(6),
      targetSceneId: `s${(i % 500) + 1}`,
    })),
  });
}

const tours = [
  { name: 'exported page ready vs minimal runtime page', scenes: 2, tour: twoScenes, images: { p1: { fileName: 'pano.jpg', base64 } } },
  { name: 'exported 500-scene page ready vs minimal page of its first scene', scenes: 500, tour: manyScenes, images: manyImages },
];

// The reference: the runtime bundle, a renderer and a tour with the same first scene, nothing else.
const referencePage = (tour) => `<!DOCTYPE html><html><head><meta charset="UTF-8"><style>html,body{margin:0;height:100%;overflow:hidden;background:#000}#pano{width:100vw;height:100vh}</style>
<script defer src="skyweavejs.bundle.umd.js"></script></head><body><div id="pano"></div><script>
document.addEventListener('DOMContentLoaded', function () {
  var S = window.SkyweaveJS;
  var renderer = new S.PanoramaRenderer({ container: document.getElementById('pano') });
  var tour = new S.TourManager(renderer, ${JSON.stringify(tour)}, {
    onLoadEnd: function () { parent.postMessage({ type: 'tl360-tour-ready' }, '*'); },
  });
  tour.start();
});
</script></body></html>`;
// The frame host: loads one page in a frame and notes when the frame after its ready message has
// been drawn. The first scene is on screen only then: its upload to the GPU runs in the first frame
// the renderer draws, which may come before the message is handled or after it, depending on how
// busy the page was; timing that frame for both pages alike keeps either from skipping it.
const hostPage = `<!DOCTYPE html><body style="margin:0"><script>
addEventListener('message', function (e) {
  if (!e.data || e.data.type !== 'tl360-tour-ready') return;
  requestAnimationFrame(function () { setTimeout(function () { window.readyAt = performance.now() - window.t0; }, 0); });
});
var f = document.createElement('iframe');
f.style.cssText = 'border:0;width:1280px;height:800px';
window.t0 = performance.now();
f.src = new URLSearchParams(location.search).get('page');
document.body.appendChild(f);
</script></body>`;

const browser = await launchBrowser({ webgl: true });
try {
  for (const { name, scenes, tour, images } of tours) {
    const out = exportFolder({ tour, template, images });
    const first = tour.scenes.length > 2 ? { scenes: [tour.scenes[0]], settings: {} } : tour;
    writeFileSync(join(out.site, 'reference.html'), referencePage(first));
    writeFileSync(join(out.site, 'host.html'), hostPage);
    const server = await serveFolder(out.site);
    try {
      const timeToReady = async (pageName) => {
        const page = await browser.context.newPage();
        await page.setViewportSize({ width: 1280, height: 800 });
        const cdp = await browser.context.newCDPSession(page);
        await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
        await page.goto(`${server.url}/host.html?page=${pageName}`);
        const t = await page.waitForFunction(() => window.readyAt, null, { timeout: 120000 }).then((h) => h.jsonValue());
        await page.close();
        return t;
      };
      // One unmeasured run of each, so neither pays for the browser's first start-up.
      await timeToReady('reference.html');
      await timeToReady('index.html');
      const ref = [];
      const ours = [];
      for (let i = 0; i < RUNS; i++) {
        // Interleaved pairs, alternating who goes first.
        if (i % 2 === 0) {
          ref.push(await timeToReady('reference.html'));
          ours.push(await timeToReady('index.html'));
        } else {
          ours.push(await timeToReady('index.html'));
          ref.push(await timeToReady('reference.html'));
        }
      }
      const ratios = ours.map((o, i) => o / ref[i]);
      const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
      const html = statSync(join(out.site, 'index.html')).size;
      console.log(`\ntime to "tl360-tour-ready", ${scenes} scenes, 4096×2048 JPEG first (median of ${RUNS} interleaved pairs, ms from frame creation)`);
      console.log(`  minimal runtime page    ${median(ref).toFixed(0)} (${range(ref)})`);
      console.log(
        `  exported page           ${median(ours).toFixed(0)} (${range(ours)})   ratio ${median(ratios).toFixed(2)}× (pairs ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}; goal ≤ 1.30×); index.html ${(html / 1e6).toFixed(2)} MB`,
      );
      console.log(
        ['RATIO', name, median(ratios).toFixed(3), Math.min(...ratios).toFixed(3), Math.max(...ratios).toFixed(3),
          median(ours).toFixed(0), median(ref).toFixed(0), 'ms', RUNS, ''].join('\t'),
      );
    } finally {
      await server.close();
      out.remove();
    }
  }
} finally {
  await browser.close();
}
