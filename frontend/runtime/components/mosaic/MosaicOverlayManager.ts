// Live privacy mosaics: regions drawn into a transparent canvas texture on a sphere inside the panorama.
import {
  CanvasTexture,
  FrontSide,
  LinearFilter,
  Mesh,
  MeshBasicMaterial,
  SRGBColorSpace,
  SphereGeometry,
  type Object3D,
  type Texture,
} from 'three';
import {
  bboxIntersects,
  computeMask,
  computeShapeSig,
  computeSig,
  clipLegacyArea,
  legacyArea,
  normalizeHexColor,
  parseHexColor,
  regionBboxPx,
  type Region,
} from './geometry';

export const MAX_OVERLAY_DIM = 6144;

type AnyCanvas = HTMLCanvasElement | OffscreenCanvas;
type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

interface RegionCacheEntry {
  sig: string;
  shapeSig: string;
  px0: number;
  py0: number;
  opw: number;
  oph: number;
  mask: Uint8Array | null;
  maskOw: number;
  maskOh: number;
  ix0: number;
  iy0: number;
  iw: number;
  ih: number;
  rendered: ImageData | null;
  renderedX: number;
  renderedY: number;
}

function makeCanvas(w: number, h: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = Math.max(1, w);
  c.height = Math.max(1, h);
  return c;
}

function ctx2d(c: AnyCanvas): Ctx2D {
  const ctx = c.getContext('2d', { willReadFrequently: true } as CanvasRenderingContext2DSettings) as Ctx2D | null;
  if (!ctx) throw new Error('2D canvas unavailable');
  return ctx;
}

/** Mean colour of c × c squares of a rect, cut at the rect's edge; returns a canvas of the rect's size. */
export function applyPixelate(
  canvas: AnyCanvas,
  w: number,
  h: number,
  cell: number,
  rect: { x: number; y: number; w: number; h: number } = { x: 0, y: 0, w, h },
): HTMLCanvasElement {
  const src = ctx2d(canvas).getImageData(rect.x, rect.y, Math.max(1, rect.w), Math.max(1, rect.h));
  const d = src.data;
  const rw = src.width;
  const rh = src.height;
  const c = Math.max(1, Math.floor(cell));
  for (let y0 = 0; y0 < rh; y0 += c) {
    const y1 = Math.min(rh, y0 + c);
    for (let x0 = 0; x0 < rw; x0 += c) {
      const x1 = Math.min(rw, x0 + c);
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let y = y0; y < y1; y++) {
        let i = (y * rw + x0) * 4;
        for (let x = x0; x < x1; x++, i += 4) {
          r += d[i];
          g += d[i + 1];
          b += d[i + 2];
          a += d[i + 3];
        }
      }
      const n = (x1 - x0) * (y1 - y0);
      const R = Math.round(r / n);
      const G = Math.round(g / n);
      const B = Math.round(b / n);
      const A = Math.round(a / n);
      for (let y = y0; y < y1; y++) {
        let i = (y * rw + x0) * 4;
        for (let x = x0; x < x1; x++, i += 4) {
          d[i] = R;
          d[i + 1] = G;
          d[i + 2] = B;
          d[i + 3] = A;
        }
      }
    }
  }
  const out = makeCanvas(rw, rh);
  ctx2d(out).putImageData(src, 0, 0);
  return out;
}

export function applyBlur(canvas: AnyCanvas, w: number, h: number, radius: number): HTMLCanvasElement {
  const page = makeCanvas(w, h);
  const ctx = ctx2d(page) as CanvasRenderingContext2D;
  ctx.filter = `blur(${Math.round(radius)}px)`;
  ctx.drawImage(canvas as CanvasImageSource, 0, 0);
  const out = makeCanvas(w, h);
  ctx2d(out).drawImage(page, 0, 0);
  return out;
}

export class MosaicOverlayManager {
  overlayMesh: Mesh | null = null;
  overlayCanvas: HTMLCanvasElement | null = null;
  overlayCtx: Ctx2D | null = null;
  overlayTexture: CanvasTexture | null = null;
  overlayW = 0;
  overlayH = 0;
  sourceTexture: Texture | null = null;
  private srcCanvas: HTMLCanvasElement | null = null;
  private srcCtx: Ctx2D | null = null;
  regions: Region[] = [];
  readonly regionCache = new Map<string, RegionCacheEntry>();
  maxOverlayDim = MAX_OVERLAY_DIM;
  private _visible = true;

