#!/usr/bin/env node
// The export build and the browser's one-file page, loaded from the front end's sources through Vite:
//  1. `build` of a 500-scene tour with 10 hotspots a scene (desktop branch: assets by path) against a
//     plain JSON.stringify of the project document, in interleaved pairs (goal: at most 3×);
//  2. the export dialog's single-file estimate for the same tour with 500 stored pictures: the
//     reference scan and `estimateSinglefileBytes` as the dialog runs them when the project and
//     the options change, against the same plain JSON.stringify (goal: under 16 ms, one frame);
//     and one option change clicked in the mounted dialog of the editor's build in headless
//     Chromium (the dialog then re-runs only the sum), until Vue's update has run;
//  3. `buildSinglefileHtml` for 50 and 150 MiB of assets, with and without a password, each in a
//     fresh process, reporting time and peak memory (both should grow in proportion to the size).
// Run: node bench/export-build.bench.mjs [pairs]   (BENCH_PAIRS, default 9; BENCH_QUICK=1: 10/30 MiB)
// The mounted dialog needs the editor's build (frontend/dist, `npm run build`).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const FRONTEND = join(ROOT, 'frontend');
const require = createRequire(join(FRONTEND, 'package.json'));
// The front end's Vue (a CommonJS entry, so not through Vite's loader); toRaw reads any copy's proxies.
const { toRaw } = require('vue');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

async function loadModules(paths) {
  const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);
  const server = await createServer({
    root: FRONTEND,
    configFile: join(FRONTEND, 'vite.config.ts'),
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
  });
  const mods = [];
  for (const p of paths) mods.push(await server.ssrLoadModule(p));
  return { mods, close: () => server.close() };
}

function tourScenes(count, hotspots) {
  const scenes = [];
  for (let i = 0; i < count; i++) {
    scenes.push({
      id: `scene_${i}`,
      title: `Room ${i} – 会議室`,
      initialView: { yaw: i % 360, pitch: 0, fov: 75 },
      source: { url: `asset:pano_${i}` },
      mapPosition: { x: i % 50, y: Math.floor(i / 50) },
      data: { panoEdit: { roll: 0, pitch: i % 7 === 0 ? 3 : 0, mosaics: [] } },
      hotspots: Array.from({ length: hotspots }, (_, h) =>
        h % 3 === 0
          ? { id: `h${i}_${h}`, type: 'nav', yaw: h * 30, pitch: -5, targetSceneId: `scene_${(i + 1) % count}`, title: `Go ${h}` }
          : { id: `h${i}_${h}`, type: 'info', yaw: h * 30, pitch: 5, title: `Card ${h}`, content: `<p>Text <b>${h}</b> about room ${i}.</p>`, images: [] },
      ),
    });
  }
  return scenes;
}

function assetRecord(i) {
  const id = `pano_${i}`;
  return { id, type: 'panorama', fileName: `Pano ${i}.jpg`, mime: 'image/jpeg', size: 9_000_000, width: 8192, height: 4096, blobUrl: '', filePath: `/cache/assets/${id}_Pano_${i}.jpg` };
}

/** The 500-scene tour with its 500 panoramas in fresh stores, and the plain serialisation to compare with. */
async function bigProject(paths) {
  const { mods, close } = await loadModules(['pinia', '/stores/project.ts', '/stores/assets.ts', ...paths]);
  const [pinia, { useProjectStore }, { useAssetStore }, ...rest] = mods;
  pinia.setActivePinia(pinia.createPinia());
  const project = useProjectStore();
  const assets = useAssetStore();
  for (let i = 0; i < 500; i++) assets.assets.set(`pano_${i}`, assetRecord(i));
  project.scenes = tourScenes(500, 10);
  const doc = () => ({ meta: project.meta, tour: { scenes: project.scenes, settings: project.settings }, skin: project.skin, skinLayout: project.skinLayout });
  return { project, assets, doc, mods: rest, close };
}

// Option changes a user makes in the dialog, in turn.
const OPTION_CHANGES = [
  { maxImageSize: 4096, jpegQuality: 85, imageFormat: 'jpeg' },
  { maxImageSize: 4096, jpegQuality: 85, imageFormat: 'webp' },
  { maxImageSize: 2048, jpegQuality: 85, imageFormat: 'webp' },
  { maxImageSize: 2048, jpegQuality: 60, imageFormat: 'webp', password: 'pw' },
];

