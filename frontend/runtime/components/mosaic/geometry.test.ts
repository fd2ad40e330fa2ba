import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Matrix4, PerspectiveCamera, Vector3 } from 'three';
import {
  bboxIntersects,
  computeMask,
  computeSig,
  computeShapeSig,
  isInsideMosaicView,
  isLngWrap,
  legacyArea,
  legacyAreaCovers,
  normalizeHexColor,
  latLngToLocalVec,
  parseHexColor,
  pixelCentreLatLng,
  polygonPathPx,
  regionBboxPx,
  screenPolyToNdc,
  screenRectToNdc,
  type Region,
} from './geometry';

/** The P·V·M matrix of a camera at the origin looking at (hlookat, vlookat). */
function viewMatrix(hlookat: number, vlookat: number, fov = 60): number[] {
  const cam = new PerspectiveCamera(fov, 1, 0.1, 1000);
  const [x, y, z] = latLngToLocalVec(vlookat, hlookat);
  cam.lookAt(new Vector3(x, y, z));
  cam.updateMatrixWorld();
  return new Matrix4().multiplyMatrices(cam.projectionMatrix, cam.matrixWorldInverse).toArray();
}

describe('region boxes', () => {
  it.each([
    ['lat 0 lng 90 on 3600 × 1800', [90, 0, 36, 18, 3600, 1800], { px0: 720, px1: 1080, py0: 810, py1: 990 }],
    ['crossing the seam covers the width', [-5, 0, 20, 10, 3600, 1800], { px0: 0, px1: 3600, py0: 850, py1: 950 }],
    ['over the pole', [0, 80, 360, 20, 3600, 1800], { px0: 0, px1: 3600, py0: 0, py1: 200 }],
    ['negative longitudes lie in the right half', [-90, 0, 36, 18, 3600, 1800], { px0: 2520, px1: 2880, py0: 810, py1: 990 }],
  ] as const)('%s', (_name, args, box) => {
    expect(regionBboxPx(...(args as unknown as [number, number, number, number, number, number]))).toEqual(box);
  });

  it('knows when a box wraps', () => {
    expect(isLngWrap(-5, 20)).toBe(true);
    expect(isLngWrap(90, 20)).toBe(false);
    expect(isLngWrap(175, 20)).toBe(false);
  });

  it('maps pixel centres to directions', () => {
    expect(pixelCentreLatLng(0, 0, 360, 180)).toEqual({ lat: 89.5, lng: 0.5 });
    expect(pixelCentreLatLng(359, 179, 360, 180)).toEqual({ lat: -89.5, lng: -0.5 });
  });

  it('counts overlap of positive area only', () => {
    expect(bboxIntersects({ px0: 0, py0: 0, opw: 10, oph: 10 }, { px0: 10, py0: 0, opw: 5, oph: 5 })).toBe(false);
    expect(bboxIntersects({ px0: 0, py0: 0, opw: 10, oph: 10 }, { px0: 9, py0: 9, opw: 5, oph: 5 })).toBe(true);
  });
});

describe('view test', () => {
  const full = { type: 'rect' as const, x0: -1, x1: 1, y0: -1, y1: 1 };
  it('accepts what the camera saw and rejects what lay behind it', () => {
    const view = { matrix: viewMatrix(90, 0), shape: full };
    expect(isInsideMosaicView(0, 90, view)).toBe(true);
    expect(isInsideMosaicView(0, -90, view)).toBe(false);
  });
  it('tests polygons by the even–odd rule and needs three points', () => {
    const tri = screenPolyToNdc([{ x: 50, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }], 100, 100);
    const view = { matrix: viewMatrix(0, 0), shape: tri };
    expect(isInsideMosaicView(-10, 0, view)).toBe(true);
    expect(isInsideMosaicView(25, 25, view)).toBe(false);
    expect(isInsideMosaicView(0, 0, { matrix: view.matrix, shape: { type: 'poly', points: tri.points.slice(0, 2) } })).toBe(false);
  });
  it('converts screen rectangles with sorted corners', () => {
    expect(screenRectToNdc(75, 75, 25, 25, 100, 100)).toEqual({ type: 'rect', x0: -0.5, x1: 0.5, y0: -0.5, y1: 0.5 });
  });
  it('masks only the pixels inside the view and reports their rectangle', () => {
    const region: Region = {
      id: 'm1', kind: 'pixelate', strength: 8, lat: 0, lng: 90, widthDeg: 40, heightDeg: 40,
      view: { matrix: viewMatrix(90, 0), shape: { type: 'rect', x0: -0.2, x1: 0.2, y0: -0.2, y1: 0.2 } },
    };
    const W = 360;
    const H = 180;
    const b = regionBboxPx(region.lng, region.lat, region.widthDeg, region.heightDeg, W, H);
    const m = computeMask(region, b.px0, b.py0, b.px1 - b.px0, b.py1 - b.py0, W, H);
    expect(m.iw).toBeGreaterThan(0);
    expect(m.iw).toBeLessThan(b.px1 - b.px0);
    const behind = { ...region, view: { matrix: viewMatrix(-90, 0), shape: region.view!.shape } };
    expect(computeMask(behind, b.px0, b.py0, b.px1 - b.px0, b.py1 - b.py0, W, H).iw).toBe(0);
  });
});

