import { afterEach, describe, expect, it, vi } from 'vitest';
import { Object3D, Texture } from 'three';
import { MosaicOverlayManager } from './MosaicOverlayManager';
import { regionBboxPx, type Region } from './geometry';

/** A 2D context that records the clip rectangles and the fill. */
function recordingContext() {
  const rects: number[][] = [];
  const fills: { style: string; rect: number[] }[] = [];
  const ctx = {
    fillStyle: '' as string,
    save() {},
    restore() {},
    beginPath() {},
    closePath() {},
    moveTo() {},
    lineTo() {},
    clip() {},
    rect: (...a: number[]) => rects.push(a),
    fillRect(...a: number[]) {
      fills.push({ style: ctx.fillStyle, rect: a });
    },
  };
  return { ctx, rects, fills };
}

function drawLegacy(r: Region, W: number, H: number) {
  const m = new MosaicOverlayManager(new Object3D());
  const rec = recordingContext();
  (m as unknown as { overlayCtx: unknown }).overlayCtx = rec.ctx;
  const b = regionBboxPx(r.lng, r.lat, r.widthDeg, r.heightDeg, W, H);
  const entry = { px0: b.px0, py0: b.py0, opw: b.px1 - b.px0, oph: b.py1 - b.py0 };
  m.renderLegacyRegion(r, entry as never, { ctx: null as never, w: W, h: H }, W, H);
  return rec;
}

describe('view-less regions in the overlay', () => {
  it('a solid fill with an alpha pair is drawn opaque', () => {
    const { fills } = drawLegacy({ id: 'a', kind: 'solid', strength: 16, color: '#12345680', lat: 0, lng: 90, widthDeg: 10, heightDeg: 10 }, 360, 180);
    expect(fills.map((f) => f.style)).toEqual(['#123456']);
  });

  it('a box across the seam keeps to its own columns on both sides', () => {
    const { rects, fills } = drawLegacy({ id: 'b', kind: 'solid', strength: 16, lat: 0, lng: -5, widthDeg: 20, heightDeg: 20 }, 360, 180);
    expect(fills[0].rect).toEqual([0, 80, 360, 20]);
    expect(rects).toHaveLength(2);
    expect(rects).toEqual(expect.arrayContaining([
      [345, 80, 15, 20],
      [0, 80, 5, 20],
    ]));
  });
});

// The panorama is copied into a 2D canvas only for a scene that has mosaics, once per panorama.
describe('the panorama copy behind the overlay', () => {
  afterEach(() => vi.restoreAllMocks());

  function drawingCanvases() {
    const panoramaDraws: unknown[] = [];
    const ctx: Record<string, unknown> = new Proxy(
      {},
      {
        get: (_t, key) => {
          if (key === 'drawImage') return (img: unknown) => void (isPanorama(img) && panoramaDraws.push(img));
          if (key === 'getImageData') return (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4), width: w, height: h });
          if (key === 'canvas') return document.createElement('canvas');
          return () => undefined;
        },
        set: () => true,
      },
    );
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ctx as never);
    return panoramaDraws;
  }
  const panoramas = new Set<object>();
  const isPanorama = (img: unknown) => panoramas.has(img as object);
  const panorama = () => {
    const image = { naturalWidth: 720, naturalHeight: 360 };
    panoramas.add(image);
    return new Texture(image as never);
  };
  const region = (id: string): Region => ({ id, kind: 'pixelate', strength: 8, lat: 0, lng: 40, widthDeg: 20, heightDeg: 20 });

  type Step = ['texture'] | ['regions', number];
  const cases: { name: string; steps: Step[]; draws: number; overlay: boolean }[] = [
    { name: 'scenes without mosaics, shown one after another', steps: [['texture'], ['regions', 0], ['texture'], ['regions', 0]], draws: 0, overlay: false },
    { name: 'mosaics that come after the panorama', steps: [['texture'], ['regions', 0], ['regions', 1]], draws: 1, overlay: true },
    { name: 'regions added and changed on one panorama', steps: [['texture'], ['regions', 1], ['regions', 2], ['regions', 1]], draws: 1, overlay: true },
    { name: 'another panorama under the same mosaics', steps: [['regions', 1], ['texture'], ['texture']], draws: 2, overlay: true },
  ];

  it.each(cases)('$name', ({ steps, draws, overlay }) => {
    const panoramaDraws = drawingCanvases();
    const m = new MosaicOverlayManager(new Object3D());
    for (const step of steps) {
      if (step[0] === 'texture') m.setSourceTexture(panorama());
      else m.setRegions(Array.from({ length: step[1] }, (_, i) => region(`m${i}`)));
    }
    expect(panoramaDraws).toHaveLength(draws);
    expect(m.overlayMesh !== null).toBe(overlay);
  });
});