async function estimatePairs(runs) {
  const { project, assets, doc, mods, close } = await bigProject(['/export/build.ts', '/export/dialogOptions.ts']);
  const [{ collectReferencedAssetIds }, { estimateSinglefileBytes, scenesForExport }] = mods;
  const ours = [];
  const ref = [];
  let sink = 0;
  for (let i = 0; i < runs + 3; i++) {
    let t = performance.now();
    sink += JSON.stringify(doc()).length;
    const r = performance.now() - t;
    t = performance.now();
    // What the dialog does when both its inputs change: the scan of the raw project, then the sum.
    const settings = toRaw(project.settings);
    const ids = collectReferencedAssetIds(scenesForExport(toRaw(project.scenes), settings), settings, toRaw(project.skinLayout), toRaw(project.mobileSkinLayout));
    sink += estimateSinglefileBytes(assets.assets.values(), ids, 2_300_000, OPTION_CHANGES[i % OPTION_CHANGES.length]);
    const o = performance.now() - t;
    if (i >= 3) {
      ref.push(r);
      ours.push(o);
    }
  }
  await close();
  if (!sink) throw new Error('nothing measured');
  const ratios = ours.map((o, i) => o / ref[i]);
  return { ours: median(ours), ref: median(ref), ratio: median(ratios), lo: quantile(ratios, 0.1), hi: quantile(ratios, 0.9) };
}

/** One format click in the mounted dialog of the editor's build, until Vue has re-rendered the estimate. */
async function mountedEstimate(runs) {
  const dist = join(FRONTEND, 'dist');
  if (!existsSync(join(dist, 'index.html'))) return null;
  const { launchBrowser, serveFolder } = await import('../tests/e2e/lib/harness.mjs');
  const server = await serveFolder(dist);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(() => localStorage.setItem('trelluna.locale', 'en'));
    await page.goto(`${server.url}/index.html`);
    await page.getByTestId('app-frame').waitFor({ timeout: 60000 });
    await page.evaluate(
      ({ scenes, records }) => {
        const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
        for (const r of records) stores.get('assets').assets.set(r.id, r);
        stores.get('project').scenes = scenes;
      },
      { scenes: tourScenes(500, 10), records: Array.from({ length: 500 }, (_, i) => assetRecord(i)) },
    );
    await page.keyboard.press('Control+e');
    await page.getByTestId('export-mode-singlefile').click({ timeout: 60000 });
    await page.getByTestId('export-size').waitFor();
    await page.waitForTimeout(500);
    return await page.evaluate(async (runs) => {
      const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
      const project = stores.get('project');
      const doc = () => ({ meta: project.meta, tour: { scenes: project.scenes, settings: project.settings }, skin: project.skin, skinLayout: project.skinLayout });
      const webp = document.querySelector('[data-testid=export-webp]');
      const formats = [webp, webp.previousElementSibling];
      const size = () => document.querySelector('[data-testid=export-size] b').textContent;
      const ours = [];
      const ref = [];
      for (let i = 0; i < runs + 3; i++) {
        const before = size();
        let t = performance.now();
        formats[i % 2].click();
        // Vue's update runs in the microtask the click queued, before this one.
        await Promise.resolve();
        const o = performance.now() - t;
        if (size() === before) throw new Error('the estimate did not change on the click');
        t = performance.now();
        JSON.stringify(doc());
        const r = performance.now() - t;
        if (i >= 3) {
          ours.push(o);
          ref.push(r);
        }
        await new Promise((done) => setTimeout(done, 20));
      }
      return { ours, ref };
    }, runs);
  } finally {
    await browser.close();
    await server.close();
  }
}

async function buildPairs(pairs) {
  const { doc, mods, close } = await bigProject(['/export/build.ts']);
  const [{ build }] = mods;
  const ours = [];
  const ref = [];
  for (let i = 0; i < pairs + 1; i++) {
    let t = performance.now();
    JSON.stringify(doc());
    const r = performance.now() - t;
    t = performance.now();
    await build(true, 'en', () => false, '', false, false, true);
    const o = performance.now() - t;
    if (i > 0) {
      ref.push(r);
      ours.push(o);
    }
  }
  await close();
  const ratios = ours.map((o, i) => o / ref[i]);
  return { ours: median(ours), ref: median(ref), ratio: median(ratios), lo: quantile(ratios, 0.1), hi: quantile(ratios, 0.9) };
}

async function singleFile(mib, password) {
  const { mods, close } = await loadModules(['/export/singleFile.ts']);
  const [{ buildSinglefileHtml }] = mods;
  // Ten assets of equal size; their Base64 text is what the page embeds.
  const per = Math.floor((mib * 1024 * 1024) / 10);
  const assets = Array.from({ length: 10 }, (_, i) => ({ id: `a${i}`, fileName: `p${i}.jpg`, dataBase64: Buffer.alloc(per, i).toString('base64') }));
  const plainTourJson = JSON.stringify({ scenes: assets.map((a) => ({ id: a.id, source: { url: `images/${a.id}_${a.fileName}` } })) });
  const result = { plainTourJson, tourJson: plainTourJson, skinCss: '', htmlTemplate: '<html>{{SKIN_CSS}}{{TOUR_JSON}}{{RUNTIME_TAG}}</html>', assets, assetSources: [], tempDir: null, panoramaAssetIds: [], thumbnailNeededAssetIds: [], missingAssets: [] };
  const before = process.memoryUsage().rss;
  const t = performance.now();
  const page = await buildSinglefileHtml(result, password, 'window.SkyweaveJS={};');
  const ms = performance.now() - t;
  const length = page.length;
  await close();
  return { ms, length, peakMiB: process.resourceUsage().maxRSS / 1024, baseMiB: before / 1048576 };
}