  constructor(private readonly parentMesh: Object3D) {}

  setSourceTexture(texture: Texture | null): void {
    this.sourceTexture = texture;
    this.srcCanvas = null;
    this.srcCtx = null;
    this.regionCache.clear();
    this.renderOverlay();
  }

  /** False when there were no regions and there are none now: nothing is drawn again. */
  setRegions(regions: Region[]): boolean {
    const next = regions ?? [];
    if (next.length === 0 && this.regions.length === 0) return false;
    this.regions = next;
    this.renderOverlay();
    return true;
  }

  setVisible(visible: boolean): void {
    this._visible = visible;
    if (this.overlayMesh) this.overlayMesh.visible = visible;
  }

  /** An unset or non-positive bound means the default. */
  setMaxOverlayDim(n: number | null | undefined): void {
    if (typeof n !== 'number' || !(n > 0)) n = MAX_OVERLAY_DIM;
    n = Math.floor(n);
    if (n === this.maxOverlayDim) return;
    this.maxOverlayDim = n;
    this.regionCache.clear();
    this.renderOverlay();
  }

  dispose(): void {
    if (this.overlayMesh) {
      this.parentMesh.remove(this.overlayMesh);
      this.overlayMesh.geometry.dispose();
      (this.overlayMesh.material as MeshBasicMaterial).dispose();
    }
    this.overlayTexture?.dispose();
    this.overlayMesh = null;
    this.overlayTexture = null;
    this.overlayCanvas = null;
    this.overlayCtx = null;
    this.srcCanvas = null;
    this.srcCtx = null;
    this.regionCache.clear();
  }

  /** The panorama's size, read from its image without drawing it. */
  private sourceSize(): { image: CanvasImageSource; w: number; h: number } | null {
    const image = this.sourceTexture?.image as
      | (CanvasImageSource & { naturalWidth?: number; naturalHeight?: number; width?: number; height?: number })
      | undefined;
    if (!image) return null;
    const w = image.naturalWidth || image.width || 0;
    const h = image.naturalHeight || image.height || 0;
    if (!w || !h || (typeof HTMLVideoElement !== 'undefined' && image instanceof HTMLVideoElement)) return null;
    return { image, w, h };
  }

  /** The panorama in a 2D canvas, drawn the first time a region needs its pixels. */
  getSourceContext(): { ctx: Ctx2D; w: number; h: number } | null {
    if (this.srcCtx && this.srcCanvas) return { ctx: this.srcCtx, w: this.srcCanvas.width, h: this.srcCanvas.height };
    const size = this.sourceSize();
    if (!size) return null;
    const { image, w, h } = size;
    const c = makeCanvas(w, h);
    const ctx = ctx2d(c);
    ctx.drawImage(image, 0, 0, w, h);
    this.srcCanvas = c;
    this.srcCtx = ctx;
    return { ctx, w, h };
  }

  ensureOverlay(w: number, h: number): boolean {
    let recreated = false;
    if (this.overlayCanvas && (this.overlayW !== w || this.overlayH !== h)) {
      this.overlayTexture?.dispose();
      this.overlayTexture = null;
      this.overlayCanvas = null;
      this.overlayCtx = null;
      recreated = true;
    }
    if (!this.overlayCanvas) {
      this.overlayCanvas = makeCanvas(w, h);
      this.overlayCtx = ctx2d(this.overlayCanvas);
      this.overlayW = w;
      this.overlayH = h;
      const tex = new CanvasTexture(this.overlayCanvas);
      tex.colorSpace = SRGBColorSpace;
      tex.generateMipmaps = false;
      tex.minFilter = LinearFilter;
      tex.magFilter = LinearFilter;
      this.overlayTexture = tex;
      if (this.overlayMesh) (this.overlayMesh.material as MeshBasicMaterial).map = tex;
      if (this.overlayMesh) (this.overlayMesh.material as MeshBasicMaterial).needsUpdate = true;
    }
    if (!this.overlayMesh) {
      const geo = new SphereGeometry(499, 60, 40);
      geo.scale(-1, 1, 1);
      const mat = new MeshBasicMaterial({
        map: this.overlayTexture,
        transparent: true,
        depthTest: false,
        side: FrontSide,
      });
      this.overlayMesh = new Mesh(geo, mat);
      this.overlayMesh.renderOrder = 1;
      this.overlayMesh.visible = this._visible;
      this.overlayMesh.name = 'skyweavejs-mosaic-overlay';
      this.parentMesh.add(this.overlayMesh);
    }
    return recreated;
  }

