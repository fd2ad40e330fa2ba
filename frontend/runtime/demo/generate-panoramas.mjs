#!/usr/bin/env node
// Writes the demo tour: synthetic panoramas whose colours are known at every direction, cube
// faces, a nadir patch, a small glTF model and the tour document. Nothing is downloaded.
//
//   node runtime/demo/generate-panoramas.mjs [outDir]     (default: runtime/demo/generated)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

/** Eight longitude bands of 45°, starting at hlookat 0 (the image's left edge). */
export const BANDS = [
  [230, 25, 75],
  [60, 180, 75],
  [255, 225, 25],
  [0, 130, 200],
  [245, 130, 48],
  [145, 30, 180],
  [70, 240, 240],
  [240, 50, 230],
];
export const TOP = [250, 250, 250];
export const BOTTOM = [40, 40, 40];
/** Latitude (degrees) beyond which the caps start. */
export const CAP_LAT = 60;
export const FACES = {
  px: [220, 40, 40],
  nx: [40, 200, 60],
  py: [240, 240, 240],
  ny: [30, 30, 30],
  pz: [40, 80, 220],
  nz: [240, 200, 30],
};
export const PATCH = [255, 120, 0];
/** Unlit base colour of the model, linear; drawn as sRGB (255, 188, 0) roughly. */
export const MODEL_LINEAR = [1, 0.5, 0];
export const PREVIEW = [128, 128, 128];

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** An RGB PNG of `width` × `height`; `pixel(x, y)` returns [r, g, b]. Rows are memoised by `rowKey`. */
export function png(width, height, pixel, rowKey = (y) => y) {
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  let lastKey;
  let lastRow = null;
  for (let y = 0; y < height; y++) {
    const key = rowKey(y);
    const offset = y * stride;
    if (lastRow && key === lastKey) {
      lastRow.copy(raw, offset);
      continue;
    }
    raw[offset] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      const o = offset + 1 + x * 3;
      raw[o] = r;
      raw[o + 1] = g;
      raw[o + 2] = b;
    }
    lastRow = raw.subarray(offset, offset + stride);
    lastKey = key;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 6 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** The colour of the banded panorama at a direction (`reverse` mirrors the band order). */
export function bandColour(hlookat, vlookat, reverse = false) {
  if (vlookat > CAP_LAT) return TOP;
  if (vlookat < -CAP_LAT) return BOTTOM;
  const i = Math.floor((((hlookat % 360) + 360) % 360) / 45) % 8;
  return BANDS[reverse ? 7 - i : i];
}

/** The banded equirectangular image; u = hlookat / 360 from the left edge, top row = zenith. */
export function bandedPng(width, height, reverse = false) {
  const latOf = (y) => 90 - ((y + 0.5) / height) * 180;
  const capOf = (y) => (latOf(y) > CAP_LAT ? 'top' : latOf(y) < -CAP_LAT ? 'bottom' : 'mid');
  return png(width, height, (x, y) => bandColour(((x + 0.5) / width) * 360, latOf(y), reverse), capOf);
}

/** A side-by-side stereo image: the left half holds the bands, the right half is black. */
export function stereoPng(width, height) {
  const latOf = (y) => 90 - ((y + 0.5) / height) * 180;
  const capOf = (y) => (latOf(y) > CAP_LAT ? 'top' : latOf(y) < -CAP_LAT ? 'bottom' : 'mid');
  const half = width / 2;
  return png(width, height, (x, y) => (x < half ? bandColour(((x + 0.5) / half) * 360, latOf(y)) : [0, 0, 0]), capOf);
}

function solidPng(width, height, colour) {
  return png(width, height, () => colour, () => 0);
}

/** A unit cube with an unlit material, as a binary glTF. */
export function cubeGlb(colour = MODEL_LINEAR) {
  const p = [
    [-1, -1, -1],
    [1, -1, -1],
    [1, 1, -1],
    [-1, 1, -1],
    [-1, -1, 1],
    [1, -1, 1],
    [1, 1, 1],
    [-1, 1, 1],
  ];
  const idx = [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5];
  const positions = Buffer.alloc(p.length * 12);
  p.forEach((v, i) => v.forEach((c, j) => positions.writeFloatLE(c * 5, i * 12 + j * 4)));
  const indices = Buffer.alloc(idx.length * 2);
  idx.forEach((v, i) => indices.writeUInt16LE(v, i * 2));
  const bin = Buffer.concat([positions, indices]);
  const json = {
    asset: { version: '2.0', generator: 'trelluna demo' },
    extensionsUsed: ['KHR_materials_unlit'],
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: [...colour, 1] }, extensions: { KHR_materials_unlit: {} }, doubleSided: true }],
    buffers: [{ byteLength: bin.length }],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: positions.length, target: 34962 },
      { buffer: 0, byteOffset: positions.length, byteLength: indices.length, target: 34963 },
    ],
    accessors: [
      { bufferView: 0, componentType: 5126, count: p.length, type: 'VEC3', min: [-5, -5, -5], max: [5, 5, 5] },
      { bufferView: 1, componentType: 5123, count: idx.length, type: 'SCALAR' },
    ],
  };
  let jsonBuf = Buffer.from(JSON.stringify(json));
  if (jsonBuf.length % 4) jsonBuf = Buffer.concat([jsonBuf, Buffer.alloc(4 - (jsonBuf.length % 4), 0x20)]);
  const binPadded = bin.length % 4 ? Buffer.concat([bin, Buffer.alloc(4 - (bin.length % 4))]) : bin;
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0);
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + jsonBuf.length + 8 + binPadded.length, 8);
  const jh = Buffer.alloc(8);
  jh.writeUInt32LE(jsonBuf.length, 0);
  jh.writeUInt32LE(0x4e4f534a, 4);
  const bh = Buffer.alloc(8);
  bh.writeUInt32LE(binPadded.length, 0);
  bh.writeUInt32LE(0x004e4942, 4);
  return Buffer.concat([header, jh, jsonBuf, bh, binPadded]);
}