if (process.argv[2] === '--single') {
  const r = await singleFile(Number(process.argv[3]), process.argv[4] || '');
  process.stdout.write(JSON.stringify(r));
  process.exit(0);
}

const PAIRS = Math.max(5, Number(process.argv[2] ?? process.env.BENCH_PAIRS ?? 9));
const b = await buildPairs(PAIRS);
console.log(
  `build 500 scenes × 10 hotspots: ${b.ours.toFixed(1)} ms vs JSON.stringify ${b.ref.toFixed(1)} ms → ${b.ratio.toFixed(2)}× (p10–p90 ${b.lo.toFixed(2)}–${b.hi.toFixed(2)}; goal ≤ 3×)`,
);
console.log(['RATIO', 'export build 500×10 vs JSON.stringify', b.ratio, b.lo, b.hi, b.ours.toFixed(1), b.ref.toFixed(1), 'ms', PAIRS, 'goal ≤ 3'].join('\t'));
const ESTIMATE_RUNS = PAIRS * 5;
const e = await estimatePairs(ESTIMATE_RUNS);
console.log(
  `single-file estimate per option change, 500 scenes × 10 hotspots, 500 pictures: ${e.ours.toFixed(2)} ms vs JSON.stringify ${e.ref.toFixed(2)} ms → ${e.ratio.toFixed(2)}× (p10–p90 ${e.lo.toFixed(2)}–${e.hi.toFixed(2)}; goal under 16 ms)`,
);
console.log(['RATIO', 'single-file estimate (scan + sum) 500×10 vs JSON.stringify', e.ratio, e.lo, e.hi, e.ours.toFixed(2), e.ref.toFixed(2), 'ms', ESTIMATE_RUNS, 'goal < 16 ms'].join('\t'));
const m = await mountedEstimate(ESTIMATE_RUNS);
if (m) {
  const ratios = m.ours.map((o, i) => o / m.ref[i]);
  const [mo, mr, mrat] = [median(m.ours), median(m.ref), median(ratios)];
  console.log(
    `estimate in the mounted dialog, one format click: ${mo.toFixed(2)} ms (p10–p90 ${quantile(m.ours, 0.1).toFixed(2)}–${quantile(m.ours, 0.9).toFixed(2)}) vs JSON.stringify in the page ${mr.toFixed(2)} ms → ${mrat.toFixed(2)}× (goal under 16 ms)`,
  );
  console.log(['RATIO', 'export dialog format click 500×10, mounted, vs JSON.stringify', mrat, quantile(ratios, 0.1), quantile(ratios, 0.9), mo.toFixed(2), mr.toFixed(2), 'ms', ESTIMATE_RUNS, 'goal < 16 ms'].join('\t'));
} else console.log('estimate in the mounted dialog: skipped (no frontend/dist; run npm run build)');
const sizes = process.env.BENCH_QUICK === '1' ? [10, 30] : [50, 150];
for (const password of ['', 'pw']) {
  const rows = sizes.map((mib) => ({
    mib,
    ...JSON.parse(execFileSync(process.execPath, [fileURLToPath(import.meta.url), '--single', String(mib), password], { maxBuffer: 1 << 20 }).toString()),
  }));
  const [small, large] = rows;
  const growth = sizes[1] / sizes[0];
  const timeGrowth = large.ms / small.ms / growth;
  console.log(['RATIO', `single-file page${password ? ' with password' : ''}: time growth per size growth`, timeGrowth, '', '', large.ms.toFixed(0), small.ms.toFixed(0), 'ms', 1, `${sizes[1]} vs ${sizes[0]} MiB; 1 = linear`].join('\t'));
  console.log(
    `single file${password ? ' with password' : ''}: ` +
      rows.map((r) => `${r.mib} MiB ${r.ms.toFixed(0)} ms, peak ${r.peakMiB.toFixed(0)} MiB`).join('; ') +
      ` → time ×${(large.ms / small.ms).toFixed(2)}, peak above start ×${((large.peakMiB - large.baseMiB) / (small.peakMiB - small.baseMiB)).toFixed(2)} for ×${growth} the size`,
  );
}
