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