  renderOverlay(): void {
    // A scene without mosaics costs neither a copy of its panorama nor an overlay texture: both
    // are made when its first region comes.
    if (!this.overlayCanvas && this.regions.length === 0) return;
    const size = this.sourceSize();
    const W = size ? Math.min(size.w, this.maxOverlayDim) : this.maxOverlayDim;
    const H = Math.round(W / 2);
    if (this.ensureOverlay(W, H)) this.regionCache.clear();
    const ctx = this.overlayCtx as Ctx2D;
    let changed = false;
    const ids = new Set(this.regions.map((r) => r.id));
    for (const [id, e] of this.regionCache) {
      if (!ids.has(id)) {
        ctx.clearRect(e.px0, e.py0, e.opw, e.oph);
        this.regionCache.delete(id);
        changed = true;
      }
    }
    const dirty = size ? this.regions.filter((r) => this.regionCache.get(r.id)?.sig !== computeSig(r)) : [];
    const source = dirty.length > 0 ? this.getSourceContext() : null;
    if (!source) {
      if (changed) this.markForUpload();
      return;
    }
    const cleared: RegionCacheEntry[] = [];
    for (const r of dirty) {
      const e = this.regionCache.get(r.id);
      if (e) {
        ctx.clearRect(e.px0, e.py0, e.opw, e.oph);
        cleared.push(e);
      }
    }
    const dirtyIds = new Set(dirty.map((r) => r.id));
    for (const r of this.regions) {
      if (dirtyIds.has(r.id)) continue;
      const e = this.regionCache.get(r.id);
      if (e?.rendered && cleared.some((c) => bboxIntersects(c, e))) ctx.putImageData(e.rendered, e.renderedX, e.renderedY);
    }
    for (const r of dirty) this.drawRegion(r, source, W, H);
    this.markForUpload();
  }

  private drawRegion(r: Region, source: { ctx: Ctx2D; w: number; h: number }, W: number, H: number): void {
    const box = regionBboxPx(r.lng, r.lat, r.widthDeg, r.heightDeg, W, H);
    const opw = Math.max(1, box.px1 - box.px0);
    const oph = Math.max(1, box.py1 - box.py0);
    const entry: RegionCacheEntry = {
      sig: computeSig(r),
      shapeSig: computeShapeSig(r),
      px0: box.px0,
      py0: box.py0,
      opw,
      oph,
      mask: null,
      maskOw: W,
      maskOh: H,
      ix0: 0,
      iy0: 0,
      iw: 0,
      ih: 0,
      rendered: null,
      renderedX: 0,
      renderedY: 0,
    };
    if (r.view) {
      const old = this.regionCache.get(r.id);
      if (old && old.mask && old.shapeSig === entry.shapeSig && old.maskOw === W && old.maskOh === H) {
        Object.assign(entry, { mask: old.mask, ix0: old.ix0, iy0: old.iy0, iw: old.iw, ih: old.ih });
      } else {
        const m = computeMask(r, box.px0, box.py0, opw, oph, W, H);
        Object.assign(entry, { mask: m.mask, ix0: m.ix0, iy0: m.iy0, iw: m.iw, ih: m.ih });
      }
      if (entry.iw > 0 && entry.ih > 0) this.renderViewRegion(r, entry, source);
    } else {
      this.renderLegacyRegion(r, entry, source, W, H);
    }
    this.regionCache.set(r.id, entry);
  }

  private sourceBox(r: Region, source: { w: number; h: number }) {
    const b = regionBboxPx(r.lng, r.lat, r.widthDeg, r.heightDeg, source.w, source.h);
    return { x: b.px0, y: b.py0, w: Math.max(1, b.px1 - b.px0), h: Math.max(1, b.py1 - b.py0) };
  }