/** The demo tour document; URLs are relative to the folder the assets are written to. */
export function demoTour(base = 'generated/') {
  const nav = (id, target, hlookat) => ({ id, type: 'nav', targetSceneId: target, title: target, position: { hlookat, vlookat: 0 } });
  return {
    scenes: [
      {
        id: 'bands',
        title: 'Bands',
        source: { url: `${base}bands.png`, previewUrl: `${base}preview.png` },
        initialView: { hlookat: 22.5, vlookat: 0, fov: 60 },
        hotspots: [nav('h_to_reverse', 'reverse', 22.5)],
      },
      {
        id: 'reverse',
        title: 'Reverse',
        source: { url: `${base}reverse.png` },
        initialView: { hlookat: 22.5, vlookat: 0, fov: 60 },
        hotspots: [nav('h_to_bands', 'bands', 200)],
      },
      { id: 'cube', title: 'Cube', source: { url: { px: `${base}px.png`, nx: `${base}nx.png`, py: `${base}py.png`, ny: `${base}ny.png`, pz: `${base}pz.png`, nz: `${base}nz.png` } } },
      { id: 'planet', title: 'Planet', source: { url: `${base}bands.png`, type: 'littlePlanet' }, initialView: { hlookat: 22.5, vlookat: -90, fov: 120 } },
      {
        id: 'model',
        title: 'Model',
        source: { url: `${base}bands.png` },
        initialView: { hlookat: 0, vlookat: 0, fov: 75 },
        models: [{ id: 'mdl_cube', url: `${base}cube.glb`, position: { hlookat: 0, vlookat: 0 }, radius: 100 }],
        nadirPatch: { url: `${base}patch.png`, size: 0.3 },
      },
      { id: 'stereo', title: 'Stereo', source: { url: `${base}stereo.png`, stereoLayout: 'side-by-side' }, initialView: { hlookat: 22.5, vlookat: 0, fov: 60 } },
    ],
    settings: {
      startScene: 'bands',
      transition: 'fade',
      transitionDuration: 250,
      guidedTours: [
        {
          id: 'gt_demo',
          steps: [
            { sceneId: 'reverse', durationSec: 0.6, caption: 'Reverse', endView: { hlookat: 67.5 } },
            { sceneId: 'bands', durationSec: 0.6, caption: 'Bands', captionI18n: { en: 'Bands (en)' } },
          ],
          onEnd: 'stop',
        },
      ],
    },
    skin: {},
  };
}

export function writeDemoAssets(outDir) {
  mkdirSync(outDir, { recursive: true });
  const files = {
    'bands.png': bandedPng(2048, 1024),
    'reverse.png': bandedPng(2048, 1024, true),
    'preview.png': solidPng(256, 128, PREVIEW),
    'stereo.png': stereoPng(4096, 1024),
    'patch.png': solidPng(64, 64, PATCH),
    'cube.glb': cubeGlb(),
  };
  for (const [face, colour] of Object.entries(FACES)) files[`${face}.png`] = solidPng(256, 256, colour);
  for (const [name, data] of Object.entries(files)) writeFileSync(join(outDir, name), data);
  writeFileSync(join(outDir, 'tour.json'), JSON.stringify(demoTour(), null, 2));
  return Object.keys(files);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const out = process.argv[2] ?? fileURLToPath(new URL('./generated', import.meta.url));
  const written = writeDemoAssets(out);
  console.log(`wrote ${written.length + 1} files to ${out}`);
}
