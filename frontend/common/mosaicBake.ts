// Burns a scene's privacy regions into a copy of its panorama: on the desktop through the host's
// bake commands, in a plain browser on a canvas. The stored image is never changed.
import { errorMessage, invoke, isDesktop } from '../host/bridge';
import { base64ToBytes, bytesToBase64 } from '../host/core';
import { convertFileSrc, fs, path } from '../project/platform';
import { resolveAssetCacheDir } from '../stores/assets';
import {
  clipLegacyArea,
  computeMask,
  legacyArea,
  normalizeHexColor,
  parseHexColor,
  regionBboxPx,
  type Region,
} from '../runtime';

/** Every colour as "#rrggbb", so the host and the canvas read the same fill. */
function normaliseRegions(regions: Region[]): Region[] {
  return regions.map((r) => (r.color === undefined ? r : { ...r, color: normalizeHexColor(r.color) }));
}

/** What the host writes: PNG for PNG input, JPEG for everything else. */
const outputType = (mime: string) => (mime === 'image/png' ? 'image/png' : 'image/jpeg');

const base36 = (n: number) => Array.from({ length: n }, () => Math.floor(Math.random() * 36).toString(36)).join('');

async function hostBake(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return await invoke(cmd, { args });
  } catch (err) {
    throw new Error(errorMessage(err));
  }
}

async function mosaicBakeDesktopFile(srcPath: string, regions: Region[], mime: string): Promise<Blob> {
  const type = outputType(mime);
  const name = `mosaic-bake-${Date.now().toString(36)}-${base36(6)}.${type === 'image/png' ? 'png' : 'jpg'}`;
  const dstPath = await path.join(await resolveAssetCacheDir(), name);
  try {
    await hostBake('bake_mosaics_to_file', { srcPath, regionsJson: JSON.stringify(normaliseRegions(regions)), mime, dstPath });
    const res = await fetch(convertFileSrc(dstPath));
    if (!res.ok) throw new Error(`cannot read the baked image (${res.status})`);
    return new Blob([await res.arrayBuffer()], { type });
  } finally {
    await fs.remove(dstPath).catch(() => {});
  }
}

async function mosaicBakeDesktop(image: Blob, regions: Region[]): Promise<Blob> {
  const mime = image.type || 'image/jpeg';
  const dataBase64 = bytesToBase64(new Uint8Array(await image.arrayBuffer()));
  const out = await hostBake('bake_mosaics', { dataBase64, regionsJson: JSON.stringify(normaliseRegions(regions)), mime });
  return new Blob([base64ToBytes(String(out)) as BlobPart], { type: outputType(mime) });
}

/** The baked image as a Blob; on the desktop from the file when its path is known. */
export async function mosaicBake(image: Blob, regions: Region[], srcPath?: string): Promise<Blob> {
  if (!isDesktop) return mosaicBakeJs(image, regions);
  if (srcPath) {
    try {
      return await mosaicBakeDesktopFile(srcPath, regions, image.type || 'image/jpeg');
    } catch (err) {
      console.warn('[mosaicBake] ファイルパス版の焼き込みに失敗。Base64 IPC 版にフォールバックします', err);
    }
  }
  return mosaicBakeDesktop(image, regions);
}

/** Bakes from file to file on the host; false (with a warning) when that is not possible. */
export async function mosaicBakeToFile(srcPath: string, regions: Region[], mime: string, dstPath: string): Promise<boolean> {
  if (!isDesktop) return false;
  try {
    await hostBake('bake_mosaics_to_file', { srcPath, regionsJson: JSON.stringify(normaliseRegions(regions)), mime, dstPath });
    return true;
  } catch (err) {
    console.warn('[mosaicBake] 直接ファイル出力に失敗。Blob 経由にフォールバックします', err);
    return false;
  }
}

// ---- canvas bake ----

type Ctx = CanvasRenderingContext2D;

function makeCanvas(w: number, h: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}
// An sRGB canvas: the pixels go through as they were decoded, with no conversion to another space.
const ctxOf = (c: HTMLCanvasElement) => c.getContext('2d', { willReadFrequently: true, colorSpace: 'srgb' }) as Ctx;

interface Box {
  px0: number;
  py0: number;
  bw: number;
  bh: number;
}