  private processedBox(r: Region, e: RegionCacheEntry, source: { ctx: Ctx2D; w: number; h: number }): HTMLCanvasElement {
    const sb = this.sourceBox(r, source);
    const box = makeCanvas(e.opw, e.oph);
    ctx2d(box).drawImage(source.ctx.canvas as CanvasImageSource, sb.x, sb.y, sb.w, sb.h, 0, 0, e.opw, e.oph);
    return box;
  }

  renderViewRegion(r: Region, e: RegionCacheEntry, source: { ctx: Ctx2D; w: number; h: number }): void {
    const ctx = this.overlayCtx as Ctx2D;
    const x = e.px0 + e.ix0;
    const y = e.py0 + e.iy0;
    const out = ctx.getImageData(x, y, e.iw, e.ih);
    const od = out.data;
    const mask = e.mask as Uint8Array;
    if (r.kind === 'solid') {
      const [R, G, B] = parseHexColor(r.color);
      for (let j = 0; j < e.ih; j++) {
        for (let i = 0; i < e.iw; i++) {
          if (!mask[(e.iy0 + j) * e.opw + e.ix0 + i]) continue;
          const k = (j * e.iw + i) * 4;
          od[k] = R;
          od[k + 1] = G;
          od[k + 2] = B;
          od[k + 3] = 255;
        }
      }
    } else {
      const sb = this.sourceBox(r, source);
      const s = sb.w > 0 ? e.opw / sb.w : 1;
      const boxCanvas = this.processedBox(r, e, source);
      let processed: ImageData;
      if (r.kind === 'pixelate') {
        const c = Math.max(1, Math.round(r.strength * s));
        const rx0 = Math.floor(e.ix0 / c) * c;
        const ry0 = Math.floor(e.iy0 / c) * c;
        const rx1 = Math.min(e.opw, Math.ceil((e.ix0 + e.iw) / c) * c);
        const ry1 = Math.min(e.oph, Math.ceil((e.iy0 + e.ih) / c) * c);
        const part = applyPixelate(boxCanvas, e.opw, e.oph, c, { x: rx0, y: ry0, w: rx1 - rx0, h: ry1 - ry0 });
        processed = ctx2d(part).getImageData(e.ix0 - rx0, e.iy0 - ry0, e.iw, e.ih);
      } else {
        const blurred = applyBlur(boxCanvas, e.opw, e.oph, Math.max(1, r.strength * s));
        processed = ctx2d(blurred).getImageData(e.ix0, e.iy0, e.iw, e.ih);
      }
      const pd = processed.data;
      for (let j = 0; j < e.ih; j++) {
        for (let i = 0; i < e.iw; i++) {
          if (!mask[(e.iy0 + j) * e.opw + e.ix0 + i]) continue;
          const k = (j * e.iw + i) * 4;
          od[k] = pd[k];
          od[k + 1] = pd[k + 1];
          od[k + 2] = pd[k + 2];
          od[k + 3] = 255;
        }
      }
    }
    ctx.putImageData(out, x, y);
    e.rendered = out;
    e.renderedX = x;
    e.renderedY = y;
  }

  renderLegacyRegion(r: Region, e: RegionCacheEntry, source: { ctx: Ctx2D; w: number; h: number }, W: number, H: number): void {
    const ctx = this.overlayCtx as Ctx2D;
    ctx.save();
    clipLegacyArea(ctx, legacyArea(r, W, H), e.py0, e.oph);
    if (r.kind === 'solid') {
      // Through the shared colour rule: an alpha pair must never let the hidden area show through.
      ctx.fillStyle = normalizeHexColor(r.color);
      ctx.fillRect(e.px0, e.py0, e.opw, e.oph);
    } else {
      const sb = this.sourceBox(r, source);
      const s = sb.w > 0 ? e.opw / sb.w : 1;
      const boxCanvas = this.processedBox(r, e, source);
      const done =
        r.kind === 'pixelate'
          ? applyPixelate(boxCanvas, e.opw, e.oph, Math.max(1, Math.round(r.strength * s)))
          : applyBlur(boxCanvas, e.opw, e.oph, Math.max(1, r.strength * s));
      ctx.drawImage(done, e.px0, e.py0);
    }
    ctx.restore();
  }

  private markForUpload(): void {
    if (this.overlayTexture) this.overlayTexture.needsUpdate = true;
  }
}
