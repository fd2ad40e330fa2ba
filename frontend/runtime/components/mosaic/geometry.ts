// Geometry of privacy mosaic regions: image boxes, the captured-view test and NDC conversions.

export interface LatLng {
  lat: number;
  lng: number;
}
export interface Pt {
  x: number;
  y: number;
}
export type MosaicShape =
  | { type: 'rect'; x0: number; x1: number; y0: number; y1: number }
  | { type: 'poly'; points: Pt[] };
export interface MosaicView {
  matrix: number[];
  shape: MosaicShape;
}
export interface Region {
  id: string;
  kind: 'pixelate' | 'blur' | 'solid' | string;
  strength: number;
  color?: string;
  lat: number;
  lng: number;
  widthDeg: number;
  heightDeg: number;
  shape?: 'polygon';
  points?: LatLng[];
  view?: MosaicView;
}

const D2R = Math.PI / 180;
/** Rounding to the nearest integer, halves upward. */
const roundHalfUp = (v: number) => Math.floor(v + 0.5);

export function latLngToLocalVec(lat: number, lng: number): [number, number, number] {
  const la = lat * D2R;
  const lo = lng * D2R;
  return [Math.cos(la) * Math.cos(lo), Math.sin(la), Math.cos(la) * Math.sin(lo)];
}

const wrapU = (lng: number) => ((((lng % 360) + 360) % 360) / 360);

export function isLngWrap(lng: number, widthDeg: number): boolean {
  const u = wrapU(lng);
  const hu = widthDeg / 720;
  return u - hu < 0 || u + hu > 1;
}

export function regionBboxPx(
  lng: number,
  lat: number,
  widthDeg: number,
  heightDeg: number,
  W: number,
  H: number,
): { px0: number; px1: number; py0: number; py1: number } {
  const v = (90 - lat) / 180;
  const hv = heightDeg / 360;
  const py0 = Math.max(0, roundHalfUp((v - hv) * H));
  const py1 = Math.min(H, roundHalfUp((v + hv) * H));
  if (isLngWrap(lng, widthDeg)) return { px0: 0, px1: W, py0, py1 };
  const u = wrapU(lng);
  const hu = widthDeg / 720;
  return { px0: Math.max(0, roundHalfUp((u - hu) * W)), px1: Math.min(W, roundHalfUp((u + hu) * W)), py0, py1 };
}

export function isInsidePoly(x: number, y: number, points: Pt[]): boolean {
  if (!points || points.length < 3) return false;
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const xi = points[i].x;
    const yi = points[i].y;
    const xj = points[j].x;
    const yj = points[j].y;
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function isInsideShape(x: number, y: number, shape: MosaicShape): boolean {
  if (shape.type === 'rect') return x >= shape.x0 && x <= shape.x1 && y >= shape.y0 && y <= shape.y1;
  return isInsidePoly(x, y, shape.points);
}

export function isInsideMosaicView(lat: number, lng: number, view: MosaicView): boolean {
  const [x, y, z] = latLngToLocalVec(lat, lng);
  const m = view.matrix;
  const cw = m[3] * x + m[7] * y + m[11] * z + m[15];
  if (cw <= 0) return false;
  const cx = m[0] * x + m[4] * y + m[8] * z + m[12];
  const cy = m[1] * x + m[5] * y + m[9] * z + m[13];
  return isInsideShape(cx / cw, cy / cw, view.shape);
}

export function screenToNdc(x: number, y: number, width: number, height: number): Pt {
  return { x: (x / width) * 2 - 1, y: 1 - (y / height) * 2 };
}

export function screenRectToNdc(
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  width: number,
  height: number,
): { type: 'rect'; x0: number; x1: number; y0: number; y1: number } {
  const a = screenToNdc(x0, y0, width, height);
  const b = screenToNdc(x1, y1, width, height);
  return { type: 'rect', x0: Math.min(a.x, b.x), x1: Math.max(a.x, b.x), y0: Math.min(a.y, b.y), y1: Math.max(a.y, b.y) };
}

export function screenPolyToNdc(points: Pt[], width: number, height: number): { type: 'poly'; points: Pt[] } {
  return { type: 'poly', points: points.map((p) => screenToNdc(p.x, p.y, width, height)) };
}

/** Pixel-centre direction of column x, row y of a W × H equirectangular image. */
export function pixelCentreLatLng(x: number, y: number, W: number, H: number): LatLng {
  let lng = ((x + 0.5) / W) * 360;
  if (lng > 180) lng -= 360;
  return { lat: 90 - ((y + 0.5) / H) * 180, lng };
}

export interface MaskResult {
  mask: Uint8Array;
  ix0: number;
  iy0: number;
  iw: number;
  ih: number;
}

export function computeMask(region: Region, px0: number, py0: number, w: number, h: number, W: number, H: number): MaskResult {
  const mask = new Uint8Array(w * h);
  let minX = w;
  let minY = h;
  let maxX = -1;
  let maxY = -1;
  const view = region.view as MosaicView;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const { lat, lng } = pixelCentreLatLng(px0 + x, py0 + y, W, H);
      if (isInsideMosaicView(lat, lng, view)) {
        mask[y * w + x] = 1;
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
      }
    }
  }
  if (maxX < 0) return { mask, ix0: 0, iy0: 0, iw: 0, ih: 0 };
  return { mask, ix0: minX, iy0: minY, iw: maxX - minX + 1, ih: maxY - minY + 1 };
}

export interface PxBox {
  px0: number;
  py0: number;
  opw: number;
  oph: number;
}