let blurFilterWorks: boolean | null = null;

/** Whether the 2D "blur()" filter really blurs here (some engines accept and ignore it). */
function canvasBlurWorks(): boolean {
  if (blurFilterWorks !== null) return blurFilterWorks;
  const src = makeCanvas(9, 9);
  const s = ctxOf(src);
  s.fillStyle = '#fff';
  s.fillRect(4, 4, 1, 1);
  const dst = makeCanvas(9, 9);
  const d = ctxOf(dst);
  d.filter = 'blur(2px)';
  d.drawImage(src, 0, 0);
  d.filter = 'none';
  const px = d.getImageData(2, 4, 1, 1).data;
  blurFilterWorks = px[3] > 0;
  return blurFilterWorks;
}

/** One direction of the Gaussian, along rows or along columns; edges clamped. */
function gaussianPass(src: ArrayLike<number>, dst: Float32Array | Uint8ClampedArray, w: number, h: number, k: Float64Array, alongRows: boolean): void {
  const r = (k.length - 1) / 2;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const acc = [0, 0, 0, 0];
      for (let i = -r; i <= r; i++) {
        const sx = alongRows ? Math.min(w - 1, Math.max(0, x + i)) : x;
        const sy = alongRows ? y : Math.min(h - 1, Math.max(0, y + i));
        const o = (sy * w + sx) * 4;
        for (let c = 0; c < 4; c++) acc[c] += src[o + c] * k[i + r];
      }
      for (let c = 0; c < 4; c++) dst[(y * w + x) * 4 + c] = acc[c];
    }
  }
}

/** Separable Gaussian of standard deviation sigma over all four channels. */
function gaussianBlur(img: ImageData, sigma: number): void {
  const r = Math.ceil(3 * sigma);
  if (r < 1) return;
  const k = new Float64Array(2 * r + 1);
  let sum = 0;
  for (let i = -r; i <= r; i++) sum += k[i + r] = Math.exp(-(i * i) / (2 * sigma * sigma));
  for (let i = 0; i < k.length; i++) k[i] /= sum;
  const tmp = new Float32Array(img.data.length);
  gaussianPass(img.data, tmp, img.width, img.height, k, true);
  // Uint8ClampedArray rounds to the nearest integer on write.
  gaussianPass(tmp, img.data, img.width, img.height, k, false);
}

function bakePixelate(ctx: Ctx, b: Box, cell: number): HTMLCanvasElement {
  const img = ctx.getImageData(b.px0, b.py0, b.bw, b.bh);
  const d = img.data;
  for (let y0 = 0; y0 < b.bh; y0 += cell) {
    for (let x0 = 0; x0 < b.bw; x0 += cell) {
      const y1 = Math.min(b.bh, y0 + cell);
      const x1 = Math.min(b.bw, x0 + cell);
      const s = [0, 0, 0, 0];
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) for (let c = 0; c < 4; c++) s[c] += d[(y * b.bw + x) * 4 + c];
      const n = (y1 - y0) * (x1 - x0);
      const m = s.map((v) => Math.round(v / n));
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) for (let c = 0; c < 4; c++) d[(y * b.bw + x) * 4 + c] = m[c];
    }
  }
  const out = makeCanvas(b.bw, b.bh);
  ctxOf(out).putImageData(img, 0, 0);
  return out;
}

function bakeBlur(canvas: HTMLCanvasElement, b: Box, sigma: number): HTMLCanvasElement {
  const W = canvas.width;
  const H = canvas.height;
  const m = Math.ceil(3 * sigma);
  const ax = Math.max(0, b.px0 - m);
  const ay = Math.max(0, b.py0 - m);
  const aw = Math.min(b.bw + 2 * m, W - ax);
  const ah = Math.min(b.bh + 2 * m, H - ay);
  const area = makeCanvas(aw, ah);
  const a = ctxOf(area);
  if (canvasBlurWorks()) {
    a.filter = `blur(${sigma}px)`;
    a.drawImage(canvas, ax, ay, aw, ah, 0, 0, aw, ah);
  } else {
    a.drawImage(canvas, ax, ay, aw, ah, 0, 0, aw, ah);
    const img = a.getImageData(0, 0, aw, ah);
    gaussianBlur(img, sigma);
    a.putImageData(img, 0, 0);
  }
  const out = makeCanvas(b.bw, b.bh);
  ctxOf(out).drawImage(area, b.px0 - ax, b.py0 - ay, b.bw, b.bh, 0, 0, b.bw, b.bh);
  return out;
}

