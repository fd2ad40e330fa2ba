import { describe, expect, it } from 'vitest';
import { Object3D } from 'three';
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
