#!/usr/bin/env node
// Automatic linking on 300 placed scenes (the dock's dialog recomputes it on every option change),
// against a bare all-pairs loop that measures every distance and sorts each scene's neighbours —
// the least any nearest-neighbour linking must do. Runs interleave; figures are medians.
// Goal: at most 3× the reference and under 16 ms.
// Run from the repository root:  node bench/scenes-autolink.bench.mjs [rounds]
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const require = createRequire(join(ROOT, 'frontend', 'package.json'));
const { rolldown } = await import(require.resolve('rolldown'));

const ROUNDS = Number(process.argv[2] ?? 200);
const bundle = await rolldown({ input: join(ROOT, 'frontend/editor/scenes/floorplan/autoLink.ts'), platform: 'node' });
const { output } = await bundle.generate({ format: 'esm' });
const { computeAutoLinks, DEFAULT_AUTO_LINK_OPTIONS } = await import(`data:text/javascript;base64,${Buffer.from(output[0].code).toString('base64')}`);

// A deterministic scatter of 300 scenes over a 2000 × 1500 map.
let seed = 7;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const W = 2000;
const H = 1500;
const scenes = Array.from({ length: 300 }, (_, i) => ({
  id: `scene_${i}`,
  title: `Scene ${i}`,
  mapPosition: { x: rand(), y: rand() },
  mapHeading: Math.round(rand() * 360 - 180),
  hotspots: [],
}));

function reference() {
  const limit = DEFAULT_AUTO_LINK_OPTIONS.maxDistanceNorm * Math.hypot(W, H);
  let kept = 0;
  for (const a of scenes) {
    const near = [];
    for (const b of scenes) {
      if (b === a) continue;
      const dx = (b.mapPosition.x - a.mapPosition.x) * W;
      const dy = (b.mapPosition.y - a.mapPosition.y) * H;
      const d = Math.sqrt(dx * dx + dy * dy);
      if (d <= limit) near.push(d);
    }
    near.sort((p, q) => p - q);
    kept += near.length;
  }
  return kept;
}

const subject = () => computeAutoLinks(scenes, W, H, DEFAULT_AUTO_LINK_OPTIONS).length;

const time = (fn) => {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
};
for (let i = 0; i < 20; i++) {
  reference();
  subject();
}
const ref = [];
const sub = [];
for (let i = 0; i < ROUNDS; i++) {
  if (i % 2) {
    ref.push(time(reference));
    sub.push(time(subject));
  } else {
    sub.push(time(subject));
    ref.push(time(reference));
  }
}
const q = (xs, p) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) * p)];
const fmt = (xs) => `median ${q(xs, 0.5).toFixed(3)} ms (p10 ${q(xs, 0.1).toFixed(3)}, p90 ${q(xs, 0.9).toFixed(3)})`;
const ratio = q(sub, 0.5) / q(ref, 0.5);
console.log(`computeAutoLinks, 300 scenes: ${fmt(sub)}; ${subject()} links`);
console.log(`all-pairs distance and sort:  ${fmt(ref)}`);
console.log(`ratio ${ratio.toFixed(2)}× (goal ≤ 3×); ${q(sub, 0.5) < 16 ? 'under' : 'OVER'} 16 ms`);
console.log(['RATIO', 'computeAutoLinks 300 scenes vs all-pairs loop', ratio, '', '', q(sub, 0.5).toFixed(3), q(ref, 0.5).toFixed(3), 'ms', ROUNDS, ''].join('\t'));
