// Media for the components demo: card pictures, a floor map, a three-page PDF, a short sound and a
// small framed page. Written next to the panoramas of the core demo (runtime/demo/generated/).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { png } from '../../demo/generate-panoramas.mjs';

export const CARD_COLOURS = [
  [220, 60, 60],
  [60, 160, 80],
  [60, 90, 220],
];
export const MOSAIC_SOLID = [255, 0, 255];

/** A PDF of `pages` pages, each with its number in large text. */
export function demoPdf(pages = 3) {
  const objects = [];
  const kids = [];
  objects[1] = '<< /Type /Catalog /Pages 2 0 R >>';
  objects[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
  for (let i = 0; i < pages; i++) {
    const pageId = 4 + i * 2;
    const contentId = pageId + 1;
    kids.push(`${pageId} 0 R`);
    const stream = `BT /F1 96 Tf 220 500 Td (${i + 1}) Tj ET 0.2 0.4 0.8 rg 100 100 400 80 re f`;
    objects[pageId] = `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contentId} 0 R >>`;
    objects[contentId] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  }
  objects[2] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  let out = '%PDF-1.4\n';
  const offsets = [];
  for (let id = 1; id < objects.length; id++) {
    offsets[id] = Buffer.byteLength(out);
    out += `${id} 0 obj\n${objects[id]}\nendobj\n`;
  }
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length}\n0000000000 65535 f \n`;
  for (let id = 1; id < objects.length; id++) out += `${String(offsets[id]).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** A mono 16-bit WAV tone. */
export function demoWav(seconds = 2, hz = 440, rate = 8000) {
  const n = Math.round(seconds * rate);
  const buf = Buffer.alloc(44 + n * 2);
  buf.write('RIFF', 0);
  buf.writeUInt32LE(36 + n * 2, 4);
  buf.write('WAVEfmt ', 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36);
  buf.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) buf.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 8000), 44 + i * 2);
  return buf;
}

function floorMap(w, h, tint) {
  return png(w, h, (x, y) => (x % 40 < 2 || y % 40 < 2 ? [90, 90, 90] : tint));
}

export function writeComponentAssets(outDir) {
  mkdirSync(outDir, { recursive: true });
  const files = {
    'card-1.png': png(320, 200, () => CARD_COLOURS[0]),
    'card-2.png': png(320, 200, () => CARD_COLOURS[1]),
    'card-3.png': png(320, 200, () => CARD_COLOURS[2]),
    'floor-1.png': floorMap(400, 300, [235, 230, 215]),
    'floor-2.png': floorMap(300, 300, [215, 230, 235]),
    'brochure.pdf': demoPdf(3),
    'tone.wav': demoWav(),
    'frame.html': '<!doctype html><meta charset="utf-8"><body style="font:16px sans-serif;background:#eef"><h1 id="framed">Framed page</h1></body>',
  };
  for (const [name, data] of Object.entries(files)) writeFileSync(join(outDir, name), data);
  return Object.keys(files);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const out = process.argv[2] ?? fileURLToPath(new URL('../../demo/generated/components', import.meta.url));
  console.log(`wrote ${writeComponentAssets(out).length} files to ${out}`);
}
