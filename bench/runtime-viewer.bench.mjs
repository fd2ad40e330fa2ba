#!/usr/bin/env node
// Viewer runtime benchmarks in headless Chromium (SwiftShader), each against a reference measured
// in the same run:
//  1. page start → first frame of an 8192×4096 photo-like JPEG panorama, one-file build vs a
//     minimal three.js page that only loads and draws the same texture with the runtime's texture
//     settings (linear filters, no mipmaps, the same size limit and sphere) (goal ≤ 1.2×);
//  2. click → neighbour on screen, prefetched vs not (goal: no wait beyond the transition);
//  3. sizes of both builds, minified, gzip and brotli.
// Run after `npm run build` in frontend/ and the host build (for the photo-like source):
//   node bench/runtime-viewer.bench.mjs [pairs]      (BENCH_PAIRS, default 7; at least 5)
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { writeDemoAssets } from '../frontend/runtime/demo/generate-panoramas.mjs';

const RUNS = Math.max(5, Number(process.argv[2] ?? process.env.BENCH_PAIRS ?? 7));
const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
const FRONTEND = join(ROOT, 'frontend');
const GEN = join(FRONTEND, 'runtime', 'demo', 'generated');
const DIST = join(FRONTEND, 'dist', 'runtime');

writeDemoAssets(GEN);
// Photo-like detail and grain (about 3.5 bits a pixel at Q90), decoded like a real panorama.
console.log(execFileSync(join(BUILD, 'bench', 'image_processing_bench'), ['make-photo', join(GEN, 'bench-8k.jpg'), '8192', '4096']).toString().trim());
copyFileSync(join(GEN, 'bench-8k.jpg'), join(GEN, 'bench-8k-b.jpg'));

const READ_BACK = `
  function readBack(gl) {
    const px = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    window.firstFrame = performance.now();
  }`;

writeFileSync(
  join(GEN, 'bench-reference.html'),
  `<!doctype html><html><body style="margin:0"><div id="v" style="position:absolute;inset:0"></div>
<script type="importmap">{"imports":{"three":"../../../node_modules/three/build/three.module.min.js"}}</script>
<script type="module">
  import * as THREE from 'three';
  ${READ_BACK}
  const el = document.getElementById('v');
  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setSize(el.clientWidth, el.clientHeight);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  el.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(75, el.clientWidth / el.clientHeight, 0.1, 1100);
  new THREE.TextureLoader().load('bench-8k.jpg', (t) => {
    // The runtime's texture settings: linear filters, no mipmaps, at most the GPU's texture size.
    t.colorSpace = THREE.SRGBColorSpace;
    t.magFilter = THREE.LinearFilter;
    t.minFilter = THREE.LinearFilter;
    t.generateMipmaps = false;
    const max = renderer.capabilities.maxTextureSize;
    if (t.image.width > max || t.image.height > max) {
      const k = Math.min(max / t.image.width, max / t.image.height);
      const c = document.createElement('canvas');
      c.width = Math.floor(t.image.width * k);
      c.height = Math.floor(t.image.height * k);
      const ctx = c.getContext('2d');
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(t.image, 0, 0, c.width, c.height);
      t.image = c;
    }
    const g = new THREE.SphereGeometry(500, 60, 40);
    g.scale(-1, 1, 1);
    scene.add(new THREE.Mesh(g, new THREE.MeshBasicMaterial({ map: t })));
    renderer.render(scene, camera);
    readBack(renderer.getContext());
  });
</script></body></html>`,
);

