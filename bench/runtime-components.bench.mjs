#!/usr/bin/env node
// Interface component benchmarks in headless Chromium (SwiftShader), each beside a reference run
// in the same page:
//  1. hotspot layer: one frame of placement with 500 hotspots in view (goal under 2 ms), against a
//     bare loop that projects 500 points and writes 500 transforms;
//  2. floor plan with 300 markers: its per-frame work and a zoom re-layout, against writing 300
//     transforms directly;
//  3. mosaic overlay on an 8192×4096 panorama: drawing three regions, against copying the source
//     into a canvas and reading the regions' boxes back (the least any overlay must do).
// Run after `npm run build` in frontend/:  node bench/runtime-components.bench.mjs [frames]
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, launchBrowser, serveFolder } from '../tests/e2e/lib/harness.mjs';
import { bandedPng, writeDemoAssets } from '../frontend/runtime/demo/generate-panoramas.mjs';

const FRAMES = Number(process.argv[2] ?? 300);
const FRONTEND = join(ROOT, 'frontend');
const GEN = join(FRONTEND, 'runtime', 'demo', 'generated');

writeDemoAssets(GEN);
const png = join(tmpdir(), 'trelluna-bench-8k.png');
writeFileSync(png, bandedPng(8192, 4096));
execFileSync('vips', ['copy', png, `${join(GEN, 'bench-8k.jpg')}[Q=90]`]);
writeFileSync(
  join(GEN, 'bench-components.html'),
  `<!doctype html><html><body style="margin:0"><div id="v" style="position:absolute;inset:0;overflow:hidden"></div>
<script src="../../../dist/runtime/skyweavejs.bundle.umd.js"></script></body></html>`,
);