export function bboxIntersects(a: PxBox, b: PxBox): boolean {
  return a.px0 < b.px0 + b.opw && b.px0 < a.px0 + a.opw && a.py0 < b.py0 + b.oph && b.py0 < a.py0 + a.oph;
}

/** Polygon path of a region in image pixels; each edge walked in 8 steps (9 points, both ends). */
export function polygonPathPx(region: Region, W: number, H: number): Pt[] {
  const pts = region.points ?? [];
  // Around ±180° the polygon is kept in one piece by walking it in longitudes past 180.
  const shift = region.lng < -90 || region.lng > 90;
  const lngOf = (p: LatLng) => (shift && p.lng < 0 ? p.lng + 360 : p.lng);
  const out: Pt[] = [];
  for (let i = 0; i < pts.length; i++) {
    const a = pts[i];
    const b = pts[(i + 1) % pts.length];
    const la = lngOf(a);
    const lb = lngOf(b);
    for (let k = 0; k <= 8; k++) {
      const t = k / 8;
      out.push({ x: wrapU(la + (lb - la) * t) * W, y: ((90 - (a.lat + (b.lat - a.lat) * t)) / 180) * H });
    }
  }
  return out;
}

/**
 * The area a region without a view changes, as the host bakes it: a box across the image's left and
 * right edge keeps to its own columns on both sides (`bands`, half-open column ranges), and a polygon
 * there is unwrapped around the region's centre and repeated one image width to either side, so it
 * stays in one piece. `bands` null: the whole box; `polygons` null: no outline.
 */
export interface LegacyArea {
  bands: Array<[number, number]> | null;
  polygons: Pt[][] | null;
}

export function legacyArea(region: Region, W: number, H: number): LegacyArea {
  const outline = region.shape === 'polygon' && (region.points?.length ?? 0) >= 3;
  let bands: Array<[number, number]> | null = null;
  let seam = false;
  if (isLngWrap(region.lng, region.widthDeg)) {
    const u = wrapU(region.lng);
    const hw = region.widthDeg / 720;
    const lo = Math.round((u - hw) * W);
    const hi = Math.round((u + hw) * W);
    if (!(hi > lo)) return { bands: [], polygons: null };
    if (hi - lo < W) {
      seam = true;
      bands = [];
      for (const k of [-1, 0, 1]) {
        const a = Math.max(0, lo + k * W);
        const b = Math.min(W, hi + k * W);
        if (b > a) bands.push([a, b]);
      }
    }
  }
  if (!outline) return { bands, polygons: null };
  if (!seam) return { bands, polygons: [polygonPathPx(region, W, H)] };
  const centre = (((region.lng % 360) + 360) % 360);
  const base = (region.points as LatLng[]).map((p) => {
    let d = (((p.lng % 360) + 360) % 360) - centre;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return { x: ((centre + d) / 360) * W, y: ((90 - p.lat) / 180) * H };
  });
  return { bands, polygons: [-W, 0, W].map((dx) => base.map((p) => ({ x: p.x + dx, y: p.y }))) };
}

/** Whether a pixel's centre lies in a region's view-less area (pixel-centre form of `legacyArea`). */
export function legacyAreaCovers(area: LegacyArea, x: number, y: number): boolean {
  const cx = x + 0.5;
  const cy = y + 0.5;
  if (area.bands && !area.bands.some(([a, b]) => x >= a && x < b)) return false;
  return !area.polygons || area.polygons.some((poly) => isInsidePoly(cx, cy, poly));
}

/** Adds the area's clip to a 2D context: the bands, then the outline (each clip narrows the last). */
export function clipLegacyArea(
  ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D,
  area: LegacyArea,
  py0: number,
  h: number,
): void {
  if (area.bands) {
    ctx.beginPath();
    for (const [a, b] of area.bands) ctx.rect(a, py0, b - a, h);
    ctx.clip('nonzero');
  }
  if (area.polygons) {
    ctx.beginPath();
    for (const poly of area.polygons) {
      poly.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
      ctx.closePath();
    }
    ctx.clip('nonzero');
  }
}

/** "#rrggbb" of any colour text by the rule of `parseHexColor`. */
export function normalizeHexColor(color: string | undefined): string {
  return '#' + parseHexColor(color).map((c) => c.toString(16).padStart(2, '0')).join('');
}

/** Red, green and blue of a colour; 3- and 4-digit forms are expanded and an alpha pair ignored. */
export function parseHexColor(color: string | undefined): [number, number, number] {
  let hex = String(color ?? '#000000').trim().replace(/^#/, '');
  if (hex.length === 3 || hex.length === 4) hex = hex.split('').map((c) => c + c).join('');
  if (!/^[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/.test(hex)) return [0, 0, 0];
  return [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4, 6), 16)];
}

const num = (n: number | undefined) => (n === undefined ? '' : String(n));

export function computeShapeSig(r: Region): string {
  return [
    num(r.lat),
    num(r.lng),
    num(r.widthDeg),
    num(r.heightDeg),
    r.shape ?? '',
    r.points ? JSON.stringify(r.points) : '',
    r.view ? JSON.stringify(r.view) : '',
  ].join('|');
}

export function computeSig(r: Region): string {
  return [
    num(r.lat),
    num(r.lng),
    num(r.widthDeg),
    num(r.heightDeg),
    r.kind,
    num(r.strength),
    r.color ?? '',
    r.shape ?? '',
    r.points ? JSON.stringify(r.points) : '',
    r.view ? JSON.stringify(r.view) : '',
  ].join('|');
}