writeFileSync(
  join(GEN, 'bench-runtime.html'),
  `<!doctype html><html><body style="margin:0"><div id="v" style="position:absolute;inset:0"></div>
<script src="../../../dist/runtime/skyweavejs.bundle.umd.js"></script>
<script>
  ${READ_BACK}
  const renderer = new SkyweaveJS.PanoramaRenderer({ container: document.getElementById('v') });
  renderer.loadPanorama({ url: 'bench-8k.jpg' }).then(() => {
    renderer.renderFrame();
    readBack(renderer.renderer.getContext());
  });
</script></body></html>`,
);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serveFolder(FRONTEND);
const browser = await launchBrowser({ webgl: true });
try {
  const firstFrame = async (file) => {
    const page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.goto(`${server.url}/runtime/demo/generated/${file}`);
    const t = await page.waitForFunction(() => window.firstFrame, null, { timeout: 120000 }).then((h) => h.jsonValue());
    await page.close();
    return t;
  };
  const ref = [];
  const ours = [];
  for (let i = 0; i < RUNS; i++) {
    // Interleaved pairs, alternating who goes first.
    if (i % 2 === 0) {
      ref.push(await firstFrame('bench-reference.html'));
      ours.push(await firstFrame('bench-runtime.html'));
    } else {
      ours.push(await firstFrame('bench-runtime.html'));
      ref.push(await firstFrame('bench-reference.html'));
    }
  }

  // Click → neighbour shown, with and without the idle-time prefetch.
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/runtime/demo/umd.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true', null, { timeout: 60000 });
  const navigation = await page.evaluate(async (runs) => {
    const { tour, renderer } = window.demo;
    const duration = tour.getSettings().transitionDuration;
    const nav = (target) => [{ id: `h_${target}`, type: 'nav', targetSceneId: target, position: { hlookat: 0, vlookat: 0 } }];
    const out = { duration, prefetched: [], cold: [] };
    for (let i = 0; i < runs; i++) {
      for (const prefetch of [true, false]) {
        const a = `bench_a_${i}_${prefetch}`;
        const b = `bench_b_${i}_${prefetch}`;
        const q = `?run=${i}-${prefetch}`;
        tour.addScene({ id: a, source: { url: `generated/bench-8k.jpg${q}` }, hotspots: prefetch ? nav(b) : [] });
        tour.addScene({ id: b, source: { url: `generated/bench-8k-b.jpg${q}` } });
        await tour.goTo(a, { transition: 'none' });
        if (prefetch) {
          while (!renderer.textureCache.has(`generated/bench-8k-b.jpg${q}`)) await new Promise((r) => setTimeout(r, 50));
        }
        const t0 = performance.now();
        await tour.goTo(b);
        (prefetch ? out.prefetched : out.cold).push(performance.now() - t0 - 2 * duration);
      }
    }
    return out;
  }, RUNS);
  await page.close();

  const sizes = ['skyweavejs.module.js', 'skyweavejs.bundle.umd.js'].map((name) => {
    const buf = readFileSync(join(DIST, name));
    return { name, raw: buf.length, gzip: gzipSync(buf, { level: 9 }).length, brotli: brotliCompressSync(buf).length };
  });

  const mr = median(ref);
  const mo = median(ours);
  const ratios = ours.map((o, i) => o / ref[i]);
  const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
  console.log('\nfirst frame of an 8192×4096 JPEG (median of', RUNS, 'interleaved pairs, ms from page start)');
  console.log(`  minimal three.js page   ${mr.toFixed(0)} (${range(ref)})`);
  console.log(`  SkyweaveJS one-file     ${mo.toFixed(0)} (${range(ours)})   ratio ${median(ratios).toFixed(2)}× (pairs ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}; goal ≤ 1.20×)`);
  console.log(['RATIO', 'runtime first frame vs minimal three.js page', median(ratios).toFixed(3), Math.min(...ratios).toFixed(3), Math.max(...ratios).toFixed(3), mo.toFixed(0), mr.toFixed(0), 'ms', RUNS, ''].join('\t'));
  console.log(`\nclick → neighbour shown, time beyond the ${navigation.duration} ms × 2 transition (median ms)`);
  console.log(`  prefetched              ${median(navigation.prefetched).toFixed(0)}`);
  console.log(`  not prefetched          ${median(navigation.cold).toFixed(0)}`);
  console.log('\nbuild sizes (bytes)');
  for (const s of sizes) console.log(`  ${s.name.padEnd(26)} raw ${s.raw}  gzip ${s.gzip}  brotli ${s.brotli}`);
  mkdirSync(join(ROOT, 'test-artifacts'), { recursive: true });
  writeFileSync(join(ROOT, 'test-artifacts', 'bench-runtime.json'), JSON.stringify({ ref, ours, navigation, sizes }, null, 2));
} finally {
  await browser.close();
  await server.close();
}
