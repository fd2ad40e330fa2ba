#!/usr/bin/env node
// The export build and the browser's one-file page, loaded from the front end's sources through Vite:
//  1. `build` of a 500-scene tour with 10 hotspots a scene (desktop branch: assets by path) against a
//     plain JSON.stringify of the project document, in interleaved pairs (goal: at most 3×);
//  2. `buildSinglefileHtml` for 50 and 150 MiB of assets, with and without a password, each in a
//     fresh process, reporting time and peak memory (both should grow in proportion to the size).
// Run: node bench/export-build.bench.mjs [pairs]   (BENCH_PAIRS, default 9; BENCH_QUICK=1: 10/30 MiB)
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const FRONTEND = join(ROOT, 'frontend');
const require = createRequire(join(FRONTEND, 'package.json'));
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

async function buildPairs(pairs) {
  const { mods, close } = await loadModules(['pinia', '/stores/project.ts', '/stores/assets.ts', '/export/build.ts']);
  const [pinia, { useProjectStore }, { useAssetStore }, { build }] = mods;
  pinia.setActivePinia(pinia.createPinia());
  const project = useProjectStore();
  const assets = useAssetStore();
  const scenes = tourScenes(500, 10);
  for (let i = 0; i < 500; i++) {
    const id = `pano_${i}`;
    assets.assets.set(id, { id, type: 'panorama', fileName: `Pano ${i}.jpg`, mime: 'image/jpeg', size: 1, blobUrl: '', filePath: `/cache/assets/${id}_Pano_${i}.jpg` });
  }
  project.scenes = scenes;
  const doc = () => ({ meta: project.meta, tour: { scenes: project.scenes, settings: project.settings }, skin: project.skin, skinLayout: project.skinLayout });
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