const server = await serveFolder(FRONTEND);
const browser = await launchBrowser({ webgl: true });
const rows = [];
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/runtime/demo/generated/bench-components.html`);
  const result = await page.evaluate(async (frames) => {
    const S = window.SkyweaveJS;
    const container = document.getElementById('v');
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const time = (fn) => {
      const xs = [];
      for (let i = 0; i < frames; i++) {
        const t0 = performance.now();
        fn(i);
        xs.push(performance.now() - t0);
      }
      return median(xs);
    };
    new S.SkinManager({});
    const renderer = new S.PanoramaRenderer({ container });
    await renderer.loadPanorama({ url: 'bench-8k.jpg' });
    renderer.cameraController.setView({ hlookat: 0, vlookat: 0, fov: 90 });
    renderer.renderFrame();

    // 1. Hotspots.
    for (let i = 0; i < 500; i++) {
      renderer.hotspots.add({ id: `h${i}`, type: i % 2 ? 'info' : 'nav', title: `H${i}`, position: { hlookat: (i % 25) * 2.4 - 30, vlookat: Math.floor(i / 25) * 2 - 20 } });
    }
    const cam = renderer.camera;
    const hotspots = time((i) => {
      cam.rotation.y = (i % 10) * 0.001;
      cam.updateMatrixWorld();
      renderer.hotspots.update();
    });
    const still = time(() => renderer.hotspots.update());
    const refEls = [];
    const refLayer = document.createElement('div');
    container.appendChild(refLayer);
    for (let i = 0; i < 500; i++) refEls.push(refLayer.appendChild(document.createElement('div')));
    const pts = refEls.map((_, i) => [(i % 25) * 2.4 - 30, Math.floor(i / 25) * 2 - 20]);
    const hotspotRef = time((k) => {
      const m = cam.projectionMatrix.elements;
      const W = container.clientWidth;
      const H = container.clientHeight;
      for (let i = 0; i < 500; i++) {
        const h = (pts[i][0] + k * 0.001) * (Math.PI / 180);
        const v = pts[i][1] * (Math.PI / 180);
        const x = Math.cos(v) * Math.sin(h);
        const y = Math.sin(v);
        const z = -Math.cos(v) * Math.cos(h);
        const w = -z;
        const nx = (m[0] * x) / w;
        const ny = (m[5] * y) / w;
        refEls[i].style.transform = `translate(${(nx * W) / 2 + W / 2}px, ${(-ny * H) / 2 + H / 2}px) scale(1)`;
      }
    });
    renderer.hotspots.setClusterDistance(40);
    const clustered = time((i) => {
      cam.rotation.y = (i % 10) * 0.001;
      cam.updateMatrixWorld();
      renderer.hotspots.update();
    });
    renderer.hotspots.clear();
    refLayer.remove();

    // 2. Floor plan with 300 markers.
    const scenes = Array.from({ length: 300 }, (_, i) => ({ id: `s${i}`, mapPosition: { x: (i % 20) / 20 + 0.02, y: Math.floor(i / 20) / 15 + 0.03 }, mapHeading: i }));
    let current = scenes[0];
    const tour = {
      getAllScenes: () => scenes,
      getCurrentScene: () => current,
      goTo: () => undefined,
      on: () => () => undefined,
      renderer,
    };
    const fp = new S.FloorPlan(container, tour, { image: undefined, plans: [{ id: 'f', name: 'F' }] });
    fp.frame();
    const fpFrame = time((i) => {
      renderer.cameraController.setView({ hlookat: i % 360 });
      fp.frame();
    });
    const fpZoom = time((i) => fp.setZoom(1 + (i % 7) * 0.5, 100, 80));
    const markers = [...fp.markers.values()];
    const fpRef = time((i) => {
      for (const m of markers) m.style.transform = `translate(-50%, -50%) scale(${(1 + (i % 7) * 0.1).toFixed(3)})`;
    });
    fp.dispose();

    // 3. Mosaic overlay on the 8K panorama.
    const regions = [
      { id: 'a', kind: 'pixelate', strength: 32, lat: 0, lng: 30, widthDeg: 20, heightDeg: 15 },
      { id: 'b', kind: 'blur', strength: 20, lat: 10, lng: 90, widthDeg: 20, heightDeg: 15 },
      { id: 'c', kind: 'solid', strength: 0, color: '#000000', lat: -20, lng: 150, widthDeg: 20, heightDeg: 15 },
    ];
    const overlay = renderer.getMosaicOverlay();
    const runs = 5;
    const mosaic = [];
    const mosaicRef = [];
    const img = renderer.getCurrentTexture().image;
    for (let r = 0; r < runs; r++) {
      overlay.setSourceTexture(renderer.getCurrentTexture());
      let t0 = performance.now();
      overlay.setRegions(regions.map((x) => ({ ...x, id: `${x.id}${r}` })));
      mosaic.push(performance.now() - t0);
      t0 = performance.now();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d', { willReadFrequently: true });
      ctx.drawImage(img, 0, 0);
      for (const x of regions) ctx.getImageData(Math.round(((x.lng - x.widthDeg / 2) / 360) * img.width), Math.round(((90 - x.lat - x.heightDeg / 2) / 180) * img.height), Math.round((x.widthDeg / 360) * img.width), Math.round((x.heightDeg / 180) * img.height));
      mosaicRef.push(performance.now() - t0);
    }
    renderer.renderFrame();
    const tFrame0 = performance.now();
    for (let i = 0; i < 20; i++) renderer.renderFrame();
    const frameWith = (performance.now() - tFrame0) / 20;
    overlay.setVisible(false);
    const tFrame1 = performance.now();
    for (let i = 0; i < 20; i++) renderer.renderFrame();
    const frameWithout = (performance.now() - tFrame1) / 20;
    return {
      hotspots, hotspotRef, clustered, still, fpFrame, fpZoom, fpRef,
      mosaic: median(mosaic), mosaicRef: median(mosaicRef), frameWith, frameWithout,
      overlayW: overlay.overlayW,
    };
  }, FRAMES);
  const r = result;
  const f = (x) => x.toFixed(3);
  rows.push(['hotspot layer, 500 in view (ms/frame)', f(r.hotspots), f(r.hotspotRef), (r.hotspots / r.hotspotRef).toFixed(2)]);
  rows.push(['hotspot layer, 500 in view, still camera (ms/frame)', f(r.still), f(r.hotspotRef), (r.still / r.hotspotRef).toFixed(2)]);
  rows.push(['hotspot layer, 500 with clustering (ms/frame)', f(r.clustered), f(r.hotspotRef), (r.clustered / r.hotspotRef).toFixed(2)]);
  rows.push(['floor plan, 300 markers, per frame (ms)', f(r.fpFrame), f(r.fpRef), (r.fpFrame / r.fpRef).toFixed(2)]);
  rows.push(['floor plan, 300 markers, zoom re-layout (ms)', f(r.fpZoom), f(r.fpRef), (r.fpZoom / r.fpRef).toFixed(2)]);
  rows.push([`mosaic, 3 regions on 8K (overlay ${r.overlayW} wide) (ms)`, f(r.mosaic), f(r.mosaicRef), (r.mosaic / r.mosaicRef).toFixed(2)]);
  rows.push(['render frame with / without mosaic overlay (ms)', f(r.frameWith), f(r.frameWithout), (r.frameWith / r.frameWithout).toFixed(2)]);
  await page.close();
} finally {
  await browser.close();
  await server.close();
}
console.log(['measure', 'ours', 'reference', 'ratio'].join('\t'));
for (const row of rows) console.log(row.join('\t'));
// Medians of every frame, warm in one page on both sides.
for (const [name, ours, ref, ratio] of rows) console.log(['RATIO', name, ratio, '', '', ours, ref, 'ms', FRAMES, 'medians of frames'].join('\t'));
