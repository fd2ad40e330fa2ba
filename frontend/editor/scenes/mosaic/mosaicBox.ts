// From what the user drew on the canvas to a region's box in panorama coordinates.
import type { PerspectiveCamera } from 'three';
import { isInsideMosaicView, screenToDirection, undoOrientation, type MosaicView } from '../../../runtime';

export interface ScreenPt {
  x: number;
  y: number;
}
export interface PanoPt {
  lat: number;
  lng: number;
}
export interface MosaicBox {
  lat: number;
  lng: number;
  widthDeg: number;
  heightDeg: number;
}

/** Steps per outline edge: a straight screen edge is a curve on the sphere and may bulge past its ends. */
export const EDGE_STEPS = 16;

function edgeSamples(a: ScreenPt, b: ScreenPt, out: ScreenPt[]): void {
  for (let i = 0; i <= EDGE_STEPS; i++) {
    const t = i / EDGE_STEPS;
    out.push({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  }
}

/** The rectangle's four edges, 17 points each. */
export function rectOutlineSamples(x0: number, y0: number, x1: number, y1: number): ScreenPt[] {
  const out: ScreenPt[] = [];
  edgeSamples({ x: x0, y: y0 }, { x: x1, y: y0 }, out);
  edgeSamples({ x: x0, y: y1 }, { x: x1, y: y1 }, out);
  edgeSamples({ x: x0, y: y0 }, { x: x0, y: y1 }, out);
  edgeSamples({ x: x1, y: y0 }, { x: x1, y: y1 }, out);
  return out;
}

/** Every polygon edge, the last back to the first, sampled like the rectangle's. */
export function polygonOutlineSamples(vertices: ScreenPt[]): ScreenPt[] {
  const out: ScreenPt[] = [];
  vertices.forEach((v, i) => edgeSamples(v, vertices[(i + 1) % vertices.length], out));
  return out;
}

/** Panorama coordinates under a canvas point, levelling undone; latitudes reach the poles. */
export function screenToPanorama(
  p: ScreenPt,
  camera: PerspectiveCamera,
  width: number,
  height: number,
  roll: number,
  pitch: number,
): PanoPt {
  let d = screenToDirection(p.x, p.y, camera, width, height);
  if (roll !== 0 || pitch !== 0) d = undoOrientation(d, roll, pitch);
  return { lat: d.vlookat, lng: d.hlookat };
}

/** The box around sample points; a pole inside the captured view widens it to the whole circle. */
export function boxFromSamples(points: PanoPt[], view?: MosaicView): MosaicBox {
  let lngs = points.map((p) => p.lng);
  // Points on both sides of ±180° are walked past 180 so the box does not wrap the long way round.
  if (Math.max(...lngs) - Math.min(...lngs) > 180) lngs = lngs.map((l) => (l < 0 ? l + 360 : l));
  let latMin = Math.min(...points.map((p) => p.lat));
  let latMax = Math.max(...points.map((p) => p.lat));
  let lngMin = Math.min(...lngs);
  let lngMax = Math.max(...lngs);
  if (view) {
    const north = isInsideMosaicView(89.9, 0, view);
    const south = isInsideMosaicView(-89.9, 0, view);
    if (north || south) {
      lngMin = -180;
      lngMax = 180;
    }
    if (north) latMax = 90;
    if (south) latMin = -90;
  }
  return {
    lat: (latMin + latMax) / 2,
    lng: ((((lngMin + lngMax) / 2 + 180) % 360) + 360) % 360 - 180,
    widthDeg: Math.max(1, lngMax - lngMin),
    heightDeg: Math.max(1, latMax - latMin),
  };
}