describe('polygons, colours and signatures', () => {
  it('keeps a polygon around ±180° in one piece', () => {
    const region = { id: 'p', kind: 'solid', strength: 0, lat: 0, lng: 179, widthDeg: 10, heightDeg: 10, shape: 'polygon' as const,
      points: [{ lat: 5, lng: 175 }, { lat: 5, lng: -175 }, { lat: -5, lng: -175 }] };
    const path = polygonPathPx(region, 360, 180);
    expect(path).toHaveLength(27);
    expect(Math.max(...path.map((p) => p.x)) - Math.min(...path.map((p) => p.x))).toBeCloseTo(10);
  });
  it.each([
    ['#ff8000', [255, 128, 0]],
    ['#f80', [255, 136, 0]],
    ['#ff800080', [255, 128, 0]],
    [undefined, [0, 0, 0]],
    ['red', [0, 0, 0]],
  ])('colour %s', (c, rgb) => expect(parseHexColor(c)).toEqual(rgb));
  it('changes the full signature but not the shape one when only the kind changes', () => {
    const r: Region = { id: 'a', kind: 'pixelate', strength: 16, lat: 1, lng: 2, widthDeg: 3, heightDeg: 4 };
    const b = { ...r, kind: 'blur' };
    expect(computeSig(r)).not.toBe(computeSig(b));
    expect(computeShapeSig(r)).toBe(computeShapeSig(b));
  });
});

interface SharedCase {
  name: string;
  region: Omit<Region, 'id' | 'kind' | 'strength'>;
  covered: number;
  inside: [number, number][];
  outside: [number, number][];
}
const shared = JSON.parse(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/mosaic-regions.json'), 'utf8'),
) as { width: number; height: number; cases: SharedCase[] };

describe('view-less areas (shared with the host)', () => {
  it.each(shared.cases)('$name', (c) => {
    const { width: W, height: H } = shared;
    const r = { id: 'x', kind: 'solid', strength: 16, ...c.region } as Region;
    const area = legacyArea(r, W, H);
    const b = regionBboxPx(r.lng, r.lat, r.widthDeg, r.heightDeg, W, H);
    let n = 0;
    for (let y = b.py0; y < b.py1; y++) for (let x = b.px0; x < b.px1; x++) n += legacyAreaCovers(area, x, y) ? 1 : 0;
    expect(n).toBe(c.covered);
    const covers = (x: number, y: number) => x >= b.px0 && x < b.px1 && y >= b.py0 && y < b.py1 && legacyAreaCovers(area, x, y);
    for (const [x, y] of c.inside) expect(covers(x, y), `${x},${y}`).toBe(true);
    for (const [x, y] of c.outside) expect(covers(x, y), `${x},${y}`).toBe(false);
  });
});

describe('colour rule', () => {
  it.each([
    ['#abc', '#aabbcc'],
    ['#abcd', '#aabbcc'],
    ['#12345680', '#123456'],
    ['#A0B0C0', '#a0b0c0'],
    ['123456', '#123456'],
    ['#12345', '#000000'],
    ['red', '#000000'],
    [undefined, '#000000'],
  ])('%s reads as %s', (input, want) => {
    expect(normalizeHexColor(input)).toBe(want);
  });
});