/** Sets the clip of a region without a view: the seam-aware columns and the outline. */
function applyPolygonClip(ctx: Ctx, r: Region, b: Box): void {
  clipLegacyArea(ctx, legacyArea(r, ctx.canvas.width, ctx.canvas.height), b.py0, b.bh);
}

function bakeSolid(ctx: Ctx, r: Region, b: Box): void {
  ctx.save();
  applyPolygonClip(ctx, r, b);
  ctx.fillStyle = normalizeHexColor(r.color);
  ctx.fillRect(b.px0, b.py0, b.bw, b.bh);
  ctx.restore();
}

function applyProcessed(ctx: Ctx, r: Region, b: Box, processed: HTMLCanvasElement): void {
  ctx.save();
  applyPolygonClip(ctx, r, b);
  ctx.drawImage(processed, b.px0, b.py0);
  ctx.restore();
}

function viewMask(ctx: Ctx, r: Region, b: Box): Uint8Array {
  return computeMask(r, b.px0, b.py0, b.bw, b.bh, ctx.canvas.width, ctx.canvas.height).mask;
}

function bakeViewSolid(ctx: Ctx, r: Region, b: Box): void {
  const mask = viewMask(ctx, r, b);
  const img = ctx.getImageData(b.px0, b.py0, b.bw, b.bh);
  const [R, G, B] = parseHexColor(r.color);
  for (let i = 0; i < mask.length; i++) {
    if (!mask[i]) continue;
    img.data.set([R, G, B, 255], i * 4);
  }
  ctx.putImageData(img, b.px0, b.py0);
}

function applyViewMask(ctx: Ctx, r: Region, b: Box, processed: HTMLCanvasElement): void {
  const mask = viewMask(ctx, r, b);
  const src = ctxOf(processed).getImageData(0, 0, b.bw, b.bh).data;
  const img = ctx.getImageData(b.px0, b.py0, b.bw, b.bh);
  for (let i = 0; i < mask.length; i++) {
    if (!mask[i]) continue;
    const k = i * 4;
    img.data[k] = src[k];
    img.data[k + 1] = src[k + 1];
    img.data[k + 2] = src[k + 2];
    img.data[k + 3] = src[k + 3];
  }
  ctx.putImageData(img, b.px0, b.py0);
}

/** The canvas bake: regions applied in list order at the image's full resolution. */
export async function mosaicBakeJs(image: Blob, regions: Region[]): Promise<Blob> {
  // Decoded as stored: no colour profile or gamma applied and no alpha premultiplied, so every
  // pixel outside the regions is written back as it came.
  const bitmap = await createImageBitmap(image, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const W = bitmap.width;
  const H = bitmap.height;
  const canvas = makeCanvas(W, H);
  const ctx = ctxOf(canvas);
  ctx.drawImage(bitmap, 0, 0);
  bitmap.close();
  for (const r of normaliseRegions(regions)) {
    const bb = regionBboxPx(r.lng, r.lat, r.widthDeg, r.heightDeg, W, H);
    const b: Box = { px0: bb.px0, py0: bb.py0, bw: Math.max(1, bb.px1 - bb.px0), bh: Math.max(1, bb.py1 - bb.py0) };
    if (r.kind === 'solid') {
      if (r.view) bakeViewSolid(ctx, r, b);
      else bakeSolid(ctx, r, b);
      continue;
    }
    const processed =
      r.kind === 'pixelate' ? bakePixelate(ctx, b, Math.max(1, Math.round(r.strength))) : bakeBlur(canvas, b, r.strength);
    if (r.view) applyViewMask(ctx, r, b, processed);
    else applyProcessed(ctx, r, b, processed);
  }
  const type = image.type === 'image/png' ? 'image/png' : 'image/jpeg';
  return new Promise<Blob>((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('the baked image could not be encoded'))), type, 0.92),
  );
}
