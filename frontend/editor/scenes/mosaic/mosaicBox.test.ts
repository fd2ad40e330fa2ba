import { describe, expect, it } from 'vitest';
import { Matrix4, PerspectiveCamera, Vector3 } from 'three';
import { latLngToLocalVec, screenRectToNdc, type MosaicView } from '../../../runtime';
import { boxFromSamples, polygonOutlineSamples, rectOutlineSamples, screenToPanorama, type ScreenPt } from './mosaicBox';

const W = 800;
const H = 600;

function camera(hlookat: number, vlookat: number, fov = 70): PerspectiveCamera {
  const cam = new PerspectiveCamera(fov, W / H, 0.1, 1000);
  const [x, y, z] = latLngToLocalVec(vlookat, hlookat);
  cam.lookAt(new Vector3(x, y, z));
  cam.updateMatrixWorld();
  return cam;
}

function rectView(cam: PerspectiveCamera, x0: number, y0: number, x1: number, y1: number): MosaicView {
  const matrix = new Matrix4().multiplyMatrices(cam.projectionMatrix, cam.matrixWorldInverse).toArray();
  return { matrix, shape: screenRectToNdc(x0, y0, x1, y1, W, H) };
}

const convert = (cam: PerspectiveCamera, pts: ScreenPt[]) => pts.map((p) => screenToPanorama(p, cam, W, H, 0, 0));

describe('box rule', () => {
  it('a rectangle reaching 87° without the pole keeps its top', () => {
    // The pole is at the top edge of the screen; the rectangle's top edge lies near latitude 87.
    const cam = camera(0, 55);
    const top = convert(cam, [{ x: 400, y: 30 }])[0];
    expect(top.lat).toBeGreaterThan(87);
    const view = rectView(cam, 300, 30, 500, 300);
    const box = boxFromSamples(convert(cam, rectOutlineSamples(300, 30, 500, 300)), view);
    expect(box.widthDeg).toBeLessThan(360);
    expect(box.lat + box.heightDeg / 2).toBeGreaterThanOrEqual(top.lat - 1e-9);
  });

  it('a rectangle around the north pole covers the whole circle up to 90°', () => {
    const cam = camera(30, 75);
    const box = boxFromSamples(convert(cam, rectOutlineSamples(200, 20, 600, 500)), rectView(cam, 200, 20, 600, 500));
    expect(box).toMatchObject({ lng: 0, widthDeg: 360 });
    expect(box.lat + box.heightDeg / 2).toBe(90);
  });

  it('a polygon edge bulging past its vertices is inside the box', () => {
    // Looking up, a straight top edge on the screen curves towards the pole on the sphere.
    const cam = camera(0, 50);
    const vertices = [
      { x: 100, y: 80 },
      { x: 700, y: 80 },
      { x: 400, y: 400 },
    ];
    const middle = convert(cam, [{ x: 400, y: 80 }])[0];
    const vertexTop = Math.max(...convert(cam, vertices).map((p) => p.lat));
    expect(middle.lat).toBeGreaterThan(vertexTop + 2);
    const box = boxFromSamples(convert(cam, polygonOutlineSamples(vertices)));
    expect(box.lat + box.heightDeg / 2).toBeGreaterThanOrEqual(middle.lat - 1e-9);
  });

  it.each([
    [[{ lat: -5, lng: 170 }, { lat: 5, lng: -170 }], { lat: 0, lng: -180, widthDeg: 20, heightDeg: 10 }],
    [[{ lat: -5, lng: 175 }, { lat: 5, lng: 179 }, { lat: 0, lng: -178 }], { lat: 0, lng: 178.5, widthDeg: 7, heightDeg: 10 }],
    [[{ lat: 10, lng: -10 }, { lat: 20, lng: 10 }], { lat: 15, lng: 0, widthDeg: 20, heightDeg: 10 }],
    [[{ lat: 0, lng: 40 }, { lat: 0.5, lng: 40.5 }], { lat: 0.25, lng: 40.25, widthDeg: 1, heightDeg: 1 }],
  ])('samples %j give %j', (pts, want) => {
    const box = boxFromSamples(pts);
    for (const [k, v] of Object.entries(want)) expect(box[k as keyof typeof box]).toBeCloseTo(v, 9);
  });

  it('the south pole inside the view sets the lower bound to −90', () => {
    const cam = camera(-120, -80);
    const box = boxFromSamples(convert(cam, rectOutlineSamples(100, 100, 700, 500)), rectView(cam, 100, 100, 700, 500));
    expect(box.widthDeg).toBe(360);
    expect(box.lat - box.heightDeg / 2).toBe(-90);
  });
});
